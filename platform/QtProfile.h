#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "platform/PasswordKeyFile.h"
#include "ports/Profile.h"

namespace zentrova::platform {

// The user's profile: $XDG_CONFIG_HOME/Brindleco/Zentrova.conf, an INI file with one group per
// section, integers written as integers and text as UTF-8 (CP932 on the port's side). The file
// and its folder are the user's alone (0600 / 0700), also after QSettings has rewritten the file.
//
// A value that is read but missing is written with the default it was read with, so after the
// first start every section the program reads exists in the file with all its values, and the
// user can see what can be set. Values that are present but unreadable (an integer that is no
// number) read as the default and are left as they are.
//
// Writes of a value that the file already holds are skipped. The rest reach the file together
// at the end of the current event when an application object runs an event loop on this thread
// (a whole settings save is then one rewrite); without one, a change is written at once and the
// defaults noted by reads with the next change. Sync() and the destructor write what is left.
//
// Opened for reading only (a command that only shows the settings), it never writes anything:
// no file, no folder, no noted default, no key file; without a key file there is no key.
class QtProfile final : public Profile {
public:
    enum class Access { ReadWrite, ReadOnly };

    explicit QtProfile(Access access = Access::ReadWrite);
    ~QtProfile() override;
    QtProfile(const QtProfile&) = delete;
    QtProfile& operator=(const QtProfile&) = delete;

    int32_t GetInt(std::string_view section, std::string_view name, int32_t fallback) override;
    std::string GetText(std::string_view section, std::string_view name,
                        std::string_view fallback) override;
    void SetInt(std::string_view section, std::string_view name, int32_t value) override;
    void SetText(std::string_view section, std::string_view name, std::string_view value) override;
    // Paths are stored as the system's bytes, which are UTF-8 here, like the file's texts.
    std::string GetPath(std::string_view section, std::string_view name,
                        std::string_view fallback) override;
    void SetPath(std::string_view section, std::string_view name, std::string_view value) override;

    // The key from the key file beside the profile (PasswordKeyFile.h), made on first use. Empty
    // when the file is malformed or cannot be read or made; KeyError() then says why, and the
    // settings leave the stored password alone.
    std::string PasswordKey() override;
    KeyFileState KeyState() const { return keyState_; }
    const std::string& KeyError() const { return keyError_; }

    // Writes what is pending; false when the file cannot be written.
    bool Sync();

    // Native paths, for messages.
    const std::string& FileName() const { return file_; }
    const std::string& KeyFileName() const { return keyFile_; }

private:
    QString Key(std::string_view section, std::string_view name) const;
    // The stored text of key; nothing when it is missing, and then the fallback (UTF-8) is
    // noted in the file.
    std::optional<QString> ReadText(const QString& key, std::string_view fallbackUtf8);
    void Write(const QString& key, const QVariant& value, bool urgent);
    void PrepareFile();
    void ScheduleSync(bool urgent);

    bool readOnly_ = false;
    std::string folder_;
    std::string file_;
    std::string keyFile_;
    std::unique_ptr<QSettings> settings_;
    QObject syncContext_;  // ends a pending sync together with the profile
    bool syncPending_ = false;
    std::string key_;
    KeyFileState keyState_ = KeyFileState::Failed;
    std::string keyError_;
};

}  // namespace zentrova::platform
