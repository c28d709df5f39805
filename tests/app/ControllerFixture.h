#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ZentrovaDoc.h"
#include "app/ZentrovaView.h"
#include "ports/Profile.h"
#include "settings/Settings.h"
#include "support/FakeClock.h"
#include "support/FakeEventLoop.h"
#include "support/ScheduleFiles.h"
#include "support/ScriptedPrompts.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// A document and controller over a private work folder, a memory profile, a fake clock
// (2008/04/02 09:00), a fake loop and scripted prompts. Schedule files are written in CP932
// with CR LF from UTF-8 rows.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zentrova-app-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        profile_.SetText(kSectionBase, "TempDir", dir_);
        profile_.SetInt(kSectionBase, "PastDataCancel", 0);
        Open();
    }
    void TearDown() override {
        Close();
        std::filesystem::remove_all(dir_);
    }

    // Starts the document and the controller as the program does (settings, working copy).
    void Open() {
        doc_ = std::make_unique<CZentrovaDoc>(clock_, profile_, dir_);
        view_ = std::make_unique<CZentrovaView>(*doc_, loop_, prompts_);
    }
    // Ends them as the program does at exit (the document writes the working copy).
    void Close() {
        view_.reset();
        doc_.reset();
    }

    // A data row: date, start, end, subject; methods AtTime; sent state from the working copy.
    static std::string Row(const std::string& date, const std::string& start,
                           const std::string& subject, const std::string& end = "10:00") {
        return date + "," + start + "," + end + "," + subject + ",body,1,0,0,0,0,0,0,,,0,,,,";
    }

    // Writes a schedule file (rows in UTF-8) into the work folder; returns its path.
    std::string WriteCsv(const std::string& name, const std::vector<std::string>& rows) {
        return WriteScheduleFile(dir_ + "/" + name, rows);
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const {
        return std::filesystem::exists(dir_ + "/" + name);
    }
    std::string BackupPath() const { return dir_ + "/ScheduleBackupData.csv"; }

    // Subjects of a table in table order (UTF-8).
    static std::vector<std::string> Subjects(const ScheduleTable& table) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < table.Count; ++i) {
            out.push_back(text::Cp932ToUtf8(table.Entries[i].Subject));
        }
        return out;
    }
    std::vector<std::string> Subjects() const { return Subjects(doc_->table); }

    // Subjects of a schedule file as the reader takes them.
    std::vector<std::string> FileSubjects(const std::string& path) const {
        ScheduleTable t(clock_);
        t.ReadScheduleCsv(ScheduleTable::Replace, path, 0);
        return Subjects(t);
    }
    // Subjects of the working copy in the work folder.
    std::vector<std::string> WorkingCopySubjects() const {
        ScheduleTable t(clock_);
        t.LoadWorkingCopy(dir_);
        return Subjects(t);
    }

    // The log's messages without their time stamps (UTF-8), oldest first.
    std::vector<std::string> LogMessages() const {
        std::vector<std::string> out;
        const std::string all = view_->Log().NewestLines(OperationLog::kSlots);
        std::size_t pos = 0;
        while (pos < all.size()) {
            std::size_t end = all.find("\r\n", pos);
            if (end == std::string::npos) end = all.size();
            const std::string line = all.substr(pos, end - pos);
            out.push_back(text::Cp932ToUtf8(line.substr(OperationLog::kStampBytes)));
            pos = end + 2;
        }
        return out;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const std::string& m : prompts_.Messages()) out.push_back(text::Cp932ToUtf8(m));
        return out;
    }

    FakeClock clock_;
    MemoryProfile profile_;
    FakeEventLoop loop_;
    ScriptedPrompts prompts_;
    std::string dir_;
    std::unique_ptr<CZentrovaDoc> doc_;
    std::unique_ptr<CZentrovaView> view_;
};

}  // namespace zentrova::testing
