/*
 * Turns errno values into FileError values, and those into CP932 text for the user. KindOfErrno
 * sorts an errno into a kind. OwnFileErrorFromErrno first claims ELOOP and EPERM for the program's
 * own files and passes every other value on to it. ReasonText, PathAndReason and FileErrorText
 * each build on the one before.
 */
#include "os/FileError.h"

#include <cerrno>

#include "os/Paths.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova::os {

FileErrorKind KindOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileErrorKind::NotFound;
        case EINVAL:  // OpenRegularFileForReading: not a regular file
        case EISDIR:
        case ENXIO:  // open() of a socket, or of a FIFO for writing without a reader
        case ELOOP:  // a symbolic link where none may be followed
            return FileErrorKind::NotRegularFile;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileErrorKind::NoPermission;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileErrorKind::NoSpace;
        case EIO:
            return FileErrorKind::IoError;
        default:
            return FileErrorKind::Other;
    }
}

FileError FileErrorFromErrno(int error, std::string path) {
    return FileError{KindOfErrno(error), error, std::move(path)};
}

FileError OwnFileErrorFromErrno(int error, std::string path) {
    // Without this switch, ELOOP and EPERM would become NotRegularFile and NoPermission through
    // KindOfErrno.
    switch (error) {
        case ELOOP:
            return FileError{FileErrorKind::SymbolicLink, error, std::move(path)};
        case EPERM:
            return FileError{FileErrorKind::OtherUsersFile, error, std::move(path)};
        default:
            return FileErrorFromErrno(error, std::move(path));
    }
}

std::string ReasonText(const FileError& error) {
    // Other falls out of the switch to a text that carries the errno number. An unlisted errno
    // such as EBUSY maps to Other in KindOfErrno and ends up here.
    switch (error.kind) {
        case FileErrorKind::NotFound:
            return "ファイルが見つかりません"_sj;
        case FileErrorKind::NotRegularFile:
            return "通常のファイルではありません"_sj;
        case FileErrorKind::NoPermission:
            return "アクセスが許可されていません"_sj;
        case FileErrorKind::NoSpace:
            return "ディスクの空きが足りません"_sj;
        case FileErrorKind::IoError:
            return "入出力エラーが発生しました"_sj;
        case FileErrorKind::SymbolicLink:
            return "シンボリックリンクです"_sj;
        case FileErrorKind::OtherUsersFile:
            return "他のユーザーのファイルです"_sj;
        case FileErrorKind::Other:
            break;
    }
    return text::Format("エラーが発生しました（エラー番号 %d）"_sjf, error.error);
}

std::string PathAndReason(const FileError& error) {
    // The path goes through PathForDisplay, so a character CP932 cannot hold shows as '?' instead
    // of failing the message.
    return PathForDisplay(error.path) + ": " + ReasonText(error);
}

std::string FileErrorText(const FileError& error) { return "(" + PathAndReason(error) + ")"; }

}  // namespace zentrova::os
