#include "os/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <vector>

#include "os/CrashPoint.h"
#include "os/FileDescriptor.h"
#include "os/Folder.h"
#include "os/Paths.h"
#include "os/RegularFile.h"

namespace zentrova::os {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit on a path's links
constexpr char kJournalMagic[] = "zentrova-commit-1";
constexpr char kJournalEnd[] = "end";

// Follows symbolic links at path to the file they name (which may not exist yet), so that a
// save through a link writes the user's real file instead of replacing the link.
std::string ResolveLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(PATH_MAX + 1);
        const ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return path;
        std::string next(buf.data(), static_cast<std::size_t>(n));
        path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
    }
    return path;  // a loop: the rename below replaces the last link, as a plain write would fail
}

constexpr std::size_t kSuffixLength = 6;  // as mkstemp's XXXXXX
constexpr int kCreateAttempts = 100;

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string suffix(kSuffixLength, ' ');
    for (char& c : suffix) c = kChars[pick(generator)];
    return suffix;
}

bool IsTemporaryOf(std::string_view name, std::string_view targetName) {
    const std::string_view infix(AtomicFile::kTempInfix);
    if (name.size() != targetName.size() + infix.size() + kSuffixLength ||
        name.substr(0, targetName.size()) != targetName ||
        name.substr(targetName.size(), infix.size()) != infix)
        return false;
    const std::string_view suffix = name.substr(targetName.size() + infix.size());
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Whether the name still stands for the open file: a clean-up may have removed the name between
// the two.
bool NameIsFile(const std::string& path, int fd) {
    struct stat byName {
    }, byFd{};
    return lstat(path.c_str(), &byName) == 0 && fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// A new temporary file beside target, locked. The lock is taken before anything is written and
// the name checked afterwards: a clean-up that opened the file in the instant between its
// creation and the lock has removed it, and another name is tried.
int CreateLockedTemporary(const std::string& target, mode_t mode, std::string* tempPath) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string path = target + AtomicFile::kTempInfix + RandomSuffix();
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && NameIsFile(path, fd)) {
            *tempPath = path;
            return fd;
        }
        close(fd);  // the clean-up that holds or held it removes it
    }
    errno = EEXIST;
    return -1;
}

// The temporary files a killed save of target left beside it; a running save's are kept.
void RemoveStaleTemporariesOf(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string targetName = NameOf(target);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* e = readdir(dir))
        if (IsTemporaryOf(e->d_name, targetName)) stale.emplace_back(e->d_name);
    closedir(dir);
    // One that stays (held by a running save, or gone meanwhile) is left to a later save.
    for (const std::string& name : stale) (void)RemoveStaleTemporary(folder + "/" + name);
}

