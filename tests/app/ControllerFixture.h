#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"
#include "support/ScheduleFiles.h"
#include "support/ViewTest.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// A document and controller over a private work folder, a memory profile, a fake clock
// (2008/04/02 09:00), a fake loop and scripted prompts. Schedule files are written in CP932
// with CR LF from UTF-8 rows.
class ControllerFixture : public ViewTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        profile_.SetText(kSectionBase, "TempDir", dir_);
        profile_.SetInt(kSectionBase, "PastDataCancel", 0);
        Open();
    }
    void TearDown() override { Close(); }

    // A data row with an end time (10:00 unless given) and the entry's own method AtTime.
    static std::string Row(const std::string& date, const std::string& start,
                           const std::string& subject, const std::string& end = "10:00") {
        RowFields fields;
        fields.end = end;
        return testing::Row(date, start, subject, fields);
    }
    // Writes a schedule file (rows in UTF-8) into the work folder; returns its path.
    std::string WriteCsv(const std::string& name, const std::vector<std::string>& rows) {
        return WriteScheduleFile(folder_ / name, rows);
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const { return folder_.Exists(name); }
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
        // A file that cannot be read has no subjects: an empty list tells it.
        (void)t.ReadScheduleCsv(ScheduleTable::Replace, path, 0);
        return Subjects(t);
    }
    // Subjects of the working copy in the work folder.
    std::vector<std::string> WorkingCopySubjects() const {
        ScheduleTable t(clock_);
        EXPECT_TRUE(t.LoadWorkingCopy(dir_)) << "the working copy cannot be read";
        return Subjects(t);
    }
};

}  // namespace zentrova::testing
