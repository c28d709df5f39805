#pragma once

#include <string>
#include <string_view>
#include <vector>

// Address texts of a mail script (already UTF-8): "addr", "Name<addr>" or "Name <addr>", and
// lists of them separated by ";" or ",".
namespace zentrova::mailhost {

struct Mailbox {
    std::string name;  // display name, may be empty
    std::string address;
};

// One mailbox; the name is what precedes the last "<" when the text ends with ">".
Mailbox ParseMailbox(std::string_view text);

// The mailboxes of a list; empty pieces are skipped.
std::vector<Mailbox> ParseMailboxList(std::string_view text);

// An address the envelope can carry as it is: printable ASCII without blanks, angle brackets,
// quotes, separators or parentheses.
bool IsUsableAddress(std::string_view address);

}  // namespace zentrova::mailhost
