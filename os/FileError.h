#pragma once

#include <string>
#include <utility>
#include <variant>

// Why a file could not be used, in one small value that travels from the system call to the
// text the user reads: a failure must never look like an empty file, and "cannot open" alone
// does not tell the user what to fix.
namespace zentrova::os {

enum class FileErrorKind {
    NotFound,        // no such file, or a folder on the way is missing
    NotRegularFile,  // a folder, FIFO, device or socket stands where a file is expected
    NoPermission,    // the user may not read (or write) it
    NoSpace,         // the disk or the user's quota is full, or the file size limit reached
    IoError,         // the device reported an error
    // Only for the program's own files (os::OpenOwnFile), which are never reached through a
    // link and never another user's:
    SymbolicLink,    // a symbolic link stands at the name
    OtherUsersFile,  // the file belongs to another user
    Other,           // anything else; the errno value says what
};

struct FileError {
    FileErrorKind kind = FileErrorKind::Other;
    int error = 0;     // the errno value
    std::string path;  // native bytes

    bool operator==(const FileError&) const = default;
};

// The kind of an errno value as the file functions of os/ report it (EINVAL from
// OpenRegularFileForReading means "not a regular file").
FileErrorKind KindOfErrno(int error);
FileError FileErrorFromErrno(int error, std::string path);
// The same for an errno value of os::OpenOwnFile, which tells a link (ELOOP) and another user's
// file (EPERM) apart from the rest.
FileError OwnFileErrorFromErrno(int error, std::string path);

// The reason alone, in CP932 for the user: "アクセスが許可されていません".
std::string ReasonText(const FileError& error);
// The file and the reason, in CP932: "/path: 理由".
std::string PathAndReason(const FileError& error);
// The same in parentheses, to append to a fixed text: "(/path: 理由)".
std::string FileErrorText(const FileError& error);

// A value or the reason there is none: the result of the file functions that must be checked.
template <typename T>
class [[nodiscard]] FileResult {
public:
    FileResult(T value) : state_(std::move(value)) {}
    FileResult(FileError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(state_); }
    T& value() { return std::get<0>(state_); }
    const FileError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, FileError> state_;
};

// The result of a file operation that gives nothing back: done, or the reason it was not.
using FileStatus = FileResult<std::monostate>;
inline FileStatus FileDone() { return std::monostate{}; }

}  // namespace zentrova::os
