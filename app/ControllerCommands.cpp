#include "app/Commands.h"
#include "app/Controller.h"

namespace zentrova {

bool Controller::OnCommand(int id) {
    switch (id) {
        case ID_FILE_NEW:  // Ctrl+N: taken here so that it does nothing
            return true;
        // The file commands log and show their own outcome; the result is for the command line.
        case ID_SCHEDULE_NEW:
            (void)OnFileNew();
            return true;
        case ID_SCHEDULE_UPDATE:
            (void)OnFileUpdate();
            return true;
        case ID_SCHEDULE_ADD:
            (void)OnFileAdd();
            return true;
        case ID_FILE_SAVE:
            (void)OnFileSave();
            return true;
        case ID_FILE_SAVE_AS:
            (void)OnFileSaveAs();
            return true;
        case ID_DIGEST_THIS_WEEK:
            engine_.OnDigestCommand(1);
            return true;
        case ID_DIGEST_NEXT_WEEK:
            engine_.OnDigestCommand(2);
            return true;
        case ID_DIGEST_TODAY:
            engine_.OnDigestCommand(4);
            return true;
        case ID_DIGEST_TOMORROW:
            engine_.OnDigestCommand(5);
            return true;
        case ID_DIGEST_DAY_AFTER:
            engine_.OnDigestCommand(6);
            return true;
        case ID_START_STOP:
            engine_.OnStartStop();
            return true;
        default:
            // The dialogs, the About box, exit and the framework's own commands belong to the
            // front end.
            return false;
    }
}

}  // namespace zentrova
