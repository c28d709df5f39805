#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/Settings.h"
#include "support/FileStatusAssert.h"
#include "support/ScheduleFiles.h"
#include "support/ViewTest.h"
#include "text/Encoding.h"
#include "text/Format.h"

namespace zentrova::testing {

// One mail as the sender wrote its script (texts UTF-8).
struct SentMail {
    std::string to, cc, bcc, subject, body;
};

// A document and controller over a private work folder, a memory profile, a fake clock
// (Wednesday 2008/04/02 09:00, the daily job already done today), a fake loop and a fake mail
// host. The mail host keeps a copy of every script it is given and behaves as the test says:
// "ok" (ends at once, silent), "fail" (prints an error and exits 1), "exitN" (prints a reply
// line and exits N, a sysexits code of the real mail host), "hang" (runs until the test
// releases it), "slow" (ends silently after 0.3 s, well after a look at it) or "real" (hands the
// script to the program in ZENTROVA_REAL_MAILHOST).
class EngineFixture : public ViewTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        work_ = dir_ + "/work";
        host_ = dir_ + "/host";
        std::filesystem::create_directories(work_);
        std::filesystem::create_directories(host_);
        WriteMailHost();
        SetHostMode("ok");
        setenv("ZENTROVA_MAILHOST", (host_ + "/mailhost.sh").c_str(), 1);
        // The profile sends through the local sendmail, which must exist for notification to
        // send; the fake mail host never calls it.
        setenv("SENDMAIL", "/bin/true", 1);

