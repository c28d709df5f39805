// libFuzzer target: the schedule file reader in every mode, and the writer's output read back.
//
// Each input is a schedule file. It is read as a new table (with and without dropping past
// rows), merged into a table that already holds it, and loaded as the working copy's table file
// (which may hold a full table). None of these may crash or overrun. When the new-table read
// reaches the end, the table is written and read back twice, and the last file must be the first
// byte for byte: the writer's escapes and the reader's parsing agree.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "schedule/ScheduleTable.h"
#include "support/FakeClock.h"

namespace {

using zentrova::ImportReport;
using zentrova::ScheduleTable;

// One private folder for the whole run, removed at exit; every input overwrites the same files.
class ScratchFolder {
public:
    ScratchFolder() {
        path_ = (std::filesystem::temp_directory_path() / "zentrova-fuzz-csv-XXXXXX").string();
        if (mkdtemp(path_.data()) == nullptr) std::abort();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& Folder() {
    static const ScratchFolder folder;
    return folder.path();
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "schedule CSV round trip: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const zentrova::testing::FakeClock clock(2008, 4, 2, 9, 0);
    const std::string input = Folder() + "/input.csv";
    WriteFile(input, data, size);

    ScheduleTable keepPast(clock);
    const ImportReport read = keepPast.ReadScheduleCsv(ScheduleTable::Replace, input, 0);

    // Any outcome will do for these: the reads must only stay within their tables.
    ScheduleTable dropPast(clock);
    (void)dropPast.ReadScheduleCsv(ScheduleTable::Replace, input, 1);
    ScheduleTable merged(clock);
    (void)merged.ReadScheduleCsv(ScheduleTable::Replace, input, 0);
    (void)merged.ReadScheduleCsv(ScheduleTable::Merge, input, 0);

    const std::string workFolder = Folder() + "/work";
    std::filesystem::create_directories(workFolder);
    WriteFile(workFolder + "/$$$_ScheduleSaveData.csv", data, size);
    std::filesystem::remove(workFolder + "/$$$_ScheduleSaveData.csv.usSndFlag");
    ScheduleTable workingCopy(clock);
    // Any result will do: the load must only stay within its table.
    static_cast<void>(workingCopy.LoadWorkingCopy(workFolder));

    // A table the new-table read cannot take back whole (999 new rows at most) has no round trip.
    if (!read.ReadToEnd() || read.RanOutOfRoom() ||
        keepPast.Count >= ScheduleTable::ScheduleCapacity - 1)
        return 0;
    // The writer puts rows with equal start times in reverse table order, so one round trip
    // flips them; two give the first file back.
    const std::string first = Folder() + "/first.csv";
    if (!keepPast.WriteScheduleCsv(first)) Fail("the table could not be written");
    std::string written = first;
    for (const char* name : {"/second.csv", "/third.csv"}) {
        ScheduleTable reread(clock);
        const ImportReport back = reread.ReadScheduleCsv(ScheduleTable::Replace, written, 0);
        if (!back.ReadToEnd() || back.RanOutOfRoom()) {
            Fail("a written file does not read to its end");
        }
        if (reread.Count != keepPast.Count) Fail("a written file reads back another row count");
        written = Folder() + name;
        if (!reread.WriteScheduleCsv(written)) Fail("a read-back table could not be written");
    }
    if (ReadFile(first) != ReadFile(written)) Fail("the read-back table writes other bytes");
    return 0;
}
