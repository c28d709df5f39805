#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "os/FileDescriptor.h"

class QObject;

namespace zentrova::platform {

// One running copy per user. The guard is an exclusive lock on a file in the user's private
// runtime folder; the kernel drops it with the process, so a crashed copy never blocks the next
// start. The copy that holds the guard may also serve notices: 32-bit values that another
// program (zentrova-cli reload) sends over a user-only local socket beside the lock.
class SingleInstance {
public:
    enum class AcquireResult { Acquired, HeldElsewhere, Failed };
    enum class NoticeResult { Delivered, NoInstance, NotServing, Failed };
    // The notice a second start of the desktop program sends: show the running window. Every
    // other value is a schedule-changed notice.
    static constexpr uint32_t kShowWindowNotice = 0xFFFFFFFFu;

    SingleInstance();
    ~SingleInstance();  // releases the guard and removes the socket
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the guard. With a handler the holder also listens for notices; the handler runs on
    // the thread's Qt event loop, once per notice received from a process of the same user.
    // holder names the taker ("zentrova", "zentrova-cli run") for a later start to tell the user.
    AcquireResult Acquire(std::function<void(uint32_t)> onNotice = {},
                          std::string_view holder = {});
    bool Held() const { return lockFd_.valid(); }
    // What went wrong in the last failed Acquire (UTF-8, for the terminal or a log).
    const std::string& ErrorText() const { return error_; }

    // Delivers one notice to the holder and waits for its receipt. NoInstance: nobody holds
    // the guard; NotServing: a holder exists but takes no notices (a command-line job).
    // The name the current holder gave (empty when nobody holds the guard or it gave none).
    static std::string Holder();

    static NoticeResult SendNotice(uint32_t value, int timeoutMs = 3000,
                                   std::string* error = nullptr);

    // The private folder that holds the lock and the socket ($XDG_RUNTIME_DIR, else a 0700
    // folder of this user under the temporary folder); empty with *error when none is usable.
    static std::string RuntimeFolder(std::string* error = nullptr);
    static std::string LockPath(const std::string& folder);
    static std::string SocketPath(const std::string& folder);

private:
    bool Listen(const std::string& folder);
    void OnConnection();
    void Serve(os::FileDescriptor peer);

    os::FileDescriptor lockFd_;
    os::FileDescriptor listenFd_;
    std::string socketPath_;  // removed again by the destructor when this copy listened
    // Owns the descriptors' notifiers: gone before the descriptors they watch.
    std::unique_ptr<QObject> context_;
    std::function<void(uint32_t)> onNotice_;
    std::string error_;
};

}  // namespace zentrova::platform
