// The engine with the real mail host against a real SMTP server on loopback: a simulated day of
// notifications and digests across a restart, and the hourly limit.
#include <map>

#include "engine/EngineFixture.h"
#include "support/SmtpTestServer.h"
#include "text/Literal.h"

namespace zentrova::testing {
namespace {

using Log = std::vector<std::string>;

class EndToEndTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        std::string why;
        ASSERT_TRUE(server_.Start({}, &why)) << why;
        setenv("ZENTROVA_REAL_MAILHOST", ZENTROVA_MAILHOST_PATH, 1);
        SetHostMode("real");
        profile_.SetText(kSectionMail, "Name", "予定通知"_sj);
        profile_.SetInt(kSectionMail, "UseSmtpServer", 1);
        profile_.SetText(kSectionMail, "SmtpServer", "127.0.0.1");
        profile_.SetInt(kSectionMail, "SmtpServerPort", server_.Port());
        profile_.SetText(kSectionNotice, "SubjectHed", "[予定]"_sj);
        profile_.SetInt(kSectionNotice, "SubAddSchedule", 1);
    }

    // Runs the ten-second tick from the clock's time to `hour`:`minute` of the same day,
    // delivering every mail; calls atRestart() once when the clock reaches restartHour:00.
    void RunUntil(int hour, int minute, int restartHour = -1) {
        while (clock_.Now().hour * 60 + clock_.Now().minute < hour * 60 + minute) {
            if (clock_.Now().hour == restartHour && clock_.Now().minute == 0 &&
                clock_.Now().second == 0) {
                Restart();
                Start();
                ++restarts_;
            }
            Tick();
            if (view_->Engine().MailInFlight()) FinishMail();
            clock_.AdvanceSeconds(10);
        }
    }

    std::vector<std::string> Received(const char* field) const {
        std::vector<std::string> out;
        for (const ReceivedMessage& m : server_.Messages()) out.push_back(m.at(field));
        return out;
    }

    SmtpTestServer server_;
    int restarts_ = 0;
};

TEST_F(EndToEndTest, SimulatedDaySendsEachMailOnceAcrossARestart) {
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
    profile_.SetInt(kSectionNotice, "WeekScheduleSendDay", 3);  // Wednesday: today
    profile_.SetInt(kSectionNotice, "SendNextWeekSchedule", 1);
    profile_.SetText(kSectionNotice, "AddMailToAddress", "week@example.com");
    profile_.SetInt(kSectionNotice, "SendNowDaySchedule", 1);
    profile_.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
    clock_.Set(2008, 4, 2, 7, 0);
    Open();
    Load({
        Row("2008/04/02", "10:00", "会議A"),  // at its time
        Row("2008/04/02", "15:30", "打合せB", 16, 1, "b@example.com", 0,
            2),                                     // 2 h before, own address
        Row("2008/04/03", "08:00", "出張C", 4),     // the day before, at 09:00
        Row("2008/04/09", "10:00", "来週D"),        // next week
        Row("2008/04/02", "18:00", "除外E", 1, 2),  // excluded
    });
    Start();
    RunUntil(23, 59, 12);

    EXPECT_EQ(Received("subject"),
              (Log{"[予定] 次週の予定(2008/04/06-2008/04/12)", "[予定] 今日の予定(2008/04/02)",
                   "[予定] 04/03 08:00-xx:xx 出張C", "[予定] 04/02 10:00-xx:xx 会議A",
                   "[予定] 04/02 15:30-xx:xx 打合せB"}));
    EXPECT_EQ(Received("envelope_rcpt"),
              (Log{"week@example.com", "day@example.com", "to@example.com", "to@example.com",
                   "b@example.com"}));
    EXPECT_EQ(Received("from_name"), Log(5, "予定通知"));
    const std::vector<std::string> bodies = Received("body");
    ASSERT_EQ(bodies.size(), 5u);
    EXPECT_EQ(bodies[0], "04/09(水) 10:00-xx:xx 来週D\r\n");
    EXPECT_EQ(bodies[1], "04/02(水) 10:00-xx:xx 会議A\r\n04/02(水) 15:30-xx:xx 打合せB\r\n");
    EXPECT_EQ(bodies[3], "body of 会議A\r\n");
    EXPECT_EQ(restarts_, 1);
    // The restarted program read every entry's progress back from the working copy.
    std::map<std::string, uint16_t> sent;
    for (int32_t i = 0; i < doc_->table.Count; ++i)
        sent[text::Cp932ToUtf8(doc_->table.Entries[i].Subject)] = doc_->table.Entries[i].SentState;
    EXPECT_EQ(sent, (std::map<std::string, uint16_t>{
                        {"会議A", 1}, {"打合せB", 16}, {"出張C", 4}, {"来週D", 0}, {"除外E", 0}}));
    EXPECT_EQ(LogMessages().back(), "[指定時間前] 04/02 15:30 打合せB");
    for (const std::string& m : LogMessages()) EXPECT_EQ(m.find("エラー"), std::string::npos) << m;
}

// A tab in an entry travels as a tab: in its notification's subject and body, and in the day's
// digest that lists it (one such entry once refused the whole digest).
TEST_F(EndToEndTest, TabsInAnEntryArriveIntactInItsMailAndTheDigest) {
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
    profile_.SetInt(kSectionNotice, "SendNowDaySchedule", 1);
    profile_.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
    clock_.Set(2008, 4, 2, 8, 0);
    Open();
    Load({Row("2008/04/02", "10:00", "会議\tA"), Row("2008/04/02", "11:00", "B")});
    Start();
    RunUntil(10, 1);

    EXPECT_EQ(Received("subject"),
              (Log{"[予定] 今日の予定(2008/04/02)", "[予定] 04/02 10:00-xx:xx 会議\tA"}));
    const std::vector<std::string> bodies = Received("body");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], "04/02(水) 10:00-xx:xx 会議\tA\r\n04/02(水) 11:00-xx:xx B\r\n");
    EXPECT_EQ(bodies[1], "body of 会議\tA\r\n");
    for (const std::string& m : LogMessages()) EXPECT_EQ(m.find("エラー"), std::string::npos) << m;
}

TEST_F(EndToEndTest, SevenDueInOneHourGiveSixMailsAndOneOverLimitLine) {
    clock_.Set(2008, 4, 2, 10, 0);
    Open();
    std::vector<std::string> rows;
    for (int i = 1; i <= 7; ++i)
        rows.push_back(Row("2008/04/02", "10:00", "n" + std::to_string(i)));
    Load(rows);
    Start();
    RunUntil(11, 30);
    EXPECT_EQ(server_.Messages().size(), 6u);
    int over = 0;
    for (const std::string& m : LogMessages())
        over += m.rfind("送信回数オーバー 04/02 10:00 n", 0) == 0;
    EXPECT_EQ(over, 1);
}

}  // namespace
}  // namespace zentrova::testing
