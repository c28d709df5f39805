#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mailhost/Addresses.h"

// The header fields that carry the user's text (Subject, From, To, Cc), written as readers
// expect them: lines of at most 78 characters (RFC 5322) and encoded words of at most 75
// (RFC 2047), UTF-8 in base64, each word holding whole characters. Common MIME encoders write
// longer words, so the mail host writes these fields itself.
//
// Each function returns the field's value: from the blank after "Name:" to a final line feed,
// every continuation line starting with a blank. The message writes its line feeds as CR LF
// where it is asked for them.
namespace zentrova::mailhost {

inline constexpr std::size_t kMaxHeaderLine = 78;
inline constexpr std::size_t kMaxEncodedWord = 75;

// Unstructured text (UTF-8) for the field `name`. Printable ASCII stays as it is, folded at its
// blanks; anything else (other characters, blanks at either end, a word too long for a line,
// text a reader would take for an encoded word) travels as encoded words, which keep every
// character and blank.
std::string UnstructuredValue(std::string_view name, std::string_view utf8);

// Mailboxes (UTF-8 names) for the field `name`: "name <address>" or the bare address, joined by
// ", ", folded between words. A name of plain words stays as it is, a printable ASCII name with
// other characters is quoted, anything else becomes encoded words. An address longer than a
// line cannot be folded and stays whole on a line of its own.
std::string MailboxListValue(std::string_view name, const std::vector<Mailbox>& list);

}  // namespace zentrova::mailhost
