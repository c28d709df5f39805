#include "os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <vector>

#include "os/CrashPoint.h"
#include "os/Paths.h"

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
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    CrashPoint(DurableStep::Fsync, folder);
    const bool ok = fsync(fd) == 0;
    return (close(fd) == 0) && ok;
}

bool SyncFolderOf(const std::string& path) { return SyncFolder(FolderOf(path)); }

AtomicFile::AtomicFile(std::string nativePath, unsigned mode)
    : path_(std::move(nativePath)), mode_(mode) {}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open() {
    Discard();
    target_ = ResolveLinks(path_);
    std::string pattern = target_ + kTempInfix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    CrashPoint(DurableStep::Write, target_);
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return false;
    tempPath_ = buf.data();
    // An existing target keeps its permissions; a new one gets the requested mode.
    struct stat st {};
    mode_t mode =
        (stat(target_.c_str(), &st) == 0) ? (st.st_mode & 07777) : static_cast<mode_t>(mode_);
    file_ = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file_) {
        close(fd);
        Discard();
        return false;
    }
    failed_ = false;
    staged_ = false;
    return true;
}

bool AtomicFile::Write(const char* data, std::size_t size) {
    if (!file_) return false;
    CrashPoint(DurableStep::Write, target_);
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    return !failed_;
}

bool AtomicFile::Stage() {
    if (staged_) return true;
    if (!file_) return false;
    CrashPoint(DurableStep::Write, target_);
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    CrashPoint(DurableStep::Fsync, target_);
    ok = ok && fsync(fileno(file_)) == 0;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (!ok) {
        Discard();
        return false;
    }
    staged_ = true;
    return true;
}

bool AtomicFile::Commit() {
    if (!Stage()) return false;
    if (!RenameDurably(tempPath_, target_)) {
        Discard();
        return false;
    }
    tempPath_.clear();
    staged_ = false;
    // The new content is in place; a failed folder sync only weakens it against a power cut.
    SyncFolderOf(target_);
    return true;
}

void AtomicFile::Discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    staged_ = false;
}

bool CommitTogether(const std::string& journalPath, std::initializer_list<AtomicFile*> files) {
    std::string journal = std::string(kJournalMagic) + '\0';
    std::set<std::string> folders{FolderOf(journalPath)};
    for (AtomicFile* f : files) {
        if (!f->Stage()) return false;
        journal += f->tempPath_ + '\0' + f->target_ + '\0';
        folders.insert(FolderOf(f->target_));
    }
    journal += std::string(kJournalEnd) + '\0';
    // The temporary files' names must be on disk before the journal that names them.
    for (const std::string& folder : folders) SyncFolder(folder);

    AtomicFile record(journalPath, 0600);
    if (!record.Open() || !record.Write(journal) || !record.Commit()) return false;

    // Committed: from here on the temporary files belong to the journal, whatever happens.
    bool renamed = true;
    for (AtomicFile* f : files) {
        if (renamed && !MoveIntoPlace(f->tempPath_, f->target_)) renamed = false;
        f->tempPath_.clear();
        f->staged_ = false;
    }
    if (!renamed) return false;  // FinishCommit retries the renames that are left
    for (const std::string& folder : folders) SyncFolder(folder);
    CrashPoint(DurableStep::Unlink, journalPath);
    unlink(journalPath.c_str());
    return true;
}

CommitRecovery FinishCommit(const std::string& journalPath) {
    std::FILE* in = std::fopen(journalPath.c_str(), "rbe");
    if (!in) return errno == ENOENT ? CommitRecovery::Nothing : CommitRecovery::Failed;
    std::vector<std::string> fields(1);
    for (int c; (c = std::getc(in)) != EOF;) {
        if (c == '\0') {
            fields.emplace_back();
        } else {
            fields.back() += static_cast<char>(c);
        }
    }
    std::fclose(in);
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
        if (!MoveIntoPlace(temp, target)) return CommitRecovery::Failed;
    }
    for (const std::string& folder : folders) SyncFolder(folder);
    CrashPoint(DurableStep::Unlink, journalPath);
    unlink(journalPath.c_str());
    return CommitRecovery::RolledForward;
}

}  // namespace zentrova::os
