#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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
long PeerUid(qintptr fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (fd < 0 || getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return -1;
    return static_cast<long>(cred.uid);
}

QString Native(const std::string& path) {
    return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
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
    if (server_) {
        server_->close();  // removes the socket file
        server_ = nullptr;
    }
    context_.reset();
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
    // Holding the guard makes any socket file left there a crashed copy's: remove it.
    QLocalServer::removeServer(Native(path));
    context_ = std::make_unique<QObject>();
    server_ = new QLocalServer(context_.get());
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(Native(path))) {
        error_ = path + ": " + server_->errorString().toStdString();
        context_.reset();
        server_ = nullptr;
        return false;
    }
    QObject::connect(server_, &QLocalServer::newConnection, context_.get(),
                     [this] { OnConnection(); });
    return true;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The folder already keeps other users out; the peer check holds even if it did not.
        if (PeerUid(socket->socketDescriptor()) != static_cast<long>(geteuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto onData = [this, socket] {
            if (socket->bytesAvailable() < 4) return;
            char buf[4];
            if (socket->read(buf, 4) != 4) return;
            socket->write(&kAck, 1);
            socket->flush();
            socket->disconnectFromServer();
            if (onNotice_) onNotice_(Decode(buf));
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, onData);
        if (socket->bytesAvailable() >= 4) onData();
    }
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
    QLocalSocket socket;
    socket.connectToServer(Native(SocketPath(folder)));
    if (!socket.waitForConnected(timeoutMs)) {
        if (GuardHeld(LockPath(folder)))
            return fail(NoticeResult::NotServing,
                        "a zentrova-cli command holds the schedule data; try again when it ends");
        return fail(NoticeResult::NoInstance, "Zentrova is not running for this user");
    }
    if (PeerUid(socket.socketDescriptor()) != static_cast<long>(geteuid()))
        return fail(NoticeResult::Failed, "the socket's owner is not this user");
    char buf[4];
    Encode(value, buf);
    socket.write(buf, 4);
    char ack = 0;
    if (!socket.waitForBytesWritten(timeoutMs) ||
        (socket.bytesAvailable() < 1 && !socket.waitForReadyRead(timeoutMs)) ||
        socket.read(&ack, 1) != 1 || ack != kAck)
        return fail(NoticeResult::Failed, "the running copy did not confirm the notice");
    socket.disconnectFromServer();
    return NoticeResult::Delivered;
}

}  // namespace zentrova::platform
