/*
 * Implements config get, set, set-password and show on the settings profile, with RunConfig
 * dispatching on the first positional word. get and set check SECTION NAME against the static
 * Catalog first, so a misspelled name is refused before any profile is opened. get and show read
 * through OpenProfileForReading and CurrentValues, which loads the records with defaults and
 * appends the ScheduleControl values. set and set-password take the session lock, open the
 * profile, write and then SyncProfile. The password is only ever shown as (set) or (unset), and
 * its typed and converted copies are overwritten with NUL bytes once used.
 */
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/AutostartEntry.h"
#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/SettingsCatalog.h"
#include "settings/SettingRules.h"
#include "settings/Settings.h"
#include "text/Encoding.h"

// config get / set / set-password / show: the profile that the desktop program's settings
// dialogs edit. The SMTP password never appears on the command line or in any output.
namespace zentrova::cli {
namespace {

constexpr std::size_t kPasswordLimit = 64;  // the stored form keeps 64 bytes

std::string Join(const std::vector<std::string>& names) {
    std::string out;
    // Joins with ", ": {"a","b","c"} gives "a, b, c".
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The catalog entry of SECTION NAME, or a usage error listing what exists.
const SettingValue* Find(const std::vector<SettingValue>& catalog, const std::string& section,
                         const std::string& name, int* rc) {
    std::vector<std::string> sections, names;
    for (const SettingValue& v : catalog) {
        // A section is added only when it differs from the last one added, so each run of
        // consecutive entries of one section is listed once.
        if (sections.empty() || sections.back() != v.section) sections.push_back(v.section);
        if (v.section != section) continue;
        if (v.name == name) return &v;
        names.push_back(v.name);
    }
    // No name gathered means no entry had that section, so the section is what is reported;
    // otherwise the section exists and the name is wrong.
    if (names.empty()) {
        *rc = UsageError(kConfigCommand,
                         "unknown section '" + section + "'; the sections are: " + Join(sections));
    } else {
        *rc = UsageError(kConfigCommand, "unknown value '" + name + "' in section " + section +
                                             "; its values are: " + Join(names));
    }
    return nullptr;
}

// Every value as the program sees it: the records as loaded (defaults filled in), then the
// ScheduleControl values.
std::vector<SettingValue> CurrentValues(Session& session, bool* passwordSet) {
    MailSettings mail;
    BaseSettings base;
    NoticeSettings notice;
    // Fills the three records with defaults where the profile lacks values; whether a password is
    // set is taken from what was loaded.
    LoadSettings(session.Profile(), session.DataFolder(), mail, notice, base, session.Passwords());
    *passwordSet = !mail.SmtpPass.empty();
    std::vector<SettingValue> values = RecordValues(mail, base, notice);
    for (SettingValue& v : ControlValues(session.Profile())) values.push_back(std::move(v));
    return values;
}

std::string Shown(const SettingValue& v, bool passwordSet) {
    // The password's text is never printed, only whether one is stored.
    if (IsPassword(v)) return passwordSet ? "(set)" : "(unset)";
    if (v.integer) return std::to_string(v.number);
    // Path values are printed as the stored bytes; other texts are converted from CP932.
    return v.path ? v.text : ToTerminal(v.text);
}

bool IsStartAtLogin(const SettingValue& v) {
    return v.section == kSectionBase && v.name == "StartAtLogin";
}

int Get(const std::vector<std::string>& words) {
    if (words.size() != 3) return UsageError(kConfigCommand, "expected: config get SECTION NAME");
    int rc = kExitOk;
    const std::vector<SettingValue> catalog = Catalog();
    const SettingValue* wanted = Find(catalog, words[1], words[2], &rc);
    if (!wanted) return rc;
    Session session;
    if (int open = session.OpenProfileForReading()) return open;
    bool passwordSet = false;
    // The catalog entry only names the value; what is printed comes from the loaded values, for
    // each entry that matches.
    for (const SettingValue& v : CurrentValues(session, &passwordSet)) {
        if (v.section == wanted->section && v.name == wanted->name) {
            std::printf("%s\n", Shown(v, passwordSet).c_str());
        }
    }
    return kExitOk;
}

int Show(const std::vector<std::string>& words) {
    if (words.size() != 1) return UsageError(kConfigCommand, "expected: config show");
    Session session;
    if (int open = session.OpenProfileForReading()) return open;
    bool passwordSet = false;
    std::string section;
    for (const SettingValue& v : CurrentValues(session, &passwordSet)) {
        if (v.section != section) {
            // A blank line goes before every section header but the first:
            // "[BaseSet]\n...\n\n[MailComSet]".
            std::printf("%s[%s]\n", section.empty() ? "" : "\n", v.section.c_str());
            section = v.section;
        }
        std::printf("%s = %s\n", v.name.c_str(), Shown(v, passwordSet).c_str());
    }
    return kExitOk;
}

int Set(const std::vector<std::string>& words) {
    if (words.size() != 4) {
        return UsageError(kConfigCommand, "expected: config set SECTION NAME VALUE");
    }
    int rc = kExitOk;
    const std::vector<SettingValue> catalog = Catalog();
    const SettingValue* wanted = Find(catalog, words[1], words[2], &rc);
    if (!wanted) return rc;
    // Refused before the profile is opened or locked, so no password ever arrives through argv.
    if (IsPassword(*wanted)) {
        return UsageError(kConfigCommand,
                          "the password is never given on the command line; use "
                          "'zentrova-cli config set-password', which reads it from standard input");
    }
    const std::string& value = words[3];
    std::optional<long long> number;
    std::string text;
    if (wanted->integer) {
        number = ParseInteger(value);
        // SetInt takes an int32_t, so out-of-range numbers are refused here rather than cut short:
        // 3000000000 is refused.
        if (!number || *number < INT32_MIN || *number > INT32_MAX) {
            return UsageError(kConfigCommand, wanted->section + "/" + wanted->name +
                                                  " takes a whole number, not '" + value + "'");
        }
        // What the settings dialogs would refuse, with their message.
        if (const NumberRule* rule = FindNumberRule(wanted->section, wanted->name)) {
            // The refusal text is CP932, like the dialogs' messages, and is converted for the
            // terminal.
            if (auto refused = CheckNumber(*rule, number)) {
                return UsageError(kConfigCommand, wanted->section + "/" + wanted->name + ": " +
                                                      ToTerminal(*refused));
            }
        }
    } else if (wanted->path) {
        text = value;
        if (auto refused = CheckPath(wanted->section, wanted->name, text)) {
            return UsageError(kConfigCommand,
                              wanted->section + "/" + wanted->name + ": " + ToTerminal(*refused));
        }
    } else {
        std::size_t replaced = 0;
        // Plain texts are stored in CP932; path values keep the bytes as typed.
        text = text::Utf8ToCp932(value, &replaced);
        if (replaced != 0) {
            return UsageError(kConfigCommand,
                              "the value holds characters that the code page CP932 cannot hold");
        }
    }
    Session session;
    // The lock comes before opening, so no running copy can write the profile between this read
    // and SyncProfile; a nonzero result is the exit status.
    if (int locked = session.Lock()) return locked;
    if (int open = session.OpenProfile()) return open;
    // The login start is the desktop's entry as much as the value: the entry goes first, and a
    // value it could not follow is not stored.
    if (IsStartAtLogin(*wanted)) {
        // 1 turns the login start on; any other accepted number removes the entry.
        const bool on = *number == 1;
        // The autostart entry is changed first; when that fails, Fail returns before the value is
        // stored, so the profile never claims a login start the desktop lacks.
        if (const std::string problem = AutostartProblemText(on, ApplyStartAtLogin(on));
            !problem.empty()) {
            return Fail(ToTerminal(problem));
        }
    }
    if (wanted->integer) {
        session.Profile().SetInt(wanted->section, wanted->name, static_cast<int32_t>(*number));
    } else if (wanted->path) {
        session.Profile().SetPath(wanted->section, wanted->name, text);
    } else {
        session.Profile().SetText(wanted->section, wanted->name, text);
    }
    // The exit status is that of writing the profile.
    return session.SyncProfile();
}

int SetPassword(const std::vector<std::string>& words) {
    if (words.size() != 1) {
        return UsageError(kConfigCommand,
                          "config set-password takes no arguments; it reads the password from "
                          "standard input");
    }
    Session session;
    if (int locked = session.Lock()) return locked;
    if (int open = session.OpenProfile()) return open;
    std::optional<std::string> typed = ReadSecretLine("SMTP password: ");
    if (!typed) return Fail("no password on standard input");
    std::size_t replaced = 0;
    std::string password = text::Utf8ToCp932(*typed, &replaced);
    // The typed UTF-8 copy is overwritten as soon as it has been converted.
    typed->assign(typed->size(), '\0');
    // An empty line passes both checks and is stored as an empty password.
    if (replaced != 0 || password.find('\0') != std::string::npos) {
        return Fail("the password holds characters that cannot be stored");
    }
    // The limit counts CP932 bytes, not characters: 40 two-byte characters are 80 bytes and
    // refused.
    if (password.size() > kPasswordLimit) {
        return Fail("the password is longer than 64 bytes, more than the profile can keep");
    }
    // The account the password belongs to names it in the keyring.
    MailSettings account;
    // Read from the profile as stored, without defaults, to name the keyring entry.
    account.SmtpUser = session.Profile().GetText(kSectionMail, "SmtpUser", "");
    account.SmtpServer = session.Profile().GetText(kSectionMail, "SmtpServer", "");
    account.SmtpPass = std::move(password);
    const std::optional<PasswordPlace> place =
        SavePassword(session.Profile(), account, &session.Keyring());
    // Overwritten whether the save succeeded or not.
    account.SmtpPass.assign(account.SmtpPass.size(), '\0');
    if (!place) {
        return Fail("no keyring answers and no password key: " + session.Profile().KeyError());
    }
    // The profile is written before the place is reported; if writing fails, nothing is printed
    // and that failure is the exit status.
    if (int rc = session.SyncProfile()) return rc;
    if (place->where == PasswordPlace::Keyring) {
        std::puts("The SMTP password is stored in the desktop's keyring.");
    } else {
        std::printf(
            "The SMTP password is stored scrambled in the settings file (%s): no keyring "
            "answers (%s).\n",
            session.Profile().FileName().c_str(), place->keyringError.c_str());
    }
    return kExitOk;
}

int RunConfig(const Args& args) {
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kConfigCommand, "unknown option " + unknown);
    if (words.empty()) return UsageError(kConfigCommand, "expected get, set, set-password or show");
    const std::string& action = words[0];
    if (action == "get") return Get(words);
    if (action == "set") return Set(words);
    if (action == "set-password") return SetPassword(words);
    if (action == "show") return Show(words);
    return UsageError(kConfigCommand,
                      "unknown action '" + action + "' (get, set, set-password, show)");
}

}  // namespace

const Subcommand kConfigCommand{
    "config",
    "get SECTION NAME | set SECTION NAME VALUE | set-password | show",
    "Show or change the settings that the desktop program's settings dialogs edit.",
    "  get SECTION NAME        print one value (as the program uses it, defaults filled in)\n"
    "  set SECTION NAME VALUE  store a value: a whole number or a text, as the value's type is;\n"
    "                          a value the settings dialogs refuse is refused with their message;\n"
    "                          BaseSet StartAtLogin 1 writes the desktop's autostart entry\n"
    "                          ($XDG_CONFIG_HOME/autostart/zentrova.desktop), 0 removes it\n"
    "  set-password            read the SMTP password from standard input (no echo on a\n"
    "                          terminal) and store it in the desktop's keyring, or scrambled\n"
    "                          in the settings file where no keyring answers; an empty line\n"
    "                          clears it\n"
    "  show                    print every value; the password only as (set) or (unset)\n"
    "\n"
    "Sections: BaseSet, MailComSet, NoticeMathod, ScheduleControl. The password is never\n"
    "printed and never taken from the command line. 'set' and 'set-password' are refused\n"
    "(exit 3) while the desktop program or 'zentrova-cli run' is running. 'get' and 'show'\n"
    "write nothing, not even a profile that is not there yet.\n",
    RunConfig,
};

}  // namespace zentrova::cli
