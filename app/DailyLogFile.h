#pragma once

#include <string>
#include <string_view>

#include "os/FileError.h"
#include "ports/Clock.h"

namespace zentrova {

// The operation log as it is kept on disk: one file a day in the work folder
// ("zentrova-YYYYMMDD.log"), CP932 with CR LF, the same lines the pane shows, so that an error
// that has scrolled out of the window can still be read. Files older than the days to keep are
// removed; files of other names are never touched.
class DailyLogFile {
public:
    static constexpr int kDefaultKeepDays = 30;

    explicit DailyLogFile(const Clock& clock) : clock_(clock) {}

    // Where the files go (a native path) and how many days, today included, are kept (at least 1).
    void SetFolder(std::string folder, int keepDays);
    bool Enabled() const { return !folder_.empty(); }

    // Appends one line (CP932, without a line end) to today's file, one of the program's own
    // files (os::OpenOwnFile: a symbolic link or another user's file there is refused, not
    // followed); or why not (the folder's path when no file path fits, an empty path when no
    // folder is set).
    [[nodiscard]] os::FileStatus Append(std::string_view line);
    // Removes the daily files older than the days to keep; returns how many went.
    int Prune() const;

    // Today's file (a native path); empty when the path would be too long or no folder is set.
    std::string TodayPath() const;
    const std::string& Folder() const { return folder_; }

    // The file name for a date, and the date (as yyyymmdd) a file name stands for, 0 for others.
    static std::string FileName(int year, int month, int day);
    static int DateOfFileName(std::string_view name);

private:
    const Clock& clock_;
    std::string folder_;
    int keepDays_ = kDefaultKeepDays;
};

}  // namespace zentrova
