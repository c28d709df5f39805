#pragma once

#include <cstdio>
#include <string>

namespace zentrova::os {

// Writes a file so that readers see either the old content or the whole new one: the text
// goes to a temporary file in the same folder, is flushed to disk, and then renamed over the
// target. A crash or a full disk during the write leaves the old file untouched.
class AtomicFile {
public:
    // nativePath: the target in the native (UTF-8) form. mode: permission bits of a new file.
    explicit AtomicFile(std::string nativePath, unsigned mode = 0644);
    ~AtomicFile();  // discards the temporary file unless Commit() succeeded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false when the folder is missing or not writable.
    bool Open();
    // The stream to write to (valid after Open()).
    std::FILE* Stream() const { return file_; }
    bool Write(const char* data, std::size_t size);
    bool Write(const std::string& s) { return Write(s.data(), s.size()); }
    // Flushes, syncs and renames over the target; false (and the target unchanged) on error.
    bool Commit();

private:
    void Discard();
    std::string path_;
    std::string tempPath_;
    unsigned mode_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace zentrova::os
