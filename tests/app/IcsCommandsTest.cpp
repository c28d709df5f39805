#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ControllerFixture.h"
#include "ical/IcsRead.h"

// The file commands with calendars: every read path takes an .ics by its content, "上書き保存"
// writes a calendar back as one, and the reload moves the recurrence horizon on.
namespace zentrova::testing {
namespace {

using ::testing::ElementsAre;

class IcsCommands : public ControllerFixture {
protected:
    // A weekly floating appointment on Thursdays from 2008/04/03 09:00, without end.
    std::string WriteWeekly(const std::string& name) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Fixture//EN\r\n"
               "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTAMP:20080401T000000Z\r\n"
               "DTSTART:20080403T090000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Weekly\r\n"
               "END:VEVENT\r\nEND:VCALENDAR\r\n";
        return path;
    }

    std::vector<std::string> Starts() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < doc_->table.Count; ++i) {
            const CalendarTime& t = doc_->table.Entries[i].Start;
            out.push_back(std::to_string(t.month) + "/" + std::to_string(t.day));
        }
        return out;
    }
};

TEST_F(IcsCommands, OverwriteSaveWritesTheCalendarBackAsACalendar) {
    doc_->base.IcsHorizonWeeks = 2;  // up to Wednesday 04/16
    // Named .csv: the content decides.
    const std::string path = WriteWeekly("calendar.csv");
    prompts_.QueueOpenFile(path);
    ASSERT_EQ(view_->OnFileUpdate(), FileCommandResult::Done);
    EXPECT_THAT(Starts(), ElementsAre("4/3", "4/10"));
    EXPECT_EQ(view_->CurrentScheduleFile, path);
    EXPECT_EQ(view_->CurrentScheduleEncoding, CsvEncoding::ICalendar);

    ASSERT_EQ(view_->OnFileSave(), FileCommandResult::Done);
    EXPECT_TRUE(ReadFile(path).starts_with("BEGIN:VCALENDAR\r\n"));
    ScheduleTable back(clock_);
    ASSERT_TRUE(ReadScheduleIcs(back, ScheduleTable::Replace, path, 0, {2}).ReadToEnd());
    EXPECT_EQ(Subjects(back), Subjects());
}

TEST_F(IcsCommands, SaveAsChoosesTheFormByTheName) {
    prompts_.QueueOpenFile(WriteCsv("plain.csv", {Row("2008/04/10", "09:00", "A")}));
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    const std::string ics = dir_ + "/out.ics";
    const std::string csv = dir_ + "/out.csv";
    prompts_.QueueSaveFile(ics);
    ASSERT_EQ(view_->OnFileSaveAs(), FileCommandResult::Done);
    EXPECT_EQ(view_->CurrentScheduleEncoding, CsvEncoding::ICalendar);
    prompts_.QueueSaveFile(csv);
    ASSERT_EQ(view_->OnFileSaveAs(), FileCommandResult::Done);
    EXPECT_EQ(view_->CurrentScheduleEncoding, CsvEncoding::Cp932);
    EXPECT_TRUE(ReadFile(ics).starts_with("BEGIN:VCALENDAR"));
    EXPECT_EQ(FileSubjects(csv), std::vector<std::string>{"A"});
}

TEST_F(IcsCommands, ReloadMovesTheHorizonOnAndKeepsSentStates) {
    doc_->base.IcsHorizonWeeks = 2;  // up to Wednesday 04/16
    doc_->base.ScheduleFile = WriteWeekly("calendar.ics");
    view_->OnReloadSchedule();
    ASSERT_THAT(Starts(), ElementsAre("4/3", "4/10"));
    doc_->table.Entries[1].SentState = AtTime;

    clock_.AdvanceDays(7);  // Wednesday 2008/04/09
    view_->OnReloadSchedule();
    // 4/3 lies before today and is no longer part of the file's window; 4/10 is the same entry.
    EXPECT_THAT(Starts(), ElementsAre("4/10", "4/17"));
    EXPECT_EQ(doc_->table.Entries[0].SentState, AtTime);
    EXPECT_EQ(doc_->table.Entries[1].SentState, 0);
}

}  // namespace
}  // namespace zentrova::testing
