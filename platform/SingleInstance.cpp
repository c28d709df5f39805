#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/SystemCall.h"

namespace zentrova::platform {

namespace {

constexpr char kAck = 'k';

// A folder that only this user can enter: a real directory (no symlink), owned by the
// effective user, with no rights for group or others.
bool IsPrivateFolder(const std::string& path, std::string* why) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (why) *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        if (why) *why = path + ": not a private folder of this user (owner and mode 0700 expected)";
        return false;
    }
    return true;
}

// The user id of the process at the other end of a connected local socket, or -1.
long PeerUid(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
    return static_cast<long>(cred.uid);
}

// The address of a local socket at path; false when the path does not fit into one.
bool SocketAddress(const std::string& path, sockaddr_un* addr) {
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.data(), path.size());
    return true;
}

// A notice or its receipt is a few bytes on a fresh connection; MSG_NOSIGNAL because a peer
// that has gone must not end this program with SIGPIPE.
bool SendAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = os::RetryOnInterrupt([&] { return send(fd, bytes, size, MSG_NOSIGNAL); });
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Encode(uint32_t v, char out[4]) {
    out[0] = static_cast<char>(v >> 24);
    out[1] = static_cast<char>(v >> 16);
    out[2] = static_cast<char>(v >> 8);
    out[3] = static_cast<char>(v);
}

