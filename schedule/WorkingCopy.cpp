#include <fcntl.h>

#include <array>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "os/AtomicFile.h"
#include "os/FileDescriptor.h"
#include "os/FileError.h"
#include "os/InPlaceWrite.h"
#include "os/Paths.h"
#include "os/RegularFile.h"
#include "schedule/ScheduleTable.h"
#include "schedule/WorkFolderFiles.h"

// The working copy: the table as a schedule file plus the sent-state file, one fixed 6-byte line
// per row ("%04x" and CR LF) so that one notification costs one in-place write.
//
// The sent-state lines follow the rows of the table file (start order), not table positions:
// a load gives line i to row i, and each entry remembers its line (SentStateLine) wherever it
// moves, so that neither the start order of the file nor a purge between two saves can put a
// state on another entry's line.
namespace zentrova {
namespace {

constexpr std::size_t kSentStateLineBytes = 6;

void FormatSentStateLine(uint16_t state, char (&line)[kSentStateLineBytes]) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int k = 0; k < 4; ++k) line[k] = kHex[(state >> (12 - 4 * k)) & 0xF];
    line[4] = '\r';
    line[5] = '\n';
}

// The working copy's files in a folder.
struct WorkingCopyPaths {
    std::string table, state, commit;

    static std::optional<WorkingCopyPaths> In(const std::string& folder) {
        const auto table = os::JoinPath(folder, schedule::kTable);
        const auto state = os::JoinPath(folder, schedule::kSentState);
        const auto commit = os::JoinPath(folder, schedule::kCommitRecord);
        if (!table || !state || !commit) return std::nullopt;
        return WorkingCopyPaths{*table, *state, *commit};
    }
};

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The next hexadecimal number of the sent-state file's text from *at on, blanks and line ends
// skipped; false when there is none.
bool NextHexNumber(std::string_view text, std::size_t* at, uint16_t* value) {
    std::size_t i = *at;
    while (i < text.size() && IsBlank(text[i])) ++i;
    uint32_t number = 0;
    bool any = false;
    for (int digit; i < text.size() && (digit = HexValue(text[i])) >= 0; ++i) {
        number = (number << 4) | static_cast<uint32_t>(digit);
        any = true;
    }
    *at = i;
    if (any) *value = static_cast<uint16_t>(number);
    return any;
}

}  // namespace

os::FileStatus ScheduleTable::SaveWorkingCopy(const std::string& folder) {
    const auto paths = WorkingCopyPaths::In(folder);
    if (!paths) return os::FileErrorFromErrno(ENAMETOOLONG, folder);
    // A save that a crash cut short after its commit point is finished first, so that its
    // files are not taken for leftovers and the renames below start from one whole pair.
    if (const auto recovery = os::FinishCommit(paths->commit); !recovery) {
        ForgetSentStateLines();
        return recovery.error();
    }

    std::array<int32_t, ScheduleCapacity> order;
    OrderByStart(order.data());

    // Both files are complete on disk before either replaces its predecessor, and they replace
    // them together: a sent-state file beside another table would hand each state to another
    // entry at the next start.
    os::AtomicFile table(paths->table, 0600);
    if (!table.Open() || !WriteRows(table, order.data(), Count)) return table.Error();
    os::AtomicFile states(paths->state, 0600);
    if (!states.Open()) return states.Error();
    for (int32_t r = 0; r < Count; ++r) {
        char line[kSentStateLineBytes];
        FormatSentStateLine(Entries[order[r]].SentState, line);
        if (!states.Write(line, sizeof line)) return states.Error();
    }
    if (const os::FileStatus committed = os::CommitTogether(paths->commit, {&table, &states});
        !committed) {
        const auto recovery = os::FinishCommit(paths->commit);
        if (!recovery) {
            // The renames stopped midway; the next load finishes them.
            ForgetSentStateLines();
            return committed;
        }
        // Nothing was replaced: the old lines still hold.
        if (recovery.value() == os::CommitRecovery::Nothing) return committed;
    }
    AfterWrite();
    SentStatePath = paths->state;
    for (int32_t r = 0; r < Count; ++r) Entries[order[r]].SentStateLine = r;
    return os::FileDone();
}

