#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

#include "os/FileError.h"

namespace zentrova::os {

// Writes a file so that readers see either the old content or the whole new one: the text
// goes to a temporary file in the target's folder, is flushed to disk, renamed over the target,
// and the folder is synced so that the rename survives a power cut too. A crash or a full disk
// during the write leaves the old file untouched (and at worst a temporary file, which the
// start-up clean-up recognises by kTempInfix).
//
// Two kinds of target:
// - A file the user chose (AtomicFile(path)): a target that is a symbolic link is not replaced by
//   a plain file, the file the link points to is written. A replaced file keeps its permissions;
//   a new one gets 0666 less the user's umask, as any program's new file does.
// - One of the program's own files in its work folder (AtomicFile(path, mode)): never reached
//   through a symbolic link, refused (Open fails, errno as os::OpenOwnFile gives it) when the
//   folder is not the user's alone or the file there is a link, not a regular file or another
//   user's; it gets exactly mode, whatever the umask.
//
// While a temporary file is written it carries an exclusive flock(), taken before anything is
// written into it. Every Open first removes the temporary files a killed save of the same target
// left (RemoveStaleTemporary), and a lock tells a running save's file from a dead one's, so two
// programs saving the same file at once never take each other's.
class AtomicFile {
public:
    // The temporary file is "<target><kTempInfix>XXXXXX" beside the target.
    static constexpr char kTempInfix[] = ".zentrova-tmp-";

    // A file the user chose; nativePath in the native (UTF-8) form.
    explicit AtomicFile(std::string nativePath);
    // One of the program's own files, with the permission bits it gets.
    AtomicFile(std::string nativePath, unsigned mode);
    ~AtomicFile();  // discards the temporary file unless it was committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false when the folder is missing or not writable, or an own
    // file is refused. Every false of Open, Write, Stage and Commit leaves its reason in Error().
    [[nodiscard]] bool Open();
    [[nodiscard]] bool Write(const char* data, std::size_t size);
    [[nodiscard]] bool Write(const std::string& s) { return Write(s.data(), s.size()); }
    // Flushes, syncs and closes the temporary file without replacing the target yet.
    [[nodiscard]] bool Stage();
    // Stages (when not done yet), renames over the target and syncs the folder; false (and the
    // target unchanged) on error.
    [[nodiscard]] bool Commit();

    // The file that is replaced: the target, or the file a symbolic link there points to.
    const std::string& TargetPath() const { return target_; }
    const std::string& TempPath() const { return tempPath_; }
    // Why the last Open, Write, Stage or Commit failed, named after the path the file was given
    // (for an own file, a link or another user's file as os::OpenOwnFile tells them).
    FileError Error() const;

private:
    friend FileStatus CommitTogether(const std::string&, std::initializer_list<AtomicFile*>);
    void Discard();
    void CloseStaged();
    // Notes the errno value of a failure (EIO when none was set) and returns false.
    bool Fail(int error);
    std::string path_;
    std::string target_;
    std::string tempPath_;
    bool ownFile_;
    unsigned mode_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    bool staged_ = false;
    int error_ = 0;
};

// Replaces several staged-or-open files as one: after a crash at any instant, FinishCommit of
// the same journal (which every reader of these files runs first) gives either all the old files
// or all the new ones. The journal, written atomically once every new file is on disk, is the one
// commit point: it names each temporary file and its target, so an interrupted set of renames is
// rolled forward. Without it, leftover temporary files are discarded, rolling back.
// The reason when nothing was replaced, or when the renames stopped midway (then the journal
// stays, and the next FinishCommit completes them).
[[nodiscard]] FileStatus CommitTogether(const std::string& journalPath,
                                        std::initializer_list<AtomicFile*> files);

enum class CommitRecovery { Nothing, RolledForward };

// Completes a commit that a crash interrupted after its commit point, and removes the journal.
// An error when the journal cannot be read or a rename cannot be done: the journal stays and
// the files must not be trusted.
[[nodiscard]] FileResult<CommitRecovery> FinishCommit(const std::string& journalPath);

// Removes a temporary file of an atomic write when it is a regular file of this user that no
// running save holds (its lock is free); true when it was removed.
[[nodiscard]] bool RemoveStaleTemporary(const std::string& nativePath);

// fsync of a folder, so that a rename or unlink in it is on disk.
[[nodiscard]] bool SyncFolder(const std::string& folder);
// The same for the folder that holds path.
[[nodiscard]] bool SyncFolderOf(const std::string& path);

}  // namespace zentrova::os
