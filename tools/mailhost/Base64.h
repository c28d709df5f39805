#pragma once

#include <string>
#include <string_view>

// Base64 (RFC 4648, with padding) as mail uses it: in encoded words, in the body of a message
// and in the login's replies to the server.
namespace zentrova::mailhost {

std::string Base64(std::string_view bytes);

// The body form: lines of 76 characters (RFC 2045), each ending with lineEnd; nothing at all
// for no bytes.
std::string Base64Lines(std::string_view bytes, std::string_view lineEnd);

}  // namespace zentrova::mailhost
