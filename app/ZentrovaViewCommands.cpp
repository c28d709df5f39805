#include "app/Commands.h"
#include "app/ZentrovaView.h"

namespace zentrova {

bool CZentrovaView::OnCommand(int id) {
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
            OnDigestCommand(1);
            return true;
        case ID_DIGEST_NEXT_WEEK:
            OnDigestCommand(2);
            return true;
        case ID_DIGEST_TODAY:
            OnDigestCommand(4);
            return true;
        case ID_DIGEST_TOMORROW:
            OnDigestCommand(5);
            return true;
        case ID_DIGEST_DAY_AFTER:
            OnDigestCommand(6);
            return true;
        case ID_START_STOP:
            OnStartStop();
            return true;
        default:
            // The dialogs, the About box, exit and the framework's own commands belong to the
            // front end.
            return false;
    }
}

}  // namespace zentrova
