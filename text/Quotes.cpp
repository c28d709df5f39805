#include "text/Quotes.h"

#include <cstring>

namespace zentrova::text {

void AppendDoublingQuotes(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Whole runs between quotes at a time: bodies of many kilobytes are written this way.
        const void* hit = std::memchr(text.data() + i, '"', text.size() - i);
        const std::size_t q =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
                : text.size();
        out.append(text.data() + i, q - i);
        if (q == text.size()) break;
        out += "\"\"";
        i = q + 1;
    }
}

std::string DoubleQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendDoublingQuotes(out, text);
    return out;
}

}  // namespace zentrova::text
