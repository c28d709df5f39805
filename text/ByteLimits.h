#pragma once

#include <cstddef>

// The fixed buffers of the original design, as limits in CP932 bytes: each is its buffer less
// the terminator. Texts are cut to them on a character boundary (CutCp932, FormatCut); paths are
// refused beyond kPathBytes, never cut, since a cut path names another file.
namespace zentrova::text {

// The 256-byte buffers: a subject or digest title, the sender's name, the server and user
// names, the mail host's error line.
inline constexpr std::size_t kShortTextBytes = 255;

// The 1,024-byte buffers: an address list, a part of a listing line, a test-run line.
inline constexpr std::size_t kLineBytes = 1023;

// The 25,600-byte buffer of a mail body expression (and of the mailto: link built like one).
inline constexpr std::size_t kBodyBytes = 25599;

// The 520-byte path buffers.
inline constexpr std::size_t kPathBytes = 519;

}  // namespace zentrova::text