// What stands at an own file's name must be a regular file of this user, or nothing; and its
// folder the user's alone. errno as OpenOwnFile sets it.
bool OwnTargetAcceptable(const std::string& path) {
    const FileDescriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return false;
    if (CheckPrivateFolder(folder.get()) != FolderRefusal::None) {
        errno = EACCES;
        return false;
    }
    struct stat st {};
    if (fstatat(folder.get(), NameOf(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (st.st_uid != geteuid()) {
        errno = EPERM;
        return false;
    }
    return true;
}

bool RenameDurably(const std::string& from, const std::string& to) {
    CrashPoint(DurableStep::Rename, to);
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Renames a committed group's temporary file over its target. A temporary file that is gone has
// been moved already: by this process before a crash, or by another process that finished the
// same commit at its start (a reader such as the CLI's list), which is just as good.
bool MoveIntoPlace(const std::string& temp, const std::string& target) {
    if (!Exists(temp)) return true;
    return RenameDurably(temp, target) || (errno == ENOENT && !Exists(temp));
}

}  // namespace

bool SyncFolder(const std::string& folder) {
    FileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    CrashPoint(DurableStep::Fsync, folder);
    const bool ok = fsync(fd.get()) == 0;
    return fd.Close() == 0 && ok;
}

bool SyncFolderOf(const std::string& path) { return SyncFolder(FolderOf(path)); }

AtomicFile::AtomicFile(std::string nativePath)
    : path_(std::move(nativePath)), ownFile_(false), mode_(0) {}

AtomicFile::AtomicFile(std::string nativePath, unsigned mode)
    : path_(std::move(nativePath)), ownFile_(true), mode_(mode) {}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open() {
    Discard();
    // The temporary file is made private and given its final mode once it is ours; a new user
    // file alone is created with 0666, so that the kernel applies the user's umask to it.
    mode_t createMode = 0600;
    std::optional<mode_t> finalMode;
    if (ownFile_) {
        if (!OwnTargetAcceptable(path_)) return Fail(errno);
        target_ = path_;
        finalMode = static_cast<mode_t>(mode_);
    } else {
        target_ = ResolveLinks(path_);
        struct stat st {};
        if (stat(target_.c_str(), &st) == 0) {
            finalMode = st.st_mode & 07777;
        } else {
            createMode = 0666;
        }
    }
    RemoveStaleTemporariesOf(target_);
    CrashPoint(DurableStep::Write, target_);
    const int fd = CreateLockedTemporary(target_, createMode, &tempPath_);
    if (fd < 0) return Fail(errno);
    file_ = (!finalMode || fchmod(fd, *finalMode) == 0) ? fdopen(fd, "wb") : nullptr;
    if (!file_) {
        const int err = errno;
        close(fd);
        Discard();
        return Fail(err);
    }
    failed_ = false;
    staged_ = false;
    error_ = 0;
    return true;
}

bool AtomicFile::Write(const char* data, std::size_t size) {
    // Not open: the failure that closed it (or EBADF when it was never opened) stands.
    if (!file_) return Fail(error_ != 0 ? error_ : EBADF);
    CrashPoint(DurableStep::Write, target_);
    if (failed_) return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        failed_ = true;
        return Fail(errno);
    }
    return true;
}

bool AtomicFile::Stage() {
    if (staged_) return true;
    if (!file_) return Fail(error_ != 0 ? error_ : EBADF);
    CrashPoint(DurableStep::Write, target_);
    errno = 0;
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    CrashPoint(DurableStep::Fsync, target_);
    ok = ok && fsync(fileno(file_)) == 0;
    // The file stays open, and so locked, until it is renamed or discarded: a staged file waits
    // for its commit, and no clean-up may take it for a dead save's.
    if (!ok) {
        const int err = failed_ ? error_ : errno;
        Discard();
        return Fail(err);
    }
    staged_ = true;
    return true;
}

bool AtomicFile::Commit() {
    if (!Stage()) return false;
    if (!RenameDurably(tempPath_, target_)) {
        const int err = errno;
        Discard();
        return Fail(err);
    }
    CloseStaged();
    tempPath_.clear();
    // The new content is in place; a failed folder sync only weakens it against a power cut.
    (void)SyncFolderOf(target_);
    return true;
}

void AtomicFile::CloseStaged() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    staged_ = false;
}

bool AtomicFile::Fail(int error) {
    error_ = error != 0 ? error : EIO;
    return false;
}

FileError AtomicFile::Error() const {
    return ownFile_ ? OwnFileErrorFromErrno(error_, path_) : FileErrorFromErrno(error_, path_);
}

void AtomicFile::Discard() {
    // Removed while still locked, so that no clean-up sees it unlocked under its name.
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    CloseStaged();
}

bool RemoveStaleTemporary(const std::string& nativePath) {
    const FileDescriptor fd(
        open(nativePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
    // A save that runs holds its lock until its file is renamed or removed.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !NameIsFile(nativePath, fd.get())) return false;
    CrashPoint(DurableStep::Unlink, nativePath);
    return unlink(nativePath.c_str()) == 0;
}

FileStatus CommitTogether(const std::string& journalPath,
                          std::initializer_list<AtomicFile*> files) {
    std::string journal = std::string(kJournalMagic) + '\0';
    std::set<std::string> folders{FolderOf(journalPath)};
    for (AtomicFile* f : files) {
        if (!f->Stage()) return f->Error();
        journal += f->tempPath_ + '\0' + f->target_ + '\0';
        folders.insert(FolderOf(f->target_));
    }
    journal += std::string(kJournalEnd) + '\0';
    // The temporary files' names must be on disk before the journal that names them; a sync
    // that fails leaves only a power cut's risk, which no other step here could lower.
    for (const std::string& folder : folders) (void)SyncFolder(folder);

    AtomicFile record(journalPath, 0600);
    if (!record.Open() || !record.Write(journal) || !record.Commit()) return record.Error();

    // Committed: from here on the temporary files belong to the journal, whatever happens.
    std::optional<FileError> renameError;
    for (AtomicFile* f : files) {
        if (!renameError && !MoveIntoPlace(f->tempPath_, f->target_))
            renameError = FileErrorFromErrno(errno, f->path_);
        f->tempPath_.clear();
        f->CloseStaged();
    }
    if (renameError) return *renameError;  // FinishCommit retries the renames that are left
    // The renames are done; a failed sync only weakens them against a power cut.
    for (const std::string& folder : folders) (void)SyncFolder(folder);
    CrashPoint(DurableStep::Unlink, journalPath);
    unlink(journalPath.c_str());
    return FileDone();
}

FileResult<CommitRecovery> FinishCommit(const std::string& journalPath) {
    // The record names files to rename: one that is a link or another user's is not ours.
    const FileResult<std::string> record = ReadOwnFile(journalPath);
    if (!record) {
        if (record.error().kind == FileErrorKind::NotFound) return CommitRecovery::Nothing;
        return record.error();
    }
    std::vector<std::string> fields(1);
    for (char c : record.value()) {
        if (c == '\0') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    fields.pop_back();  // what follows the last NUL

    // The journal is written atomically after the files it names, so one that is not whole
    // never reached its commit point: the old files stand, and the temporary files go with the
    // start-up clean-up.
    const bool wellFormed = fields.size() >= 2 && fields.size() % 2 == 0 &&
                            fields.front() == kJournalMagic && fields.back() == kJournalEnd;
    if (!wellFormed) {
        unlink(journalPath.c_str());
        return CommitRecovery::Nothing;
    }
    std::set<std::string> folders{FolderOf(journalPath)};
    for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
        const std::string& temp = fields[i];
        const std::string& target = fields[i + 1];
        folders.insert(FolderOf(target));
        if (!MoveIntoPlace(temp, target)) return FileErrorFromErrno(errno, target);
    }
    // The renames are done; a failed sync only weakens them against a power cut.
    for (const std::string& folder : folders) (void)SyncFolder(folder);
    CrashPoint(DurableStep::Unlink, journalPath);
    unlink(journalPath.c_str());
    return CommitRecovery::RolledForward;
}

}  // namespace zentrova::os
