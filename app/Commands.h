#pragma once

// The commands of the main window's menu, tool bar and accelerators. The numbers are the ones
// the program's resources have always used; the main window names its actions by them
// ("command57603"). The GUI's command table (gui/CommandTable.h) gives each its handler.
namespace zentrova {

enum class CommandId : int {
    FileNew = 57600,  // Ctrl+N: deliberately does nothing
    FileSave = 57603,
    FileSaveAs = 57604,
    FileSendMail = 57612,
    AppExit = 57665,
    EditUndo = 57643,
    EditCut = 57635,
    EditCopy = 57634,
    EditPaste = 57637,
    EditPasteSpecial = 57639,
    ViewToolBar = 59392,
    ViewStatusBar = 59393,
    HelpIndex = 57667,
    AppAbout = 57664,

    ScheduleNew = 32799,     // read, replacing the table
    ScheduleUpdate = 32801,  // read as update
    ScheduleAdd = 32800,     // read as addition
    ScheduleDisplay = 32776,
    TestRun = 32786,
    DigestThisWeek = 32790,
    DigestNextWeek = 32789,
    DigestToday = 32792,
    DigestTomorrow = 32796,
    DigestDayAfter = 32797,
    BaseSettings = 32780,
    ComSettings = 32781,
    NoticeSettings = 32783,
    StartStop = 32779,
    Outbox = 32811,         // the outbox dialog
    LogOpenToday = 32812,   // today's log file in the work folder
    LogOpenFolder = 32813,  // the folder that keeps the log files
    Sources = 32814,        // the calendar sources dialog
};

}  // namespace zentrova