uint32_t Decode(const char in[4]) {
    auto b = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(in[i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Whether some process holds the guard, tested without taking it (taking it even briefly
// could turn away a program that starts at that moment).
bool GuardHeld(const std::string& lockPath) {
    const os::FileDescriptor fd(open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd.get(), F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    context_.reset();
    if (listenFd_.valid()) {
        listenFd_.Close();
        unlink(socketPath_.c_str());
    }
    if (lockFd_.valid()) {
        [[maybe_unused]] int rc = ftruncate(lockFd_.get(), 0);
        lockFd_.Close();
    }
}

std::string SingleInstance::Holder() {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return {};
    const os::FileDescriptor fd(open(LockPath(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return {};
    // A holder that crashed left its name behind: only a held lock makes the name current.
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    std::string name;
    if (fcntl(fd.get(), F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) {
        char buf[64];
        const ssize_t n = pread(fd.get(), buf, sizeof buf, 0);
        if (n > 0) name.assign(buf, static_cast<std::size_t>(n));
    }
    return name;
}

std::string SingleInstance::RuntimeFolder(std::string* error) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) {
        std::string folder(xdg);
        return IsPrivateFolder(folder, error) ? folder : std::string();
    }
    // Without the variable, prefer the folder a login session would have named, so that a
    // program started from a shell without it still meets the one started from the desktop.
    const std::string uid = std::to_string(geteuid());
    std::string session = "/run/user/" + uid;
    if (IsPrivateFolder(session, nullptr)) return session;
    std::string folder = "/tmp/zentrova-" + uid;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = folder + ": " + std::strerror(errno);
        return {};
    }
    return IsPrivateFolder(folder, error) ? folder : std::string();
}

std::string SingleInstance::LockPath(const std::string& folder) {
    return folder + "/zentrova-" + std::to_string(geteuid()) + ".lock";
}

std::string SingleInstance::SocketPath(const std::string& folder) {
    return folder + "/zentrova-" + std::to_string(geteuid()) + ".sock";
}

SingleInstance::AcquireResult SingleInstance::Acquire(std::function<void(uint32_t)> onNotice,
                                                      std::string_view holder) {
    error_.clear();
    if (Held()) return AcquireResult::Acquired;
    std::string folder = RuntimeFolder(&error_);
    if (folder.empty()) return AcquireResult::Failed;
    const std::string lockPath = LockPath(folder);
    os::FileDescriptor fd(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        error_ = lockPath + ": " + std::strerror(errno);
        return AcquireResult::Failed;
    }
    // An open-file-description lock belongs to this descriptor alone (no other open() of the
    // file in this process can drop it) and is not inherited by mail processes (O_CLOEXEC).
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd.get(), F_OFD_SETLK, &fl) != 0) {
        const int err = errno;
        fd.Close();
        if (err == EAGAIN || err == EACCES) {
            error_ = "another copy of Zentrova is running for this user";
            return AcquireResult::HeldElsewhere;
        }
        error_ = lockPath + ": " + std::strerror(err);
        return AcquireResult::Failed;
    }
    lockFd_ = std::move(fd);
    // Only a hint for the message of a later start: a failed write changes nothing else.
    if (ftruncate(lockFd_.get(), 0) == 0 && !holder.empty()) {
        [[maybe_unused]] ssize_t n = pwrite(lockFd_.get(), holder.data(), holder.size(), 0);
    }
    if (onNotice) {
        onNotice_ = std::move(onNotice);
        if (!Listen(folder)) {
            lockFd_.Close();
            return AcquireResult::Failed;
        }
    }
    return AcquireResult::Acquired;
}

bool SingleInstance::Listen(const std::string& folder) {
    const std::string path = SocketPath(folder);
    // Bound under a name of its own and made user-only before it takes the shared name, so
    // that no other user ever finds a socket there that they could reach.
    const std::string fresh = path + "." + std::to_string(getpid());
    sockaddr_un addr{};
    if (!SocketAddress(fresh, &addr)) {
        error_ = path + ": the path is too long for a local socket";
        return false;
    }
    os::FileDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    unlink(fresh.c_str());
    const bool bound =
        fd.valid() && bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Holding the guard makes any socket file left at the shared name a crashed copy's: the
    // rename replaces it.
    if (!bound || chmod(fresh.c_str(), S_IRWXU) != 0 || listen(fd.get(), SOMAXCONN) != 0 ||
        rename(fresh.c_str(), path.c_str()) != 0) {
        error_ = path + ": " + std::strerror(errno);
        if (bound) unlink(fresh.c_str());
        return false;
    }
    listenFd_ = std::move(fd);
    socketPath_ = path;
    context_ = std::make_unique<QObject>();
    auto* notifier = new QSocketNotifier(listenFd_.get(), QSocketNotifier::Read, context_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, context_.get(),
                     [this] { OnConnection(); });
    return true;
}

void SingleInstance::OnConnection() {
    for (;;) {
        os::FileDescriptor peer(os::RetryOnInterrupt([&] {
            return accept4(listenFd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        }));
        if (!peer.valid()) return;  // EAGAIN: no more waiting; anything else: the next one
        // The folder already keeps other users out; the peer check holds even if it did not.
        if (PeerUid(peer.get()) != static_cast<long>(geteuid())) continue;  // closes it
        Serve(std::move(peer));
    }
}

// Reads the peer's four bytes as they come (a notice may arrive in pieces), confirms them and
// hands the value on. A peer that closes early is dropped without a notice.
void SingleInstance::Serve(os::FileDescriptor peer) {
    struct Pending {
        os::FileDescriptor fd;
        char bytes[4] = {};
        std::size_t have = 0;
    };
    auto pending = std::make_shared<Pending>();
    pending->fd = std::move(peer);
    auto* notifier = new QSocketNotifier(pending->fd.get(), QSocketNotifier::Read, context_.get());
    auto onReadable = [this, pending, notifier] {
        const ssize_t n = os::RetryOnInterrupt([&] {
            return recv(pending->fd.get(), pending->bytes + pending->have, 4 - pending->have, 0);
        });
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n > 0) pending->have += static_cast<std::size_t>(n);
        if (n > 0 && pending->have < 4) return;
        const bool complete = pending->have == 4;
        if (complete) SendAll(pending->fd.get(), &kAck, 1);
        // Disabled now and deleted later: this runs inside the notifier's own signal.
        notifier->setEnabled(false);
        notifier->deleteLater();
        pending->fd.Close();
        if (complete && onNotice_) onNotice_(Decode(pending->bytes));
    };
    QObject::connect(notifier, &QSocketNotifier::activated, context_.get(), onReadable);
    onReadable();  // the notice is usually there already
}

SingleInstance::NoticeResult SingleInstance::SendNotice(uint32_t value, int timeoutMs,
                                                        std::string* error) {
    auto fail = [&](NoticeResult r, std::string text) {
        if (error) *error = std::move(text);
        return r;
    };
    std::string folderError;
    std::string folder = RuntimeFolder(&folderError);
    if (folder.empty()) return fail(NoticeResult::Failed, folderError);
    const std::string path = SocketPath(folder);
    sockaddr_un addr{};
    if (!SocketAddress(path, &addr))
        return fail(NoticeResult::Failed, path + ": the path is too long for a local socket");
    const os::FileDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return fail(NoticeResult::Failed, std::strerror(errno));
    // The timeout bounds the connect (a full queue), the write and the wait for the receipt.
    // (A zero timeval would mean no limit at all.)
    const int ms = std::max(timeoutMs, 1);
    timeval limit{};
    limit.tv_sec = ms / 1000;
    limit.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (os::RetryOnInterrupt([&] {
            return connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }) != 0) {
        if (GuardHeld(LockPath(folder)))
            return fail(NoticeResult::NotServing,
                        "a zentrova-cli command holds the schedule data; try again when it ends");
        return fail(NoticeResult::NoInstance, "Zentrova is not running for this user");
    }
    if (PeerUid(fd.get()) != static_cast<long>(geteuid()))
        return fail(NoticeResult::Failed, "the socket's owner is not this user");
    char buf[4];
    Encode(value, buf);
    char ack = 0;
    if (!SendAll(fd.get(), buf, sizeof buf) ||
        os::RetryOnInterrupt([&] { return recv(fd.get(), &ack, 1, 0); }) != 1 || ack != kAck)
        return fail(NoticeResult::Failed, "the running copy did not confirm the notice");
    return NoticeResult::Delivered;
}

}  // namespace zentrova::platform
