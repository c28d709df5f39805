/*
 * Checks OperationLog, a store of 200 stamped lines filled in a ring. Each Add formats a
 * printf-style message, cuts it to 112 bytes without splitting a double-byte character, escapes
 * control characters and prefixes a "MM/DD hh:mm:ss " stamp from the injected clock. It then
 * writes the line at WriteIndex and hands it to every listener; failure lines also go to listeners
 * registered for failures. NewestLines returns up to n of the newest lines, oldest first, each
 * ending in CR LF. AddContinued splits a long reason over the head line and up to two indented
 * lines, and LinesForHeight turns a pane height in pixels into a line count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/OperationLog.h"
#include "support/FakeClock.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

// The pane text for lines first..last of "line %d", all stamped at the fake clock's fixed time.
std::string Lines(int first, int last) {
    std::string pane;
    // Each line carries the fake clock's default stamp and ends in CR LF, the last one too, as
    // NewestLines returns them. With first > last the loop never runs and the result is empty.
    for (int i = first; i <= last; ++i) pane += "04/02 09:00:00 line " + std::to_string(i) + "\r\n";
    return pane;
}

// written is how many lines are added, paneLines how many are asked for, and first..last the line
// numbers expected back.
struct PaneCase {
    const char* what;
    int written;
    int paneLines;
    int first, last;  // lines shown; first > last for an empty pane
};

class LogPane : public ::testing::TestWithParam<PaneCase> {};

TEST_P(LogPane, ShowsTheNewestLinesOldestFirst) {
    const PaneCase& c = GetParam();
    testing::FakeClock clock;
    OperationLog log(clock);
    for (int i = 1; i <= c.written; ++i) log.Add("line %d", i);
    EXPECT_EQ(log.NewestLines(c.paneLines), Lines(c.first, c.last));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogPane,
    ::testing::Values(
        PaneCase{"empty_log", 0, 20, 1, 0}, PaneCase{"fewer_than_fit", 5, 20, 1, 5},
        PaneCase{"exactly_fit", 20, 20, 1, 20}, PaneCase{"more_than_fit", 30, 20, 11, 30},
        PaneCase{"all_200_no_wrap", 199, 200, 1, 199}, PaneCase{"exactly_200", 200, 20, 181, 200},
        PaneCase{"exactly_200_whole", 200, 200, 1, 200},
        PaneCase{"line_201_replaces_line_1", 201, 200, 2, 201},
        PaneCase{"across_the_end_of_the_store", 205, 10, 196, 205},
        PaneCase{"pane_over_200", 300, 500, 101, 300}, PaneCase{"pane_of_no_line", 30, 0, 1, 0},
        PaneCase{"negative_pane", 30, -3, 1, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(OperationLog, WrapsAfterExactly200Lines) {
    testing::FakeClock clock;
    OperationLog log(clock);
    for (int i = 1; i <= 199; ++i) log.Add("line %d", i);
    // After 199 adds the next slot is 199 and the store is not yet full.
    EXPECT_EQ(log.WriteIndex(), 199);
    EXPECT_FALSE(log.Wrapped());
    log.Add("line 200");
    // The 200th add fills slot 199 and wraps the index to 0. Wrapped turns true even though no
    // line has been overwritten yet.
    EXPECT_EQ(log.WriteIndex(), 0);
    EXPECT_TRUE(log.Wrapped());
    log.Add("line 201");
    EXPECT_EQ(log.Slot(0), "04/02 09:00:00 line 201");
    EXPECT_EQ(log.Slot(1), "04/02 09:00:00 line 2");
}

TEST(OperationLog, StampsEachLineWithTheClock) {
    struct Case {
        int month, day, hour, minute, second;
        const char* stamp;
    } cases[] = {
        {4, 3, 9, 5, 7, "04/03 09:05:07 "},
        {12, 31, 23, 59, 59, "12/31 23:59:59 "},
        {1, 1, 0, 0, 0, "01/01 00:00:00 "},
    };
    testing::FakeClock clock;
    OperationLog log(clock);
    std::string expected;
    for (const auto& c : cases) {
        // The stamp is zero-padded month/day and hour:minute:second with no year, so the year
        // given to Set never shows.
        clock.Set(2008, c.month, c.day, c.hour, c.minute, c.second);
        log.Add("%s", "スケジュール通知を開始しました"_sj.c_str());
        expected += c.stamp + "スケジュール通知を開始しました"_sj + "\r\n";
    }
    // All three lines fit in 20, so they come back oldest first in one string.
    EXPECT_EQ(log.NewestLines(20), expected);
}

TEST(OperationLog, CutsLongMessagesOnACharacterBoundary) {
    const std::string a = "あ"_sj;  // two bytes
    // The message part of a slot holds at most 112 bytes after the stamp. A two-byte character
    // that would straddle byte 112 is dropped whole: 111 single bytes plus one such character keep
    // only the 111, and anything after it is lost too. 100 two-byte characters (200 bytes) keep 56
    // of them (112 bytes). Bytes of the half-width range count as one-byte characters, not as lead
    // bytes, so 113 of them are cut to 112.
    struct Case {
        const char* what;
        std::string message;
        std::string stored;
    } cases[] = {
        {"112 bytes are kept whole", std::string(112, 'x'), std::string(112, 'x')},
        {"113 bytes lose the last", std::string(113, 'x'), std::string(112, 'x')},
        {"double-byte character ending at 112", std::string(110, 'x') + a,
         std::string(110, 'x') + a},
        {"double-byte character across 112", std::string(111, 'x') + a, std::string(111, 'x')},
        {"double-byte character across 112, more after", std::string(111, 'x') + a + "yz",
         std::string(111, 'x')},
        {"only double-byte characters",
         [&] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += a;
             return s;
         }(),
         [&] {
             std::string s;
             for (int i = 0; i < 56; ++i) s += a;
             return s;
         }()},
        {"half-width katakana are single bytes", std::string(113, '\xB1'),
         std::string(112, '\xB1')},
    };
    testing::FakeClock clock;
    for (const auto& c : cases) {
        // A fresh log for each case puts its single line in slot 0.
        OperationLog log(clock);
        log.Add("%s", c.message.c_str());
        EXPECT_EQ(log.Slot(0), "04/02 09:00:00 " + c.stored) << c.what;
    }
}

// A control character from a schedule file or a server's reply is shown escaped, so that one
// message stays one line wherever the line goes: the pane, standard output, the daily file.
TEST(OperationLog, ShowsControlCharactersEscapedWithoutSplittingACharacter) {
    const std::string hyo = "表"_sj;  // 95 5C: its trail byte is the backslash
    const std::string a = "あ"_sj;
    // CR, LF and TAB become a backslash and a letter. Other controls and DEL become a backslash, x
    // and two uppercase hex digits. A backslash is kept as is, and so is a whole double-byte
    // character, even one whose trail byte equals a backslash. A lead byte with no trail after it,
    // or with a control after it, is escaped as hex itself.
    struct Case {
        const char* what;
        std::string message;
        std::string shown;
    } cases[] = {
        {"bare CR", "会議\r室"_sj, "会議\\r室"_sj},
        {"LF", "line\nbreak", "line\\nbreak"},
        {"CR LF", "a\r\nb", "a\\r\\nb"},
        {"TAB", "09:00\t" + a, "09:00\\t" + a},
        {"ESC of a terminal sequence", "\x1B[31mred", "\\x1B[31mred"},
        {"DEL", "x\x7Fy", "x\\x7Fy"},
        {"other controls", std::string("\x01\x1F"), "\\x01\\x1F"},
        {"double-byte character with a backslash trail byte stays whole", hyo + "\r", hyo + "\\r"},
        {"lead byte without its trail, before a CR", "\x81\r", "\\x81\\r"},
        {"lead byte at the very end", "x\x81", "x\\x81"},
        {"half-width katakana and backslash are kept", "\xB1\\", "\xB1\\"},
        {"an escape that does not fit is left out whole", std::string(110, 'x') + "\x1B",
         std::string(110, 'x')},
        {"a character after escapes is not cut", "\r" + std::string(108, 'x') + a,
         "\\r" + std::string(108, 'x') + a},
        {"a character after escapes that does not fit", "\r" + std::string(109, 'x') + a,
         "\\r" + std::string(109, 'x')},
    };
    // The 112-byte limit counts escaped bytes. 110 bytes plus a four-byte hex escape would make
    // 114, so the escape is left out whole. An escaped CR takes two bytes: 2 + 108 + 2 = 112 keeps
    // the final two-byte character, while 2 + 109 + 2 = 113 drops it.
    testing::FakeClock clock;
    for (const auto& c : cases) {
        OperationLog log(clock);
        std::vector<std::string> heard;
        // The captured lines show that listeners get the same escaped text as the slot and the
        // pane.
        log.AddListener([&](std::string_view line) { heard.emplace_back(line); });
        log.Add("%s", c.message.c_str());
        const std::string line = "04/02 09:00:00 " + c.shown;
        EXPECT_EQ(log.Slot(0), line) << c.what;
        EXPECT_EQ(heard, std::vector<std::string>{line}) << c.what;
        EXPECT_EQ(log.NewestLines(5), line + "\r\n") << c.what;
        // Escaped text escapes to itself: a line never changes when it is shown again.
        EXPECT_EQ(EscapeControls(c.shown), c.shown) << c.what;
    }
}

// The 19-byte head plus 92 bytes makes 111, leaving one byte. The escaped CR needs two, so it and
// everything after it move to the continuation line, which is indented by two spaces.
TEST(OperationLog, ContinuedReasonIsEscapedBeforeItIsCut) {
    const std::string head = "メール送信エラー : "_sj;  // 19 bytes
    testing::FakeClock clock;
    OperationLog log(clock);
    // 92 bytes, then an escape that fits no more on the first line.
    log.AddContinued(head, std::string(92, 'x') + "\r\n550 refused");
    ASSERT_EQ(log.WriteIndex(), 2);
    // Cutting kStampBytes off the front leaves the message; the tests rely on it being exactly the
    // stamp's length.
    EXPECT_EQ(log.Slot(0).substr(OperationLog::kStampBytes), head + std::string(92, 'x'));
    EXPECT_EQ(log.Slot(1).substr(OperationLog::kStampBytes), "  \\r\\n550 refused");
}

TEST(OperationLog, ContinuesALongReasonOnIndentedLines) {
    const std::string a = "あ"_sj;
    const std::string head = "メール送信エラー : "_sj;  // 19 bytes
    const std::string reply =
        "RCPT TO <hanako@example.jp>: 550 5.1.1 <hanako@example.jp>: "
        "Recipient address rejected: User unknown in virtual mailbox table";
    // The head line takes the head plus up to 112 − 19 = 93 bytes of text. Each continuation takes
    // two spaces plus up to 110 bytes. There are at most two continuations, so of 93 + 110 + 110 +
    // 5 bytes the last 5 are lost. A two-byte character that would straddle a line end starts the
    // next line instead.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits on one line", "DATA: 451 later", {head + "DATA: 451 later"}},
        {"exactly full", std::string(93, 'x'), {head + std::string(93, 'x')}},
        {"the reply goes on", reply, {head + reply.substr(0, 93), "  " + reply.substr(93)}},
        {"a double-byte character moves to the next line whole",
         std::string(92, 'x') + a + "y",
         {head + std::string(92, 'x'), "  " + a + "y"}},
        {"at most two continuations",
         std::string(93 + 110 + 110 + 5, 'z'),
         {head + std::string(93, 'z'), "  " + std::string(110, 'z'), "  " + std::string(110, 'z')}},
    };
    testing::FakeClock clock;
    for (const auto& c : cases) {
        OperationLog log(clock);
        log.AddContinued(head, c.text);
        std::vector<std::string> got;
        // On a fresh log that has not wrapped, WriteIndex is the number of lines written.
        for (int i = 0; i < log.WriteIndex(); ++i)
            got.emplace_back(log.Slot(i).substr(OperationLog::kStampBytes));
        EXPECT_EQ(got, c.lines) << c.what;
    }
}

TEST(OperationLog, LinesForHeight) {
    struct Case {
        // One line per 13 pixels, rounded down, from 0 for negative heights up to the 200-line
        // store. 25/13 gives 1, 2612/13 ≈ 200.9 gives 200, and 100000 is capped at 200.
        int pixels, lines;
    } cases[] = {{-5, 0}, {0, 0},    {12, 0},     {13, 1},     {25, 1},
                 {26, 2}, {260, 20}, {2600, 200}, {2612, 200}, {100000, 200}};
    for (const auto& c : cases)
        EXPECT_EQ(OperationLog::LinesForHeight(c.pixels), c.lines) << c.pixels;
    // The second argument is the line height: 40/20 = 2. A zero line height gives 0 rather than a
    // division.
    EXPECT_EQ(OperationLog::LinesForHeight(40, 20), 2);
    EXPECT_EQ(OperationLog::LinesForHeight(40, 0), 0);
}

TEST(OperationLog, ShortPaneShowsNothingButKeepsTheLines) {
    testing::FakeClock clock;
    OperationLog log(clock);
    log.Add("line %d", 1);
    // A pane under one line high asks for zero lines and shows nothing, yet the line stays stored
    // and shows once the pane has room.
    EXPECT_EQ(log.NewestLines(OperationLog::LinesForHeight(12)), "");
    EXPECT_EQ(log.NewestLines(OperationLog::LinesForHeight(13)), Lines(1, 1));
}

TEST(OperationLog, ListenersReceiveEachNewLineUntilRemoved) {
    // A clock built with a time stamps every line with it, here 04/02 10:30:15.
    testing::FakeClock clock(2008, 4, 2, 10, 30, 15);
    OperationLog log(clock);
    std::vector<std::string> gui, cli;
    // The id that AddListener returns is what RemoveListener takes.
    int guiId = log.AddListener([&](std::string_view line) { gui.emplace_back(line); });
    log.AddListener([&](std::string_view line) { cli.emplace_back(line); });

    log.Add("%s %s", "file", "読込"_sj.c_str());
    log.RemoveListener(guiId);
    // The first listener is gone, so only the second one hears this line.
    log.Add("%02d", 7);

    EXPECT_EQ(gui, (std::vector<std::string>{"04/02 10:30:15 file " + "読込"_sj}));
    EXPECT_EQ(cli,
              (std::vector<std::string>{"04/02 10:30:15 file " + "読込"_sj, "04/02 10:30:15 07"}));
}

TEST(OperationLog, ListenerMayRemoveItselfWhileCalled) {
    testing::FakeClock clock;
    OperationLog log(clock);
    int calls = 0;
    int id = 0;
    // id is captured by reference and assigned before any Add, so the callback removes the
    // listener it belongs to.
    id = log.AddListener([&](std::string_view) {
        ++calls;
        log.RemoveListener(id);
    });
    log.Add("one");
    log.Add("two");
    // A removal made inside the callback holds: the second Add reaches no listener.
    EXPECT_EQ(calls, 1);
}

// Failure lines go to every listener as any line, and to the failure listeners besides; the
// continuation lines of a long failure are failures too, a line a listener adds is its own.
TEST(OperationLog, FailureListenersGetTheFailureLinesOnly) {
    testing::FakeClock clock;
    OperationLog log(clock);
    std::vector<std::string> all, failures;
    log.AddListener([&](std::string_view line) {
        all.emplace_back(line.substr(OperationLog::kStampBytes));
        // A line this listener adds reaches it right after the line that caused it, and it is not
        // a failure line.
        if (line.ends_with("fails")) log.Add("%s", "said by a listener");
    });
    // Lines::Failures restricts this listener to lines added as failures.
    const int id = log.AddListener(
        [&](std::string_view line) {
            failures.emplace_back(line.substr(OperationLog::kStampBytes));
        },
        OperationLog::Lines::Failures);
    log.Add("%s", "done");
    log.AddFailure("%s", "it fails");
    // 150 bytes after the 6-byte head split into 106 on the first line (6 + 106 = 112) and 44 on
    // one continuation. Both lines count as failures.
    log.AddContinuedFailure("head: ", std::string(150, 'x'));
    log.AddContinued("ok: ", "fine");
    EXPECT_EQ(all, (std::vector<std::string>{"done", "it fails", "said by a listener",
                                             "head: " + std::string(106, 'x'),
                                             "  " + std::string(44, 'x'), "ok: fine"}));
    EXPECT_EQ(failures, (std::vector<std::string>{"it fails", "head: " + std::string(106, 'x'),
                                                  "  " + std::string(44, 'x')}));
    // Once removed, the failure listener hears nothing more, so the count stays at 3.
    log.RemoveListener(id);
    log.AddFailure("%s", "unheard");
    EXPECT_EQ(failures.size(), 3u);
}

}  // namespace
}  // namespace zentrova
