// The calendar sources kept current by the running engine: every BaseSet/SourcePollMinutes on
// the tick, at the daily job and at a reload notice, under the fake clock and timers.
#include "engine/EngineFixture.h"
#include "schedule/Calendar.h"

namespace zentrova::testing {
namespace {

class SourcePollTest : public EngineFixture {
protected:
    void OpenWithSources(int pollMinutes) {
        profile_.SetInt(kSectionBase, "SourcePollMinutes", pollMinutes);
        Open();
        view_->Engine().SetSourceSync(
            [this] { syncs_.push_back(schedule::FormatDateTime(clock_.Now())); });
    }
    std::vector<std::string> syncs_;
};

TEST_F(SourcePollTest, SyncsAtTheFirstTickThenEveryPeriod) {
    OpenWithSources(15);
    Start();
    ASSERT_TRUE(Tick());
    for (int minutes : {5, 9, 1, 14, 1}) {
        clock_.AdvanceMinutes(minutes);
        ASSERT_TRUE(Tick());
    }
    EXPECT_EQ(syncs_, (std::vector<std::string>{"2008/04/02 09:00", "2008/04/02 09:15",
                                                "2008/04/02 09:30"}));
}

TEST_F(SourcePollTest, AReloadNoticeAndTheDailyJobSyncAndStartThePeriodAfresh) {
    profile_.SetInt(kSectionNotice, "DayScheduleTime", 10 * 60);
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/02 10:00");  // done today
    clock_.Set(2008, 4, 2, 11, 0);
    OpenWithSources(24 * 60);
    Start();
    ASSERT_TRUE(Tick());
    clock_.AdvanceMinutes(20);
    view_->OnScheduleChangedNotice(0);
    ASSERT_TRUE(loop_.RunOnePosted());
    // The next morning's daily job, before the period is over; its later steps do not sync.
    clock_.Set(2008, 4, 3, 10, 0);
    ASSERT_TRUE(Tick());
    ASSERT_EQ(view_->Engine().DailyJobState(), 1);
    clock_.AdvanceSeconds(10);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(syncs_, (std::vector<std::string>{"2008/04/02 11:00", "2008/04/02 11:20",
                                                "2008/04/03 10:00"}));
}

TEST_F(SourcePollTest, TheDailyJobDueWithThePollSyncsOnce) {
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
    OpenWithSources(15);
    Start();
    ASSERT_TRUE(Tick());
    ASSERT_EQ(view_->Engine().DailyJobState(), 1);
    EXPECT_EQ(syncs_, (std::vector<std::string>{"2008/04/02 09:00"}));
}

TEST_F(SourcePollTest, NothingRunsWhileNotificationIsStoppedOrWithoutSources) {
    OpenWithSources(15);
    EXPECT_FALSE(Tick()) << "the tick runs only while notification runs";
    EXPECT_TRUE(syncs_.empty());
    view_->Engine().SetSourceSync({});
    Start();
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(syncs_.empty());
}

}  // namespace
}  // namespace zentrova::testing
