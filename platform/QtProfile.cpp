#include "platform/QtProfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include "os/FileDescriptor.h"
#include "platform/UserFolders.h"
#include "text/Encoding.h"

namespace zentrova::platform {

namespace {

// Makes the file 0600 unless it is already; returns false when it does not exist.
bool KeepPrivate(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & 07777) != 0600) chmod(path.c_str(), 0600);
    return true;
}

}  // namespace

QtProfile::QtProfile(Access access)
    : readOnly_(access == Access::ReadOnly), folder_(ConfigFolder()) {
    if (folder_.empty()) {
        qWarning("zentrova: no configuration folder; settings are kept for this run only");
    } else {
        file_ = folder_ + "/Zentrova.conf";
        keyFile_ = folder_ + "/Zentrova.key";
    }
    // The file is named here rather than by organisation and application: QSettings would call
    // it Zentrova.ini, and it fixes its folder once per process, ignoring later changes of
    // XDG_CONFIG_HOME.
    settings_ = std::make_unique<QSettings>(QString::fromStdString(file_), QSettings::IniFormat);
}

QtProfile::~QtProfile() { Sync(); }

QString QtProfile::Key(std::string_view section, std::string_view name) const {
    return QString::fromLatin1(section.data(), static_cast<qsizetype>(section.size())) + '/' +
           QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

int32_t QtProfile::GetInt(std::string_view section, std::string_view name, int32_t fallback) {
    QString key = Key(section, name);
    QVariant value = settings_->value(key);
    if (!value.isValid()) {
        Write(key, fallback, false);
        return fallback;
    }
    bool ok = false;
    int number = value.toInt(&ok);
    return ok ? number : fallback;
}

std::optional<QString> QtProfile::ReadText(const QString& key, std::string_view fallbackUtf8) {
    QVariant value = settings_->value(key);
    if (!value.isValid()) {
        Write(key, QString::fromStdString(std::string(fallbackUtf8)), false);
        return std::nullopt;
    }
    // QSettings reads an unquoted text with commas, as a hand-edited address list would be, as a
    // list of texts.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(", ")
                                                    : value.toString();
}

std::string QtProfile::GetText(std::string_view section, std::string_view name,
                               std::string_view fallback) {
    QString key = Key(section, name);
    std::optional<QString> text = ReadText(key, text::Cp932ToUtf8(fallback));
    if (!text) return std::string(fallback);
    std::size_t replaced = 0;
    std::string cp932 = text::Utf8ToCp932(text->toStdString(), &replaced);
    if (replaced != 0) {
        qWarning("zentrova: profile value %s holds characters that Japanese text cannot hold",
                 qPrintable(key));
    }
    return cp932;
}

std::string QtProfile::GetPath(std::string_view section, std::string_view name,
                               std::string_view fallback) {
    std::optional<QString> path = ReadText(Key(section, name), fallback);
    return path ? path->toStdString() : std::string(fallback);
}

void QtProfile::SetInt(std::string_view section, std::string_view name, int32_t value) {
    Write(Key(section, name), value, true);
}

void QtProfile::SetText(std::string_view section, std::string_view name, std::string_view value) {
    std::size_t replaced = 0;
    std::string utf8 = text::Cp932ToUtf8(value, &replaced);
    if (replaced != 0) {
        qWarning("zentrova: the text for profile value %s is not valid Japanese text",
                 qPrintable(Key(section, name)));
    }
    Write(Key(section, name), QString::fromStdString(utf8), true);
}

void QtProfile::SetPath(std::string_view section, std::string_view name, std::string_view value) {
    Write(Key(section, name), QString::fromStdString(std::string(value)), true);
}

void QtProfile::Write(const QString& key, const QVariant& value, bool urgent) {
    if (readOnly_) return;
    QVariant current = settings_->value(key);
    // The file holds only text: equal text means an equal file. A text that merely looks like a
    // number is still rewritten as text, since the file's quoting may differ.
    if (current.isValid() && current.typeId() != QMetaType::QStringList &&
        current.toString() == value.toString() &&
        (value.typeId() != QMetaType::QString || current.typeId() == QMetaType::QString)) {
        return;
    }
    PrepareFile();
    settings_->setValue(key, value);
    ScheduleSync(urgent);
}

void QtProfile::PrepareFile() {
    if (file_.empty() || KeepPrivate(file_)) return;
    // Created here, private, before QSettings first writes it: QSettings would create it with
    // the umask's mode, and its later rewrites keep the mode of the file they replace.
    if (!MakePrivateFolder(folder_)) return;
    os::FileDescriptor(open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)).Close();
}

void QtProfile::ScheduleSync(bool urgent) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) {
        // Without a loop to batch them, only changes are written at once; defaults noted on a
        // read wait for the next write or the end, as losing them loses nothing.
        if (urgent) Sync();
        return;
    }
    if (syncPending_) return;
    syncPending_ = true;
    QTimer::singleShot(0, &syncContext_, [this] { Sync(); });
}

bool QtProfile::Sync() {
    syncPending_ = false;
    if (file_.empty()) return false;
    // Nothing to write, and PrepareFile would make the file.
    if (readOnly_) return true;
    PrepareFile();
    settings_->sync();
    // In case the file was replaced behind our back, or made anew by QSettings after it vanished.
    KeepPrivate(file_);
    if (settings_->status() != QSettings::NoError) {
        qWarning("zentrova: cannot write the profile %s", file_.c_str());
        return false;
    }
    return true;
}

std::string QtProfile::PasswordKey() {
    if (!key_.empty()) return key_;
    if (readOnly_ && !keyFile_.empty() && ::access(keyFile_.c_str(), F_OK) != 0) {
        // Never made here: a stored password needs the key it was stored with, so without the
        // file there is none to read.
        keyState_ = KeyFileState::Failed;
        keyError_ = "no password key file " + keyFile_;
        return key_;
    }
    if (keyFile_.empty() || !MakePrivateFolder(folder_)) {
        keyState_ = KeyFileState::Failed;
        keyError_ = "no folder for the password key file " + keyFile_;
    } else {
        KeyFileResult result = LoadOrCreatePasswordKey(keyFile_);
        keyState_ = result.state;
        keyError_ = result.error;
        key_ = result.key;
    }
    if (key_.empty()) qWarning("zentrova: %s", keyError_.c_str());
    return key_;
}

}  // namespace zentrova::platform
