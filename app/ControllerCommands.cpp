#include "app/Commands.h"
#include "app/Controller.h"

namespace zentrova {

bool Controller::OnCommand(int id) {
    switch (id) {
        case ID_FILE_NEW:  // Ctrl+N: taken here so that it does nothing
            return true;
        case ID_SCHEDULE_NEW:
            OnFileNew();
            return true;
        case ID_SCHEDULE_UPDATE:
            OnFileUpdate();
            return true;
        case ID_SCHEDULE_ADD:
            OnFileAdd();
            return true;
        case ID_FILE_SAVE:
            OnFileSave();
            return true;
        case ID_FILE_SAVE_AS:
            OnFileSaveAs();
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