void ScheduleTable::ForgetSentStateLines() {
    // Until the working copy is whole again no entry may trust its line: the next recorded
    // state rewrites the whole working copy instead.
    for (int32_t i = 0; i < Count; ++i) Entries[i].SentStateLine = -1;
}

os::FileResult<WorkingCopyLoad> ScheduleTable::LoadWorkingCopy(const std::string& folder) {
    const auto paths = WorkingCopyPaths::In(folder);
    if (!paths) return WorkingCopyLoad::NoTable;
    // The pair must be whole before it is read: a save that reached its commit point is
    // completed; one that did not left the old pair, which is read.
    if (!os::FinishCommit(paths->commit)) return WorkingCopyLoad::NoTable;
    const auto fail = [&](const os::FileError& error) -> os::FileResult<WorkingCopyLoad> {
        Count = 0;
        return error;
    };
    // The working copy may hold a full table of 1000 rows, one more than a schedule file read
    // takes; every one of them must come back.
    // Both are our own files: a link or another user's file at their names is not read, and one
    // that is there but cannot be read is a failure, never an empty table.
    if (os::FileDescriptor own(os::OpenOwnFile(paths->table, O_RDONLY)); own.get() < 0) {
        const int error = errno;
        if (error == ENOENT) return WorkingCopyLoad::NoTable;
        return fail(os::FileErrorFromErrno(error, paths->table));
    }
    // A load replaces the whole table, the calendar sources' entries too: they are in the file.
    Count = 0;
    const ImportReport report =
        ReadRows(Replace, paths->table, 0, std::numeric_limits<int32_t>::max(), true);
    if (report.Failed()) {
        const bool missing = report.end == ReadEnd::NotOpened && report.error &&
                             report.error->kind == os::FileErrorKind::NotFound;
        if (report.error && !missing) return fail(*report.error);
        return WorkingCopyLoad::NoTable;
    }

    // Read whole before any state is given out: a read error halfway must not leave the rest
    // of the entries at 0, to be notified again.
    const os::FileResult<std::string> states = os::ReadOwnFile(paths->state);
    if (!states) {
        if (states.error().kind != os::FileErrorKind::NotFound) return fail(states.error());
        SentStatePath = paths->state;
        return WorkingCopyLoad::NoSentStates;
    }
    SentStatePath = paths->state;
    std::size_t at = 0;
    for (int32_t i = 0; i < Count; ++i) {
        uint16_t state = 0;
        if (!NextHexNumber(states.value(), &at, &state)) break;  // the rest keep 0, no line yet
        Entries[i].SentState = state;
        Entries[i].SentStateLine = i;
    }
    return WorkingCopyLoad::Loaded;
}

os::FileStatus ScheduleTable::SetSentState(int32_t position, uint16_t value) {
    if (position < 0 || position >= Count) return os::FileErrorFromErrno(ERANGE, SentStatePath);
    ScheduleEntry& entry = Entries[position];
    entry.SentState = value;
    if (SentStatePath.empty()) return os::FileErrorFromErrno(ENOENT, {});
    if (entry.SentStateLine < 0) {
        // Taken in since the last save: the entry has no line yet, so the whole working copy is
        // rewritten and the state is on disk at once.
        return SaveWorkingCopy(os::FolderOf(SentStatePath));
    }
    char line[kSentStateLineBytes];
    FormatSentStateLine(value, line);
    // Synced before the caller sends anything: a notification must never go out while the
    // record that it went out could still be lost.
    const uint64_t offset = static_cast<uint64_t>(entry.SentStateLine) * kSentStateLineBytes;
    return os::OverwriteInPlace(SentStatePath, offset, line, sizeof line);
}

}  // namespace zentrova
