#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <limits>
#include <string>

#include "os/AtomicFile.h"
#include "os/Paths.h"
#include "schedule/ScheduleTable.h"

// The working copy: the table as a schedule file plus the sent-state file, one fixed 6-byte line
// per row ("%04x" and CR LF) so that one notification costs one in-place write.
//
// The sent-state lines follow the rows of the table file (start order), not table positions:
// a load gives line i to row i, and each entry remembers its line (SentStateLine) wherever it
// moves, so that neither the start order of the file nor a purge between two saves can put a
// state on another entry's line.
namespace zentrova {
namespace {

const std::string kTableFileName = "$$$_ScheduleSaveData.csv";
const std::string kSentStateFileName = kTableFileName + ".usSndFlag";
constexpr std::size_t kSentStateLineBytes = 6;

void FormatSentStateLine(uint16_t state, char (&line)[kSentStateLineBytes]) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int k = 0; k < 4; ++k) line[k] = kHex[(state >> (12 - 4 * k)) & 0xF];
    line[4] = '\r';
    line[5] = '\n';
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind(os::kPathSeparator);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return std::string(1, os::kPathSeparator);
    return path.substr(0, slash);
}

bool IsBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The next hexadecimal number of the sent-state file, blanks and line ends skipped; false when
// there is none.
bool NextHexNumber(std::FILE* file, uint16_t* value) {
    int c = std::getc(file);
    while (c != EOF && IsBlank(c)) c = std::getc(file);
    uint32_t number = 0;
    bool any = false;
    for (int digit; c != EOF && (digit = HexValue(c)) >= 0; c = std::getc(file)) {
        number = (number << 4) | static_cast<uint32_t>(digit);
        any = true;
    }
    if (c != EOF) std::ungetc(c, file);
    if (any) *value = static_cast<uint16_t>(number);
    return any;
}

}  // namespace

int32_t ScheduleTable::SaveWorkingCopy(const std::string& folder) {
    const auto tablePath = os::JoinPath(folder, kTableFileName);
    const auto statePath = os::JoinPath(folder, kSentStateFileName);
    if (!tablePath || !statePath) return -1;
    const auto nativeTable = os::NativePath(*tablePath);
    const auto nativeState = os::NativePath(*statePath);
    if (!nativeTable || !nativeState) return -1;

    std::array<int32_t, ScheduleCapacity> order;
    OrderByStart(order.data());

    // Both files are complete on disk before either replaces its predecessor. When the table
    // cannot be written, the sent-state file is left alone too: new lines beside the old table
    // would hand each state to another entry at the next start.
    os::AtomicFile table(*nativeTable, 0600);
    if (!table.Open() || !WriteRows(table, order.data())) return -1;
    os::AtomicFile states(*nativeState, 0600);
    if (!states.Open()) return -2;
    for (int32_t r = 0; r < Count; ++r) {
        char line[kSentStateLineBytes];
        FormatSentStateLine(Entries[order[r]].SentState, line);
        if (!states.Write(line, sizeof line)) return -2;
    }
    if (!table.Commit()) return -1;
    AfterWrite();
    SentStatePath = *statePath;
    if (!states.Commit()) {
        // The table file is new but the sent-state file is not: no entry may use an old line,
        // so the next recorded state rewrites the whole working copy.
        for (int32_t i = 0; i < Count; ++i) Entries[i].SentStateLine = -1;
        return -2;
    }
    for (int32_t r = 0; r < Count; ++r) Entries[order[r]].SentStateLine = r;
    return 0;
}

int32_t ScheduleTable::LoadWorkingCopy(const std::string& folder) {
    const auto tablePath = os::JoinPath(folder, kTableFileName);
    const auto statePath = os::JoinPath(folder, kSentStateFileName);
    if (!tablePath || !statePath) return -1;
    // The working copy may hold a full table of 1000 rows, one more than a schedule file read
    // takes; every one of them must come back.
    if (ReadRows(Replace, *tablePath, 0, std::numeric_limits<int32_t>::max()) < 0) return -1;
    SentStatePath = *statePath;

    const auto nativeState = os::NativePath(*statePath);
    std::FILE* file = nativeState ? std::fopen(nativeState->c_str(), "rbe") : nullptr;
    if (!file) return -2;
    for (int32_t i = 0; i < Count; ++i) {
        uint16_t state = 0;
        if (!NextHexNumber(file, &state)) break;  // the rest keep 0 and have no line yet
        Entries[i].SentState = state;
        Entries[i].SentStateLine = i;
    }
    std::fclose(file);
    return 0;
}

int32_t ScheduleTable::SetSentState(int32_t position, uint16_t value) {
    if (position < 0 || position >= Count) return -1;
    ScheduleEntry& entry = Entries[position];
    entry.SentState = value;
    if (SentStatePath.empty()) return -1;
    if (entry.SentStateLine < 0) {
        // Taken in since the last save: the entry has no line yet, so the whole working copy is
        // rewritten and the state is on disk at once.
        return SaveWorkingCopy(FolderOf(SentStatePath)) == 0 ? 0 : -1;
    }
    const auto native = os::NativePath(SentStatePath);
    if (!native) return -1;
    const int fd = open(native->c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char line[kSentStateLineBytes];
    FormatSentStateLine(value, line);
    const off_t offset =
        static_cast<off_t>(entry.SentStateLine) * static_cast<off_t>(kSentStateLineBytes);
    const bool written = pwrite(fd, line, sizeof line, offset) == static_cast<ssize_t>(sizeof line);
    return (close(fd) == 0 && written) ? 0 : -1;
}

}  // namespace zentrova
