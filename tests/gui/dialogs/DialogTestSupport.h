#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>
#include <QWidget>
#include <deque>
#include <string>
#include <vector>

#include "gui/dialogs/DialogSupport.h"
#include "support/QtDialogs.h"
#include "support/ScheduleFiles.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/ViewHarness.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// A document and controller on a memory profile, a fake clock and loop, with the work folder in
// a temporary directory.
struct DialogHarness : ViewHarness {
    explicit DialogHarness(int year = 2008, int month = 4, int day = 9, int hour = 8,
                           int minute = 0)
        : ViewHarness(FakeClock(year, month, day, hour, minute)) {
        Open(workDir.Path(), prompts);
    }
    ~DialogHarness() { Close(); }

    // The newest log line's message (UTF-8, without the time stamp), or empty.
    QString LastLogMessage() const {
        const std::vector<std::string> messages = LogMessages();
        return messages.empty() ? QString() : QString::fromStdString(messages.back());
    }
    std::string LogText() const { return view->Log().NewestLines(OperationLog::kSlots); }

    // A schedule file row: date, start, end, subject, and the five method switches of the file
    // ("1,0,0,0,0" = at the date and time).
    static std::string Row(const std::string& date, const std::string& start,
                           const std::string& end, const std::string& subject,
                           const std::string& methods = "1,0,0,0,0") {
        RowFields fields;
        fields.end = end;
        fields.body = "body";
        fields.methods = 0;
        for (int i = 0, bit = 1; i < static_cast<int>(methods.size()); i += 2, bit <<= 1)
            fields.methods |= methods[i] == '1' ? bit : 0;
        return testing::Row(date, start, subject, fields);
    }
    // Writes a schedule file (rows in UTF-8, stored as CP932 with CR LF) into the work folder.
    std::string WriteCsv(const std::string& name, const std::vector<std::string>& rows) const {
        return WriteScheduleFile(workDir / name, rows);
    }
    // Replaces the table by the rows.
    void LoadTable(const std::vector<std::string>& rows) {
        QVERIFY(doc->table.ReadScheduleCsv(ScheduleTable::Replace, WriteCsv("table.csv", rows), 0)
                    .ReadToEnd());
    }

    TempFolder workDir;
    ScriptedPrompts prompts;
};

// Message boxes that record what they show and answer questions from a queue (OK when empty
// is not assumed: an unexpected question is recorded and answered with Cancel).
struct RecordedMessages {
    std::vector<QString> messages;
    std::vector<QString> questions;
    std::vector<Question> kinds;  // how each question was put
    std::deque<bool> answers;
    int unexpected = 0;

    gui::DialogMessages Install() {
        gui::DialogMessages m;
        m.message = [this](QWidget*, const QString& text, Severity) { messages.push_back(text); };
        m.askOkCancel = [this](QWidget*, const QString& text, Question kind) {
            questions.push_back(text);
            kinds.push_back(kind);
            if (answers.empty()) {
                ++unexpected;
                return false;
            }
            bool ok = answers.front();
            answers.pop_front();
            return ok;
        };
        return m;
    }
};

// The one control of type T named `name`: a kind and a readable name ("editScheduleFile"). A
// name that no such control carries, or more than one, stops the test with a message naming it,
// where a null pointer would only crash it later.
template <typename T>
T* Control(QWidget* dialog, const QString& name) {
    const QList<T*> found = dialog->findChildren<T*>(name);
    if (found.size() != 1)
        qFatal("Control: %s has %d controls of type %s named \"%s\", not one",
               dialog->metaObject()->className(), static_cast<int>(found.size()),
               T::staticMetaObject.className(), qPrintable(name));
    return found.first();
}

inline std::string Sj(const char* utf8) { return text::Utf8ToCp932(utf8); }

}  // namespace zentrova::testing

// A QtTest main with private XDG folders (nothing touches the user's profile) and the offscreen
// platform unless another is asked for.
#define ZENTROVA_DIALOG_TEST_MAIN(TestClass)                                                    \
    int main(int argc, char** argv) {                                                           \
        const zentrova::testing::TempFolder xdg;                                                \
        for (const char* var :                                                                  \
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {       \
            const QString dir = QString::fromStdString(xdg / var);                              \
            QDir().mkpath(dir);                                                                 \
            QFile::setPermissions(                                                              \
                dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); \
            qputenv(var, dir.toLocal8Bit());                                                    \
        }                                                                                       \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                     \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                            \
        QApplication app(argc, argv);                                                           \
        TestClass test;                                                                         \
        return QTest::qExec(&test, argc, argv);                                                 \
    }
