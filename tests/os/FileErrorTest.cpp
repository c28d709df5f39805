/*
 * Checks how file failures reach the user: each errno value maps to an error kind and a reason
 * text, and whole-file reads report a typed error instead of an empty string. ReasonText and
 * FileErrorText return CP932 bytes, and FileErrorText puts the path and the reason together in
 * parentheses. An injected read fault shows that a late disk error is not taken as the end of the
 * file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "os/FileError.h"
#include "os/FileRead.h"
#include "os/RegularFile.h"
#include "support/TempFolder.h"
#include "text/Encoding.h"

namespace zentrova::testing {
namespace {

// What the user reads for each way a file can fail, from the errno value up.
TEST(FileError, EachErrnoGivesItsKindAndItsReason) {
    // Several errno values share one kind, for example ENOENT and ENOTDIR both give NotFound,
    // while a value with no kind of its own, like EMFILE, falls to Other and its reason carries
    // the errno number.
    const struct {
        int error;
        os::FileErrorKind kind;
        const char* reason;  // UTF-8
    } cases[] = {
        {ENOENT, os::FileErrorKind::NotFound, "ファイルが見つかりません"},
        {ENOTDIR, os::FileErrorKind::NotFound, "ファイルが見つかりません"},
        {EINVAL, os::FileErrorKind::NotRegularFile, "通常のファイルではありません"},
        {EISDIR, os::FileErrorKind::NotRegularFile, "通常のファイルではありません"},
        {ENXIO, os::FileErrorKind::NotRegularFile, "通常のファイルではありません"},
        {EACCES, os::FileErrorKind::NoPermission, "アクセスが許可されていません"},
        {EPERM, os::FileErrorKind::NoPermission, "アクセスが許可されていません"},
        {ENOSPC, os::FileErrorKind::NoSpace, "ディスクの空きが足りません"},
        {EFBIG, os::FileErrorKind::NoSpace, "ディスクの空きが足りません"},
        {EIO, os::FileErrorKind::IoError, "入出力エラーが発生しました"},
        {EMFILE, os::FileErrorKind::Other, "エラーが発生しました（エラー番号 24）"},
    };
    for (const auto& c : cases) {
        const os::FileError error = os::FileErrorFromErrno(c.error, "/data/予定.csv");
        EXPECT_EQ(error.kind, c.kind) << c.error;
        // The reason texts come back in CP932, so each is converted to UTF-8 before it is compared
        // with the table's literals.
        EXPECT_EQ(text::Cp932ToUtf8(os::ReasonText(error)), c.reason) << c.error;
        EXPECT_EQ(text::Cp932ToUtf8(os::FileErrorText(error)),
                  std::string("(/data/予定.csv: ") + c.reason + ")")
            << c.error;
    }
}

// A file that cannot be read is never an empty text: each way it fails says why.
TEST(FileError, ReadFileContentsTellsAFailureFromAnEmptyFile) {
    TempFolder dir;
    dir.Write("empty", "");
    dir.Write("data", std::string(10000, 'x'));
    std::filesystem::create_directory(dir / "folder");
    // The FIFO is a non-regular file that does exist, so it must be refused as NotRegularFile
    // rather than read.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    // An empty file must succeed with an empty string, so an empty value alone never signals a
    // failure.
    const os::FileResult<std::string> empty = os::ReadFileContents(dir / "empty");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), "");
    const os::FileResult<std::string> data = os::ReadFileContents(dir / "data");
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(data.value().size(), 10000u);

    const struct {
        const char* name;
        os::FileErrorKind kind;
    } cases[] = {
        {"missing", os::FileErrorKind::NotFound},
        {"folder", os::FileErrorKind::NotRegularFile},
        {"fifo", os::FileErrorKind::NotRegularFile},
    };
    for (const auto& c : cases) {
        const os::FileResult<std::string> r = os::ReadFileContents(dir / c.name);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().kind, c.kind) << c.name;
        // The error carries the path that was asked for, so the message can name the file.
        EXPECT_EQ(r.error().path, dir / c.name);
    }

    // A disk error after the first bytes is not the end of the file.
    os::ScopedReadFault fault(100, EIO);
    // While the fault is active, the 10000-byte file fails with IoError and EIO instead of
    // returning the bytes read before the fault.
    const os::FileResult<std::string> cut = os::ReadFileContents(dir / "data");
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), (os::FileError{os::FileErrorKind::IoError, EIO, dir / "data"}));
}

}  // namespace
}  // namespace zentrova::testing
