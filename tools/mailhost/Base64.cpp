/*
 * Encodes bytes as padded base64 three at a time; Base64Lines splits that text into 76-character
 * lines, each followed by lineEnd.
 */
#include "tools/mailhost/Base64.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zentrova::mailhost {
namespace {

constexpr std::size_t kBodyLine = 76;

}  // namespace

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Only the last group can hold one or two bytes; the missing bytes stay zero in the 24-bit
        // group.
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group <<= 8;
            if (k < n) group |= static_cast<unsigned char>(bytes[i + k]);
        }
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

std::string Base64Lines(std::string_view bytes, std::string_view lineEnd) {
    const std::string text = Base64(bytes);
    std::string out;
    // The last line may be shorter, and no input gives no lines at all.
    for (std::size_t at = 0; at < text.size(); at += kBodyLine) {
        out.append(text, at, kBodyLine);
        out += lineEnd;
    }
    return out;
}

}  // namespace zentrova::mailhost
