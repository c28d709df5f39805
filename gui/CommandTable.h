#pragma once

#include <QString>
#include <span>

// The main window's menu, tool bar and accelerators as tables, so that the window is built by
// walking them and a test can compare the result with the same rows.
namespace zentrova::gui {

// One command: its number, the menu text (with its & mnemonic), the prompt string whose part
// before the line break is the status-bar prompt and whose part after it is the tool tip, the
// shortcut shown beside the item (empty for none) and the tool bar icon (empty for none).
struct CommandInfo {
    int id;
    const char* text;
    const char* prompt;
    const char* shortcut;
    const char* icon;
};

// A row of the menu bar's tree. Menu opens a top-level menu, Submenu a nested one, End closes
// the innermost open (sub)menu.
struct MenuRow {
    enum Kind { Menu, Submenu, End, Item, Separator };
    Kind kind;
    int id;            // Item
    const char* text;  // Menu, Submenu
};

std::span<const CommandInfo> Commands();
const CommandInfo* FindCommand(int id);
std::span<const MenuRow> MenuRows();
// Tool bar buttons left to right; 0 is a separator.
std::span<const int> ToolBarIds();

// Keys that reach a command without being shown in the menu (portable key text, command).
struct Accelerator {
    const char* key;
    int id;
};
std::span<const Accelerator> Accelerators();

// The prompt's two halves: before the line break (status bar) and after it (tool tip, empty
// when the prompt has no line break).
QString StatusPrompt(const CommandInfo& command);
QString ToolTipText(const CommandInfo& command);

}  // namespace zentrova::gui
