#pragma once

// Command numbers of the main window's menu, tool bar and accelerators. The numbers are the
// ones the program's resources have always used; the GUI builds its menu from them and routes
// each to the controller (Controller::OnCommand) or to a dialog.
namespace zentrova {

enum CommandId : int {
    ID_FILE_NEW = 57600,  // Ctrl+N: deliberately does nothing
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_SEND_MAIL = 57612,
    ID_APP_EXIT = 57665,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_CUT = 57635,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_PASTE_SPECIAL = 57639,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_HELP_INDEX = 57667,
    ID_APP_ABOUT = 57664,

    ID_SCHEDULE_NEW = 32799,     // read, replacing the table
    ID_SCHEDULE_UPDATE = 32801,  // read as update
    ID_SCHEDULE_ADD = 32800,     // read as addition
    ID_SCHEDULE_DISPLAY = 32776,
    ID_TEST_RUN = 32786,
    ID_DIGEST_THIS_WEEK = 32790,
    ID_DIGEST_NEXT_WEEK = 32789,
    ID_DIGEST_TODAY = 32792,
    ID_DIGEST_TOMORROW = 32796,
    ID_DIGEST_DAY_AFTER = 32797,
    ID_BASE_SETTINGS = 32780,
    ID_COM_SETTINGS = 32781,
    ID_NOTICE_SETTINGS = 32783,
    ID_START_STOP = 32779,
    ID_OUTBOX = 32811,           // the outbox dialog
    ID_LOG_OPEN_TODAY = 32812,   // today's log file in the work folder
    ID_LOG_OPEN_FOLDER = 32813,  // the folder that keeps the log files
};

}  // namespace zentrova
