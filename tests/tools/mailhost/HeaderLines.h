#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The header block of a raw message as it went on the wire, and the limits a reader may rely on:
// lines of at most 78 characters, encoded words of at most 75. Shared by the message tests and
// the tests that send through the real mail host.
namespace zentrova::testing {

inline constexpr std::size_t kMaxHeaderLine = 78;
inline constexpr std::size_t kMaxEncodedWord = 75;

// The lines of the header block, without their line ends (CR LF or LF).
inline std::vector<std::string> HeaderLines(std::string_view raw) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        if (end == std::string_view::npos) end = raw.size();
        std::string_view line = raw.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// The encoded words of one line: "=?charset?B|Q?text?=" up to its closing "?=".
inline std::vector<std::string> EncodedWords(std::string_view line) {
    std::vector<std::string> words;
    for (std::size_t at = line.find("=?"); at != std::string_view::npos;
         at = line.find("=?", at + 2)) {
        // The charset and the encoding end with the next two '?'; the text ends with "?=".
        std::size_t q1 = line.find('?', at + 2);
        std::size_t q2 = q1 == std::string_view::npos ? q1 : line.find('?', q1 + 1);
        std::size_t close = q2 == std::string_view::npos ? q2 : line.find("?=", q2 + 1);
        if (close == std::string_view::npos) break;
        words.emplace_back(line.substr(at, close + 2 - at));
        at = close;
    }
    return words;
}

// What in the header block breaks the limits, one finding a line; empty when it keeps them.
inline std::string HeaderLimitFaults(std::string_view raw) {
    std::string faults;
    for (const std::string& line : HeaderLines(raw)) {
        if (line.size() > kMaxHeaderLine)
            faults += "line of " + std::to_string(line.size()) + ": " + line + "\n";
        for (const std::string& word : EncodedWords(line)) {
            if (word.size() > kMaxEncodedWord)
                faults += "word of " + std::to_string(word.size()) + ": " + word + "\n";
        }
    }
    return faults;
}

// The header block's lines of one field, its name included: the first line and its
// continuation lines.
inline std::vector<std::string> FieldLines(std::string_view raw, std::string_view name) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : HeaderLines(raw)) {
        if (line[0] == ' ' || line[0] == '\t') {
            if (in) out.push_back(line);
            continue;
        }
        in = line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
             line[name.size()] == ':';
        if (in) out.push_back(line);
    }
    return out;
}

}  // namespace zentrova::testing