        SetUpProfile(true);
    }

    // A fresh profile: the work folder, no past-data purge, a sender and a recipient; with
    // control times, the daily job has run today and the week digest last Friday.
    void SetUpProfile(bool withControlTimes) {
        profile_ = MemoryProfile();
        profile_.SetText(kSectionBase, "TempDir", work_);
        profile_.SetInt(kSectionBase, "PastDataCancel", 0);
        profile_.SetInt(kSectionBase, "TempFileDelete", 0);
        profile_.SetText(kSectionMail, "Name", "");
        profile_.SetText(kSectionMail, "FromAddress", "me@example.com");
        profile_.SetInt(kSectionMail, "UseSmtpServer", 0);
        profile_.SetText(kSectionNotice, "ToAddress", "to@example.com");
        profile_.SetText(kSectionNotice, "SubjectHed", "");
        profile_.SetInt(kSectionNotice, "SubAddSchedule", 0);
        if (!withControlTimes) return;
        profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/02 09:00");
        profile_.SetText(kSectionControl, "WeekScheduleSend", "2008/03/28 09:00");
    }

    void TearDown() override {
        Close();
        // A mail host still waiting for its release ends now (and is reaped by the next test's
        // sender); its folder must stay until it has seen the release.
        std::ofstream(host_ + "/release").flush();
        for (int i = 1; i <= HostRuns(); ++i) WaitFor([&] { return HostDone(i); });
    }

    // A schedule row (UTF-8): date, start, subject, the entry's own methods as a bit set
    // (RowFields), options, To, lead days and hours.
    static std::string Row(const std::string& date, const std::string& start,
                           const std::string& subject, int methods = 1, int options = 0,
                           const std::string& to = "", int daysBefore = 0, int hoursBefore = 0) {
        RowFields fields;
        fields.methods = methods;
        fields.daysBefore = daysBefore;
        fields.hoursBefore = hoursBefore;
        fields.options = options;
        fields.to = to;
        return testing::Row(date, start, subject, fields);
    }

    // Replaces the table with these rows, as the new-file command would.
    void Load(const std::vector<std::string>& rows) {
        const std::string path = WriteScheduleFile(folder_ / "schedule.csv", rows);
        ASSERT_TRUE(doc_->table.ReadScheduleCsv(ScheduleTable::Replace, path, 0).ReadToEnd());
        ASSERT_TRUE(Done(doc_->table.SaveWorkingCopy(work_)));
    }

    void Start() {
        prompts_.QueueOkCancel(true);
        view_->Engine().OnStartStop();
        ASSERT_EQ(doc_->notifyRunning, 1);
    }
    bool Tick() { return loop_.Fire(TimerId::Tick); }

    // Lets the mail in flight end: waits (really) until the mail host has finished, then polls
    // the way the mail wait timer does until the wait is over; a mail the end of the wait starts
    // (the next due retry) is waited for in turn.
    void FinishMail() {
        for (int polls = 0; view_->Engine().MailInFlight() && polls < 60; ++polls) {
            const int n = MailsStarted();
            WaitFor([&] { return HostDone(n); });
            loop_.Fire(TimerId::MailWait);
        }
    }
    // Ticks, finishing every mail started, until `count` ticks have passed.
    void TickAndDeliver(int count) {
        for (int i = 0; i < count; ++i) {
            Tick();
            if (view_->Engine().MailInFlight()) FinishMail();
        }
    }

    // Mails the engine started: each start arms the mail wait timer at one second.
    int MailsStarted() const {
        int n = 0;
        for (const auto& call : loop_.Calls())
            n += call.id == TimerId::MailWait && call.periodMs == 1000;
        return n;
    }
    bool HostDone(int run) const {
        return std::filesystem::exists(host_ + "/done-" + std::to_string(run));
    }

    void SetHostMode(const std::string& mode) { std::ofstream(host_ + "/mode") << mode; }
    int HostRuns() const {
        std::ifstream in(host_ + "/count");
        int n = 0;
        in >> n;
        return n;
    }
    pid_t HostPid(int run) const {
        std::ifstream in(host_ + "/pid-" + std::to_string(run));
        pid_t pid = -1;
        in >> pid;
        return pid;
    }

    // The mails the host was given, in order.
    std::vector<SentMail> Mails() const {
        std::vector<SentMail> out;
        for (int i = 1; i <= HostRuns(); ++i)
            out.push_back(ParseScript(host_ + "/mail-" + std::to_string(i) + ".vbs"));
        return out;
    }
    std::vector<std::string> MailSubjects() const {
        std::vector<std::string> out;
        for (const SentMail& m : Mails()) out.push_back(m.subject);
        return out;
    }

    int CountLog(const std::string& message) const {
        int n = 0;
        for (const std::string& m : LogMessages()) n += m == message;
        return n;
    }
    std::string ControlValue(const char* name) {
        return profile_.GetText(kSectionControl, name, "(none)");
    }

    template <typename Pred>
    static void WaitFor(Pred done) {
        // Waits for a real process, never for the engine's own timing (timers are faked).
        for (int i = 0; i < 2000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(done()) << "the mail host did not finish";
    }

    std::string host_;

private:
    void WriteMailHost() {
        const std::string path = host_ + "/mailhost.sh";
        std::ofstream(path)
            << "#!/bin/sh\n"
               "d='"
            << host_
            << "'\n"
               "n=$(cat \"$d/count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$d/count\"\n"
               "cp \"$1\" \"$d/mail-$n.vbs\"\n"
               "echo $$ > \"$d/pid-$n\"\n"
               "rc=0\n"
               "m=$(cat \"$d/mode\")\n"
               "case $m in\n"
               "  fail) echo 'SMTP 550 mailbox unavailable'; echo 'second line'; rc=1;;\n"
               "  exit*) echo \"SMTP reply for exit ${m#exit}\"; rc=${m#exit};;\n"
               "  hang) while [ ! -e \"$d/release\" ]; do sleep 0.05; done;;\n"
               "  slow) sleep 0.3;;\n"
               "  real) \"$ZENTROVA_REAL_MAILHOST\" \"$1\"; rc=$?;;\n"
               "esac\n"
               "touch \"$d/done-$n\"\n"
               "exit $rc\n";
        chmod(path.c_str(), 0700);
    }

    // Reads the To, Cc, Bcc, Subject and TextBody lines of a mail script (CP932) back.
    static SentMail ParseScript(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        SentMail m;
        std::string line;
        auto value = [](const std::string& l, const std::string& prefix, std::string& out) {
            if (l.rfind(prefix, 0) != 0) return;
            std::string v = l.substr(prefix.size());
            while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"' &&
                prefix != "sMail.TextBody = ")
                v = v.substr(1, v.size() - 2);
            out = text::Cp932ToUtf8(v);
        };
        while (std::getline(in, line)) {
            value(line, "sMail.To = ", m.to);
            value(line, "sMail.Cc = ", m.cc);
            value(line, "sMail.Bcc = ", m.bcc);
            value(line, "sMail.Subject = ", m.subject);
            value(line, "sMail.TextBody = ", m.body);
        }
        return m;
    }
};

}  // namespace zentrova::testing
