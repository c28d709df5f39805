/*
 * Runs zentrova-cli as a separate process for each command and checks its exit code, stdout,
 * stderr and the files it writes in the fixture's home. The tests cover import and save round
 * trips, config get, set and show with the settings' range rules, the scrambled SMTP password,
 * malformed command lines, run and its signals, the outbox, help, and the views list, simulate and
 * mailto. Many of them read the data folder directly to show what changed and what did not. The
 * Views fixture imports kFixture first, so each of its tests starts from a schedule of two
 * entries; the guard test holds the single-instance lock in the test process itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "CliRunner.h"
#include "outbox/Outbox.h"
#include "platform/SingleInstance.h"
#include "settings/Settings.h"
#include "support/TempFolder.h"
#include "text/Encoding.h"

namespace zentrova::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST_F(Cli, ImportThenSaveGivesTheFileBackByteForByte) {
    const std::string in = WriteFixture("in.csv", kFixture);
    const CliResult imported = Run({"import", "new", in});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;

    // The log line, time-stamped, in UTF-8 on stdout.
    const std::vector<std::string> lines = Lines(imported.out);
    ASSERT_FALSE(lines.empty());
    // With ^ the stamp must open the last line: two-digit month and day, the time to the second,
    // then a space.
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ")))
        << lines.back();
    // Contains(HasSubstr) finds the import message in any line, with the input path in
    // parentheses.
    EXPECT_THAT(lines, Contains(HasSubstr("新規スケジュールデータを読み込みました。(" + in + ")")));
    // The file's CRLF line ends never reach the log on stdout.
    EXPECT_THAT(imported.out, Not(HasSubstr("\r")));

    const std::string out = root_ + "/out.csv";
    const CliResult saved = Run({"save", out});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_THAT(saved.out, HasSubstr("スケジュールデータ(" + out + ")を保存しました。"));
    // The saved file must equal kFixture in CP932 byte for byte, so import kept every field and
    // save wrote it back in the same encoding.
    const std::string expected = text::Utf8ToCp932(kFixture);
    EXPECT_EQ(FileText(out), expected);
    // The working copy lives in the data folder that the desktop program uses too.
    EXPECT_EQ(FileText(DataFolder() + "/$$$_ScheduleSaveData.csv"), expected);
}

// One row of the import cases; file picks what the test creates at the path, and the messages are
// substrings to look for.
struct ImportCase {
    const char* name;
    const char* mode;
    const char* file;  // "missing", "header", "fixture", "fifo"
    int exitCode;
    const char* out;  // expected on stdout
    const char* err;  // expected on stderr ("" for nothing)
};

// Gives gtest the case's name for its messages instead of a byte dump of the struct.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class Import : public Cli, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(Import, ExitStatusFollowsTheReadResult) {
    const ImportCase& c = GetParam();
    // The default path names a file that is never created: the missing case.
    std::string path = root_ + "/missing.csv";
    // header: only the first line of kFixture with its CRLF, a schedule file with no rows.
    if (std::string(c.file) == "header") path = WriteFixture("h.csv", Lines(kFixture)[0] + "\r\n");
    if (std::string(c.file) == "fixture") path = WriteFixture("f.csv", kFixture);
    if (std::string(c.file) == "fifo") {
        // Nothing ever writes to it: an open() that waits for a writer would hang the import
        // while it holds the single-instance guard.
        path = root_ + "/fifo.csv";
        // mkfifo with mode 0600 makes the pipe; if it fails the test stops before running the
        // import.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }

    const CliResult r = Run({"import", c.mode, path});

    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // stdout must hold the expected message; stderr must hold the expected text, or be empty when
    // the case gives an empty one.
    EXPECT_THAT(r.out, HasSubstr(c.out));
    if (*c.err) {
        EXPECT_THAT(r.err, HasSubstr(c.err));
    } else {
        EXPECT_EQ(r.err, "");
    }
}

// The header-only case exits 0 yet warns on stderr, while the unreadable ones exit 1; the lambda
// names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cli, Import,
    ::testing::Values(
        // Nothing was read, which the message box says.
        ImportCase{"UpdateMissing", "update", "missing", 1,
                   "更新スケジュールデータを読み込みに失敗しました。",
                   "zentrova-cli: ファイルを開けません。"},
        ImportCase{"AddMissing", "add", "missing", 1,
                   "追加スケジュールデータを読み込みに失敗しました。",
                   "zentrova-cli: ファイルを開けません。"},
        ImportCase{"NewFifo", "new", "fifo", 1, "新規スケジュールデータを読み込みに失敗しました。",
                   "zentrova-cli: ファイルを開けません。"},
        ImportCase{"NewHeaderOnly", "new", "header", 0, "新規スケジュールデータを読み込みました。",
                   "zentrova-cli: スケジュールデータが有りません。"},
        ImportCase{"AddFixture", "add", "fixture", 0, "追加スケジュールデータを読み込みました。",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, ConfigValuesRoundTripWithTheirTypes) {
    struct Row {
        const char* section;
        const char* name;
        const char* value;
    };
    // 1439 and 65535 are the highest values the refusals below allow, -5 keeps its sign, and the
    // subject header mixes brackets, kanji and a circled digit.
    const Row rows[] = {
        {"BaseSet", "AutoStart", "1"},
        {"NoticeMathod", "DayScheduleTime", "1439"},
        {"NoticeMathod", "SendSetDayCount", "-5"},  // a negative lead time passes the dialog too
        {"MailComSet", "SmtpServerPort", "65535"},
        {"NoticeMathod", "SubjectHed", "[会議] ①"},
        {"MailComSet", "SmtpServer", "smtp.example.com"},
        {"ScheduleControl", "BatchDateTime", "2090/01/01 09:00"},
        // Paths are the system's bytes: a name CP932 cannot hold is taken as it is.
        {"BaseSet", "ScheduleFile", "/home/é/データ/予定.csv"},
        {"MailComSet", "TlsCaFile", "/etc/ssl/ü.pem"},
    };
    // Each value is set and read back: get must print the same text plus a newline, which would
    // catch a lost sign, a cut value or a change of encoding.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult set = Run({"config", "set", row.section, row.name, row.value});
        ASSERT_EQ(set.exitCode, 0) << set.err;
        const CliResult get = Run({"config", "get", row.section, row.name});
        EXPECT_EQ(get.exitCode, 0) << get.err;
        EXPECT_EQ(get.out, std::string(row.value) + "\n");
    }
    // show prints each section as [name] and each value as "name = value".
    const CliResult show = Run({"config", "show"});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_THAT(show.out, HasSubstr("[BaseSet]\n"));
    EXPECT_THAT(show.out, HasSubstr("AutoStart = 1\n"));
    EXPECT_THAT(show.out, HasSubstr("SubjectHed = [会議] ①\n"));
    // Defaults are shown as the program uses them: the work folder is the data folder.
    EXPECT_THAT(show.out, HasSubstr("TempDir = " + DataFolder() + "\n"));
    // A password that was never set shows as (unset), never as a value.
    EXPECT_THAT(show.out, HasSubstr("SmtpPass = (unset)\n"));
}

// The settings dialogs' rules hold on the command line too, with the dialogs' messages; a refused
// value leaves the stored one as it was.
TEST_F(Cli, ConfigSetRefusesWhatTheDialogsRefuse) {
    // Values just outside a range are tried on both sides where there are two, and each message
    // names the range; LogKeepDays refuses 0 with a top of 2147483647, and TempDir refuses
    // work/zentrova.
    const struct {
        const char* section;
        const char* name;
        const char* value;
        const char* message;
    } cases[] = {
        {"MailComSet", "SmtpServerPort", "99999", "0 から 65535 までの整数を入力してください。"},
        {"MailComSet", "SmtpServerPort", "-1", "0 から 65535 までの整数を入力してください。"},
        {"NoticeMathod", "DayScheduleTime", "9999", "0 から 1439 までの整数を入力してください。"},
        {"NoticeMathod", "DayScheduleTime", "-5", "0 から 1439 までの整数を入力してください。"},
        {"BaseSet", "AutoStart", "7", "0 から 2 までの整数を入力してください。"},
        {"NoticeMathod", "WeekScheduleSendDay", "7", "0 から 6 までの整数を入力してください。"},
        {"MailComSet", "UseSmtpServer", "2", "0 から 1 までの整数を入力してください。"},
        {"BaseSet", "LogKeepDays", "0", "1 から 2147483647 までの整数を入力してください。"},
        {"BaseSet", "TempDir", "work/zentrova", "作業用フォルダは使用出来ません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        // The stored value is read before the attempt, so the read after it shows that the refusal
        // changed nothing.
        const std::string before = Run({"config", "get", c.section, c.name}).out;
        const CliResult r = Run({"config", "set", c.section, c.name, c.value});
        // Exit 2, and stderr starts with section/name, a colon and the message.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_THAT(r.err, StartsWith("zentrova-cli: " + std::string(c.section) + "/" + c.name +
                                      ": " + c.message + "\n"));
        EXPECT_EQ(Run({"config", "get", c.section, c.name}).out, before);
    }
}

// The login start from the command line: the desktop's autostart entry follows the value, is a
// valid desktop entry that starts the desktop program beside zentrova-cli in the background, and
// a file of that name that Zentrova did not write is neither replaced nor removed.
TEST_F(Cli, ConfigStartAtLoginWritesAndRemovesTheAutostartEntry) {
    // The autostart entry's path under the fixture's config folder.
    const std::string entry = root_ + "/config/autostart/zentrova.desktop";
    const std::string program = std::filesystem::path(ZENTROVA_CLI_PATH).parent_path() / "zentrova";
    EXPECT_EQ(Run({"config", "get", "BaseSet", "StartAtLogin"}).out, "0\n");

    const CliResult on = Run({"config", "set", "BaseSet", "StartAtLogin", "1"});
    ASSERT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(Run({"config", "get", "BaseSet", "StartAtLogin"}).out, "1\n");
    EXPECT_THAT(FileText(entry), HasSubstr("\nExec=" + program + " --background\n"));
    // desktop-file-validate exits 0 and prints nothing, not even a warning, for a valid entry.
    const CliResult valid = RunProgram("/usr/bin/desktop-file-validate", {entry}, {});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");

    ASSERT_EQ(Run({"config", "set", "BaseSet", "StartAtLogin", "0"}).exitCode, 0);
    // Setting 0 removes the entry that setting 1 wrote.
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(Run({"config", "get", "BaseSet", "StartAtLogin"}).out, "0\n");

    // An entry of the same name written by hand: setting 1 exits 1, names the file on stderr and
    // leaves the stored value at 0.
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
    std::ofstream(entry, std::ios::binary) << foreign;
    const CliResult refused = Run({"config", "set", "BaseSet", "StartAtLogin", "1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr(entry + " は Zentrova が作成したものではない"));
    EXPECT_EQ(Run({"config", "get", "BaseSet", "StartAtLogin"}).out, "0\n");
    // Setting 0 still succeeds, but the hand-written file stays byte for byte.
    EXPECT_EQ(Run({"config", "set", "BaseSet", "StartAtLogin", "0"}).exitCode, 0);
    EXPECT_EQ(FileText(entry), foreign);
    // 2 is refused as a malformed value, exit 2.
    EXPECT_EQ(Run({"config", "set", "BaseSet", "StartAtLogin", "2"}).exitCode, 2);
}

// Showing the settings writes nothing: not on a fresh home (no profile, key file or data folder
// appears), and not into a profile that lacks most values (no defaults are noted in it).
TEST_F(Cli, ConfigGetAndShowWriteNothing) {
    // Every path under root_, taken relative to it and sorted, so two snapshots compare however
    // the directory iteration orders them.
    const auto filesUnder = [this] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
            found.push_back(e.path().string().substr(root_.size()));
        std::sort(found.begin(), found.end());
        return found;
    };
    // The tree of a home where no command has run yet.
    const std::vector<std::string> fresh = filesUnder();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"config", "show"},
                                               {"config", "get", "BaseSet", "TempDir"},
                                               {"config", "get", "MailComSet", "SmtpPass"}}) {
        SCOPED_TRACE(args.back());
        const CliResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Each read-only command leaves the tree exactly as it was.
        EXPECT_EQ(filesUnder(), fresh);
    }
    // TempDir reads as the data folder although nothing was stored.
    EXPECT_EQ(Run({"config", "get", "BaseSet", "TempDir"}).out, DataFolder() + "\n");

    // A set writes a profile holding this value; the profile text and the tree taken after it must
    // survive the reads below.
    ASSERT_EQ(Run({"config", "set", "BaseSet", "AutoStart", "1"}).exitCode, 0);
    const std::vector<std::string> withProfile = filesUnder();
    const std::string profile = FileText(ProfileFile());
    ASSERT_THAT(profile, HasSubstr("AutoStart=1"));
    EXPECT_THAT(Run({"config", "show"}).out, HasSubstr("AutoStart = 1\n"));
    // A value that was never stored comes back as its default without being written into the
    // profile.
    EXPECT_EQ(Run({"config", "get", "NoticeMathod", "SubjectHed"}).out, "[予定]\n");
    EXPECT_EQ(FileText(ProfileFile()), profile);
    EXPECT_EQ(filesUnder(), withProfile);
}

TEST_F(Cli, PasswordIsStoredScrambledAndNeverShown) {
    const std::string password = "Tr0ub4dor&3-horse";
    std::vector<CliResult> outputs;
    // set-password reads the password as one line from standard input.
    outputs.push_back(Run({"config", "set-password"}, password + "\n"));
    ASSERT_EQ(outputs.back().exitCode, 0) << outputs.back().err;
    outputs.push_back(Run({"config", "show"}));
    EXPECT_THAT(outputs.back().out, HasSubstr("SmtpPass = (set)\n"));
    outputs.push_back(Run({"config", "get", "MailComSet", "SmtpPass"}));
    EXPECT_EQ(outputs.back().out, "(set)\n");
    // Never from the command line, where other users can read it.
    outputs.push_back(Run({"config", "set", "MailComSet", "SmtpPass", "other"}));
    EXPECT_EQ(outputs.back().exitCode, 2);
    EXPECT_THAT(outputs.back().err, HasSubstr("set-password"));
    // Longer than the stored form keeps: refused, the old one stays.
    outputs.push_back(Run({"config", "set-password"}, std::string(65, 'x') + "\n"));
    // A password too long to store is refused with exit 1, not as a malformed command line.
    EXPECT_EQ(outputs.back().exitCode, 1);

    // Every output collected above, the refusals included, must be free of the password.
    for (const CliResult& r : outputs) {
        EXPECT_THAT(r.out, Not(HasSubstr(password)));
        EXPECT_THAT(r.err, Not(HasSubstr(password)));
    }
    const std::string profile = FileText(ProfileFile());
    EXPECT_THAT(profile, Not(HasSubstr(password)));
    std::smatch stored;
    // 128 hex digits carry 64 bytes; the 65 'x' above are one byte more.
    ASSERT_TRUE(std::regex_search(profile, stored, std::regex("SmtpPass=([0-9A-F]{128})")));
    // The key file's trailing newline is dropped before the test's own unscrambler uses it;
    // getting the password back shows the stored form is the password under that key.
    std::string key = FileText(KeyFile());
    if (!key.empty() && key.back() == '\n') key.pop_back();
    EXPECT_EQ(UnscramblePassword(stored[1].str(), key), password);
}

TEST_F(Cli, EmptyPasswordLineClearsThePassword) {
    // A password is set first so that clearing it can be seen.
    ASSERT_EQ(Run({"config", "set-password"}, "secret\n").exitCode, 0);
    ASSERT_EQ(Run({"config", "set-password"}, "\n").exitCode, 0);
    EXPECT_EQ(Run({"config", "get", "MailComSet", "SmtpPass"}).out, "(unset)\n");
    EXPECT_EQ(Run({"config", "set-password"}, "").exitCode, 1);  // no line at all: refused
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* err;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

// Every case exits 2, starts stderr with the program's prefix and prints nothing on stdout.
TEST_P(Usage, IsRefusedWithExitStatus2) {
    const CliResult r = Run(GetParam().args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, StartsWith("zentrova-cli: "));
    EXPECT_THAT(r.err, HasSubstr(GetParam().err));
    EXPECT_EQ(r.out, "");
}

// 4294967296 is 2^32, one past the largest 32-bit unsigned value; 2090-02-30 is no date; 1900 is
// divisible by 100 but not by 400, so it has no 29 February, while 1904 has one.
INSTANTIATE_TEST_SUITE_P(
    Cli, Usage,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "no command"},
        UsageCase{"UnknownCommand", {"frobnicate"}, "no such command: frobnicate"},
        UsageCase{"HelpForUnknown", {"help", "frobnicate"}, "no such command"},
        UsageCase{"ImportWithoutFile", {"import", "new"}, "usage: zentrova-cli import"},
        UsageCase{"ImportBadMode", {"import", "replace", "x.csv"}, "unknown mode 'replace'"},
        UsageCase{"SaveWithoutFile", {"save"}, "usage: zentrova-cli save"},
        UsageCase{"UnknownOption", {"list", "--verbose"}, "unknown option --verbose"},
        UsageCase{"UnknownSection",
                  {"config", "get", "Mail", "Name"},
                  "the sections are: BaseSet, MailComSet, NoticeMathod, ScheduleControl"},
        UsageCase{"UnknownValue", {"config", "get", "BaseSet", "Autostart"}, "AutoStart"},
        UsageCase{"NotANumber", {"config", "set", "BaseSet", "AutoStart", "two"}, "whole number"},
        UsageCase{"NumberTooLarge",
                  {"config", "set", "BaseSet", "AutoStart", "4294967296"},
                  "whole number"},
        UsageCase{"SimulateOneDate", {"simulate", "2090-04-10"}, "FIRST and LAST"},
        UsageCase{"SimulateBadDate", {"simulate", "2090-02-30", "2090-03-01"}, "YYYY-MM-DD"},
        UsageCase{"SimulateLeapDayOfACommonCentury",
                  {"simulate", "1904-02-29", "1900-02-29"},
                  "not '1900-02-29'"},
        UsageCase{"MailtoNotANumber", {"mailto", "first"}, "whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, RunRefusesSettingsThatCannotSendBeforeMarkingAnything) {
    ASSERT_EQ(Run({"import", "new", WriteFixture("s.csv", kFixture)}).exitCode, 0);
    // The sent flags beside the working copy; their text before and after shows whether run marked
    // anything.
    const std::string sentState = DataFolder() + "/$$$_ScheduleSaveData.csv.usSndFlag";
    const std::string before = FileText(sentState);
    const CliResult r = Run({"run"});
    // 78 is EX_CONFIG in sysexits.h; the fixture's profile has no sender address, which stderr
    // names.
    EXPECT_EQ(r.exitCode, 78);
    EXPECT_THAT(r.err, HasSubstr("送信元のメールアドレスが設定されていません。"));
    EXPECT_EQ(FileText(sentState), before);
}

// A hang-up (systemctl reload, a session's end of the terminal) makes run re-read the schedule
// file as 'zentrova-cli reload' does and go on; SIGTERM then ends it with the working copy saved.
TEST_F(Cli, RunReReadsTheScheduleFileOnSighupAndGoesOn) {
    const std::string file = WriteFixture("s.csv", kFixture);
    ASSERT_EQ(Run({"import", "new", file}).exitCode, 0);
    // The test stops here if the helper failed fatally, since run below needs what it prepares.
    ASSERT_NO_FATAL_FAILURE(SetUpRunFor(file));
    // The file gains an entry after the import: only a re-read brings it in.
    WriteFixture("s.csv",
                 std::string(kFixture) +
                     "2090/04/12,08:00,,\"追加の予定\",\"\",0,1,0,0,0,0,0.00,,,00,,,,\r\n");
    Started run = StartRun();
    // StartRun gives the child's pid and its pipes; a pid of 0 or less means it never started, and
    // spawnError says why.
    ASSERT_GT(run.pid, 0) << run.spawnError;
    CliResult r;
    // SIGHUP goes only after the start message, so run is already running when it arrives; the
    // second wait looks for the message of the re-read.
    if (ReadStreams(run, r, Printed("スケジュール通知を開始しました"), 30000)) {
        SignalProgram(run, SIGHUP);
        EXPECT_TRUE(ReadStreams(run, r, Printed("スケジュールデータを読み込みました。"), 30000));
    } else {
        ADD_FAILURE() << "run did not start";
    }
    // SIGTERM is sent even when run never started its notices, so the child does not outlive the
    // test; Reap drains both pipes and waits, giving 0 for a clean exit or 128 plus the signal's
    // number.
    SignalProgram(run, SIGTERM);
    Reap(run, r);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The entry added after the import shows up only if the re-read brought it in.
    EXPECT_THAT(Run({"list"}).out, HasSubstr("追加の予定"));
}

// A script or the journal reads only stderr: each failure says there why, besides the log line.
TEST_F(Cli, EveryFailureIsToldOnStderr) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"save", "/nonexistent-folder/out.csv"}, "スケジュールデータの保存に失敗しました。"},
        {{"check", "/nonexistent-folder/in.csv"}, "ファイルを開けません。"},
        {{"import", "new", "/nonexistent-folder/in.csv"}, "ファイルを開けません。"},
        {{"outbox", "retry", "9"}, "no mail 9"},
        {{"reload"}, "not running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const CliResult r = Run(c.args);
        // Every case exits 1, a failure rather than a malformed command line, with the reason on
        // stderr.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, HasSubstr(c.reason));
    }
}

TEST_F(Cli, OutboxListsRetriesAndDropsMails) {
    // Created here because the outbox is filled through the library before any command has run in
    // this home.
    std::filesystem::create_directories(DataFolder());
    {
        Outbox outbox(DataFolder());
        // A fixed queue time, so the next-try column of the listing is the same on every run.
        const WallSeconds queued = 1207126800;  // 2008/04/02 09:00
        // One mail fails for now and one is refused; the second subject holds a carriage return
        // and a tab so that the listing's escaping shows.
        for (const char* subject : {"waiting", "refused\r\tagain"}) {
            OutboxMail m;
            m.Label = std::string("04/02 08:00 ") + subject;
            m.To = "to@example.com";
            // Add, MarkInFlight and Finish follow each other as a send does; MarkInFlight must
            // succeed for the new id.
            const uint32_t id = outbox.Add(m, queued);
            EXPECT_TRUE(outbox.MarkInFlight(id));
            outbox.Finish(id, subject[0] == 'w' ? SendOutcome::TryAgain : SendOutcome::Refused,
                          "DATA: 451 later", queued, 12);
        }
    }
    // Each mail is one tab-separated line: id, state, a count, next try (- for the refused one),
    // label with \r and \t written out, and the last error.
    EXPECT_EQ(Lines(Run({"outbox"}).out),
              (std::vector<std::string>{
                  "1\t送信待ち\t1\t2008/04/02 09:01\t04/02 08:00 waiting\tDATA: 451 later",
                  "2\t送信失敗\t1\t-\t04/02 08:00 refused\\r\\tagain\tDATA: 451 later"}));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"outbox", "retry", "2"}, 0},  {{"outbox", "drop", "1"}, 0}, {{"outbox", "drop", "1"}, 1},
        {{"outbox", "retry", "99"}, 1}, {{"outbox", "drop", "x"}, 2}, {{"outbox", "send"}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.args).exitCode, c.exitCode) << c.args[1];
    const std::vector<std::string> left = Lines(Run({"outbox", "list"}).out);
    ASSERT_EQ(left.size(), 1u);
    // Only mail 2 is left, waiting again with its count back at 0.
    EXPECT_THAT(left[0], StartsWith("2\t送信待ち\t0\t"));
}

TEST_F(Cli, HelpForTheToolAndEachCommand) {
    const CliResult overview = Run({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    for (const char* command : {"import", "save", "config", "list", "simulate", "mailto"}) {
        SCOPED_TRACE(command);
        // The overview lists each command indented by two spaces and followed by a space.
        EXPECT_THAT(overview.out, HasSubstr(std::string("\n  ") + command + " "));
        const CliResult viaHelp = Run({"help", command});
        const CliResult viaOption = Run({command, "--help"});
        EXPECT_EQ(viaHelp.exitCode, 0);
        EXPECT_EQ(viaOption.exitCode, 0);
        EXPECT_THAT(viaHelp.out, StartsWith(std::string("usage: zentrova-cli ") + command));
        // help CMD and CMD --help print the same text.
        EXPECT_EQ(viaHelp.out, viaOption.out);
    }
}

class Views : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        const CliResult r = Run({"import", "new", WriteFixture("in.csv", kFixture)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
};

TEST_F(Views, ListPrintsHeaderEntriesAndLegendInUtf8) {
    const CliResult r = Run({"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // Header, the two entries and the legend: five lines in all.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_THAT(lines[0], StartsWith("No.  予定       開始  終了  予定通知方法 日 分  件名"));
    EXPECT_EQ(lines[1], "0001 2090/04/10 09:00-10:30 ①－－－－－ 00 000 会議  To:  Cc:  Bcc:");
    // An entry with no end time shows xx:xx in its place.
    EXPECT_EQ(
        lines[2],
        "0002 2090/04/11 14:00-xx:xx －②－－－－ 00 000 ①打合せ  To:boss@example.com  Cc:  Bcc:");
    EXPECT_THAT(lines[3], StartsWith("通知方法　①：予定日時"));
    EXPECT_THAT(r.out, Not(HasSubstr("\r")));
}

TEST_F(Views, SimulatePrintsTheWholeRunAtOnce) {
    // A range of one day: the first and last day are the same.
    const CliResult r = Run({"simulate", "2090-04-10", "2090-04-10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), " <<< 2090年04月10日に通知する予定を検索します。>>>");
    EXPECT_THAT(r.out, HasSubstr("0000 2090/04/10 09:00 日次処理の実行\n"));
    // \S+ stands for one column whose text the test leaves open.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\n0001 2090/04/10 09:00 \\S+ 2090/04/10 09:00-10:30 会議\n")))
        << r.out;
    EXPECT_EQ(lines.back(), " <<< 予定通知テストを終了します。>>>");
    EXPECT_THAT(r.out, Not(HasSubstr("\r")));
}

TEST_F(Views, SimulateRefusesALastDayBeforeTheFirst) {
    // A last day before the first is refused with exit 1, while dates that cannot be read are
    // refused with 2.
    const CliResult r = Run({"simulate", "2090-04-10", "2090-04-09"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "zentrova-cli: 終了日付が開始日付より前の日になっています。\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(Views, MailtoPrintsTheLinkOfTheNthEntryInStartOrder) {
    const CliResult second = Run({"mailto", "2"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_THAT(second.out, StartsWith("mailto:boss@example.com?subject="));
    // One line only: the link alone, for scripts.
    EXPECT_EQ(Lines(second.out).size(), 1u);
    // 0 and 3 lie just outside 1 to 2, the two entries of the schedule.
    for (const char* n : {"0", "3"}) {
        SCOPED_TRACE(n);
        const CliResult r = Run({"mailto", n});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err,
                    HasSubstr(std::string("no entry ") + n + ": the schedule holds 2 entries"));
        EXPECT_EQ(r.out, "");
    }
}

// The link reaches the mail program as one argument, untouched by any shell.
TEST_F(Views, MailtoOpenHandsTheLinkToXdgOpen) {
    const std::string bin = root_ + "/bin";
    std::filesystem::create_directory(bin);
    const std::string seen = root_ + "/seen";
    // The fake xdg-open writes its argument count and first argument to seen and exits with
    // FAKE_EXIT, 0 when unset; "1|" followed by the printed link shows one argument that is
    // exactly the link.
    std::ofstream(bin + "/xdg-open")
        << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + seen + "'\nexit \"${FAKE_EXIT:-0}\"\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    // env_ reaches the spawned program, so this PATH finds the fake first.
    env_["PATH"] = bin + ":/usr/bin:/bin";

    const CliResult r = Run({"mailto", "1", "--open"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FileText(seen), "1|" + Lines(r.out).at(0));

    // A failing xdg-open makes mailto exit 1 and report its exit status.
    env_["FAKE_EXIT"] = "4";
    const CliResult failed = Run({"mailto", "1", "--open"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_THAT(failed.err, HasSubstr("xdg-open could not open the link (exit status 4)"));
}

// While the desktop program (or `run`) holds the guard, commands that would change what it
// owns are refused and point to reload; the read-only ones run alongside.
TEST_F(Views, CommandsThatChangeThingsWaitForTheRunningCopy) {
    // This process's runtime folder is set to the same run folder the CLI gets, so the guard taken
    // here is the one it finds.
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    // Held until the end of the test, as a running desktop program would hold it.
    platform::SingleInstance running;
    ASSERT_EQ(running.Acquire(), platform::SingleInstance::AcquireResult::Acquired)
        << running.ErrorText();
    const std::string file = WriteFixture("again.csv", kFixture);
    const std::string workingCopy = FileText(DataFolder() + "/$$$_ScheduleSaveData.csv");

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"import", "add", file},
                                               {"save", root_ + "/out.csv"},
                                               {"config", "set", "BaseSet", "AutoStart", "1"},
                                               {"config", "set-password"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        // The same input goes to every command; set-password needs it.
        const CliResult r = Run(args, "secret\n");
        // Exit 3 marks a refusal because another copy holds the guard, and stderr points to
        // reload.
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_THAT(r.err, HasSubstr("zentrova-cli reload"));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(root_ + "/out.csv"));
    EXPECT_EQ(FileText(DataFolder() + "/$$$_ScheduleSaveData.csv"), workingCopy);
    // AutoStart still reads 2 after the refused set.
    EXPECT_EQ(Run({"config", "get", "BaseSet", "AutoStart"}).out, "2\n");

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"list"},
                                               {"simulate", "2090-04-10", "2090-04-10"},
                                               {"mailto", "1"},
                                               {"config", "show"}}) {
        SCOPED_TRACE(args[0]);
        // The read-only commands run with exit 0 while the guard is held, and the working copy
        // stays as it was.
        EXPECT_EQ(Run(args).exitCode, 0);
    }
    EXPECT_EQ(FileText(DataFolder() + "/$$$_ScheduleSaveData.csv"), workingCopy);
}

}  // namespace
}  // namespace zentrova::testing

namespace zentrova::testing {
namespace {

// An update with a file that is no schedule file (empty, UTF-8 without the header line) fails
// and leaves the table as it was; check reports a file's rows and changes nothing.
TEST_F(Cli, ImportUpdateOfANonScheduleFileFailsAndKeepsTheTable) {
    ASSERT_EQ(Run({"import", "new", WriteFixture("in.csv", kFixture)}).exitCode, 0);
    const std::string workingCopy = FileText(DataFolder() + "/$$$_ScheduleSaveData.csv");
    // An empty file, and a UTF-8 file with a byte order mark whose header line is not the
    // schedule's.
    for (const std::string& bytes :
         {std::string(), std::string("\xEF\xBB\xBF件名,日付\r\n会議,2008/04/20\r\n")}) {
        const std::string path = root_ + "/other.csv";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const CliResult r = Run({"import", "update", path});
        EXPECT_EQ(r.exitCode, 1) << bytes;
        // Both are refused for the missing header line and leave the working copy as it was.
        EXPECT_THAT(r.err, HasSubstr("見出し行（予定日時）が無いため"));
        EXPECT_EQ(FileText(DataFolder() + "/$$$_ScheduleSaveData.csv"), workingCopy);
    }
}

TEST_F(Cli, CheckReportsRowsNotTakenAndChangesNothing) {
    const std::string good = WriteFixture("good.csv", kFixture);
    const std::string bad = root_ + "/bad.csv";
    // kFixture's header, one good row and one row whose date 2008/4 is incomplete, written without
    // a byte order mark.
    std::ofstream(bad, std::ios::binary) << Lines(kFixture)[0] << "\r\n"
                                         << "2008/04/20,09:00,,会議\r\n2008/4,09:00,,日付なし\r\n";
    const CliResult fine = Run({"check", good});
    EXPECT_EQ(fine.exitCode, 0) << fine.err;
    // The good file is read as CP932 with no row left out.
    EXPECT_THAT(fine.out, HasSubstr("取り込まなかった行 0（文字コード CP932）"));

    const CliResult r = Run({"check", bad});
    EXPECT_EQ(r.exitCode, 1);
    // The bad file is read as UTF-8, one row taken and one not; one row left out makes the exit 1.
    EXPECT_THAT(r.out, HasSubstr("取り込んだ行 1、取り込まなかった行 1（文字コード UTF-8）"));
    // Row numbers count the header as row 1, so the second data row is row 3.
    EXPECT_THAT(r.out, HasSubstr("3 行目：予定日付は 2027/01/05 の形で書かれていません"));
    // check writes neither a working copy nor a backup into the data folder.
    EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/$$$_ScheduleSaveData.csv"));
    EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/ScheduleBackupData.csv"));
}

}  // namespace
}  // namespace zentrova::testing
