/*
 * Reads the password key from its file, or makes one. Random bytes become 16 printable characters,
 * written with mode 0600 to a uniquely named temporary file and synced, then hard-linked into
 * place, so that only one of several racing processes creates the file. On reading, one trailing
 * line feed is dropped from 17 bytes before the key check, and a mode that others can read is cut
 * to 0600.
 */
#include "platform/PasswordKeyFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/FileDescriptor.h"
#include "os/SystemCall.h"
#include "settings/Settings.h"

namespace zentrova::platform {

namespace {

constexpr std::size_t kKeyLength = 16;

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool FillRandom(unsigned char* buffer, std::size_t size) {
    while (size > 0) {
        // getrandom may return fewer bytes than asked, so the loop carries on from where it
        // stopped.
        const ssize_t n = os::RetryOnInterrupt([&] { return getrandom(buffer, size, 0); });
        if (n < 0) return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// 16 characters from '!' to '~' (no blank, which editors and shells tend to lose), each equally
// likely: bytes at or above 2 * 94 are drawn again rather than folded in.
bool MakeKey(std::string& key) {
    key.clear();
    unsigned char bytes[64];
    while (key.size() < kKeyLength) {
        if (!FillRandom(bytes, sizeof bytes)) return false;
        for (unsigned char b : bytes) {
            // 188 is the largest multiple of 94 that fits in a byte, so b % 94 is uniform over the
            // 94 characters. Byte 100, for example, gives code 33 + 6 = 39.
            if (b < 2 * 94 && key.size() < kKeyLength) key += static_cast<char>('!' + b % 94);
        }
    }
    return true;
}

KeyFileResult ReadKey(int fd, const std::string& path) {
    KeyFileResult result;
    // Two bytes more than the key, so a key with a line feed reads as 17 bytes and any longer file
    // as 18, which fails the check.
    char buffer[kKeyLength + 2];
    std::size_t length = 0;
    while (length < sizeof buffer) {
        const ssize_t n =
            os::RetryOnInterrupt([&] { return read(fd, buffer + length, sizeof buffer - length); });
        if (n < 0) {
            result.error = SystemError("cannot read the password key file", path);
            return result;
        }
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    std::string key(buffer, length);
    if (key.size() == kKeyLength + 1 && key.back() == '\n') key.pop_back();
    if (!IsPasswordKey(key)) {
        result.state = KeyFileState::Malformed;
        result.error = "the password key file " + path +
                       " does not hold 16 printable ASCII characters; the SMTP password can be "
                       "neither read nor saved until the file is mended or removed (after removal "
                       "a new key is made and the password must be entered again)";
        return result;
    }
    // A key that others can read is no key; keep it to its owner.
    struct stat st {};
    // A failing fstat or fchmod is ignored, and the key is still returned.
    if (fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) fchmod(fd, 0600);
    result.state = KeyFileState::Read;
    result.key = key;
    return result;
}

void SyncFolderOf(const std::string& path) {
    // For a path such as /key the folder part is empty, and the root is synced instead.
    std::string folder = path.substr(0, path.rfind('/'));
    const os::FileDescriptor fd(
        open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) fsync(fd.get());
}

}  // namespace

KeyFileResult LoadOrCreatePasswordKey(const std::string& nativePath) {
    // Two rounds: a creation that loses the race to another process reads that one's key.
    for (int round = 0; round < 2; ++round) {
        const os::FileDescriptor fd(open(nativePath.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.valid()) return ReadKey(fd.get(), nativePath);
        // A missing file leads to creation; any other failure to open ends the call.
        if (errno != ENOENT)
            return {KeyFileState::Failed,
                    {},
                    SystemError("cannot open the password key file", nativePath)};

        std::string key;
        if (!MakeKey(key))
            return {KeyFileState::Failed,
                    {},
                    std::string("no random numbers: ") + std::strerror(errno)};

        std::string temp = nativePath + ".XXXXXX";
        os::FileDescriptor out(mkostemp(temp.data(), O_CLOEXEC));  // mode 0600, O_EXCL
        if (!out.valid())
            return {KeyFileState::Failed,
                    {},
                    SystemError("cannot create the password key file", nativePath)};
        const bool written =
            fchmod(out.get(), 0600) == 0 && os::WriteAll(out.get(), key) && fsync(out.get()) == 0;
        // Saved before Close and unlink can change errno, so the message gives the reason the
        // write step failed.
        const int writeErrno = errno;
        out.Close();
        if (!written) {
            unlink(temp.c_str());
            errno = writeErrno;
            return {KeyFileState::Failed,
                    {},
                    SystemError("cannot write the password key file", nativePath)};
        }
        // link() refuses an existing target: of several racing processes exactly one wins.
        int linked = link(temp.c_str(), nativePath.c_str());
        int linkErrno = errno;
        // The temporary name goes in every case; after a successful link the key remains under its
        // final name.
        unlink(temp.c_str());
        if (linked == 0) {
            // The key is in place; a failed folder sync only weakens it against a power cut.
            (void)SyncFolderOf(nativePath);
            return {KeyFileState::Created, key, {}};
        }
        // EEXIST means another process linked first, and the next round opens and reads its key.
        if (linkErrno != EEXIST) {
            errno = linkErrno;
            return {KeyFileState::Failed,
                    {},
                    SystemError("cannot create the password key file", nativePath)};
        }
    }
    // Reached only when the file was missing at open in both rounds but already existed at link
    // time.
    return {
        KeyFileState::Failed, {}, "the password key file " + nativePath + " keeps disappearing"};
}

}  // namespace zentrova::platform
