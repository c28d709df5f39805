#pragma once

#include <QString>
#include <optional>
#include <span>

#include "app/Commands.h"

namespace zentrova {
class Controller;
}  // namespace zentrova

// The main window's menu, tool bar and accelerators as tables, so that the window is built by
// walking them and a test can compare the result with the same rows. The command table also
// says what each command does: every menu click, tool bar button, accelerator and tray item
// runs its row's handler, so adding a command is adding a row.
namespace zentrova::gui {

class MainWindow;

// Carries out a command: in the controller, in a dialog, or in the window itself.
using CommandHandler = void (*)(MainWindow& window, Controller& controller);

// One command: its id, the menu text (with its & mnemonic), the prompt string whose part
// before the line break is the status-bar prompt and whose part after it is the tool tip, the
// shortcut shown beside the item (empty for none), the tool bar icon (empty for none) and the
// handler (none for the edit commands, which stay disabled).
struct CommandInfo {
    CommandId id;
    const char* text;
    const char* prompt;
    const char* shortcut;
    const char* icon;
    CommandHandler run;
};

// A row of the menu bar's tree. Menu opens a top-level menu, Submenu a nested one, End closes
// the innermost open (sub)menu.
struct MenuRow {
    enum Kind { Menu, Submenu, End, Item, Separator };
    Kind kind;
    CommandId id;      // Item
    const char* text;  // Menu, Submenu
};

std::span<const CommandInfo> Commands();
// The command's row; nullptr for a command without one (Ctrl+N's, which does nothing).
const CommandInfo* FindCommand(CommandId id);
std::span<const MenuRow> MenuRows();
// Tool bar buttons left to right; nullopt is a separator.
std::span<const std::optional<CommandId>> ToolBarIds();

// Keys that reach a command without being shown in the menu (portable key text, command).
struct Accelerator {
    const char* key;
    CommandId id;
};
std::span<const Accelerator> Accelerators();

// The prompt's two halves: before the line break (status bar) and after it (tool tip, empty
// when the prompt has no line break).
QString StatusPrompt(const CommandInfo& command);
QString ToolTipText(const CommandInfo& command);

}  // namespace zentrova::gui
