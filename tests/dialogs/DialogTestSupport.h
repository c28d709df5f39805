#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "FakeEventLoop.h"
#include "ScheduleFiles.h"
#include "ScriptedPrompts.h"
#include "app/ZentrovaDoc.h"
#include "app/ZentrovaView.h"
#include "gui/dialogs/DialogSupport.h"
#include "ports/Profile.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// A document and controller on a memory profile, a fake clock and loop, with the work folder in
// a temporary directory.
struct DialogHarness {
    explicit DialogHarness(int year = 2008, int month = 4, int day = 9, int hour = 8,
                           int minute = 0)
        : clock(year, month, day, hour, minute) {
        doc = std::make_unique<CZentrovaDoc>(clock, profile, workDir.path().toStdString());
        view = std::make_unique<CZentrovaView>(*doc, loop, prompts);
    }

    // The newest log line's message (UTF-8, without the time stamp), or empty.
    QString LastLogMessage() const {
        std::string lines = view->Log().NewestLines(1);
        if (lines.size() < OperationLog::kStampBytes) return {};
        lines = lines.substr(OperationLog::kStampBytes);
        while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();
        return QString::fromStdString(text::Cp932ToUtf8(lines));
    }
    std::string LogText() const { return view->Log().NewestLines(OperationLog::kSlots); }

    // A schedule file row: date, start, end, subject, and the five method switches of the file
    // ("1,0,0,0,0" = at the date and time).
    static std::string Row(const std::string& date, const std::string& start,
                           const std::string& end, const std::string& subject,
                           const std::string& methods = "1,0,0,0,0") {
        return date + "," + start + "," + end + "," + subject + ",body," + methods + ",0,0,,,0,,,,";
    }
    // Writes a schedule file (rows in UTF-8, stored as CP932 with CR LF) into the work folder.
    std::string WriteCsv(const std::string& name, const std::vector<std::string>& rows) const {
        return WriteScheduleFile(workDir.path().toStdString() + "/" + name, rows);
    }
    // Replaces the table by the rows.
    void LoadTable(const std::vector<std::string>& rows) {
        doc->table.ReadScheduleCsv(ScheduleTable::Replace, WriteCsv("table.csv", rows), 0);
    }

    QTemporaryDir workDir;
    FakeClock clock;
    MemoryProfile profile;
    FakeEventLoop loop;
    ScriptedPrompts prompts;
    std::unique_ptr<CZentrovaDoc> doc;
    std::unique_ptr<CZentrovaView> view;
};

// Message boxes that record what they show and answer questions from a queue (OK when empty
// is not assumed: an unexpected question is recorded and answered with Cancel).
struct RecordedMessages {
    std::vector<QString> messages;
    std::vector<QString> questions;
    std::deque<bool> answers;
    int unexpected = 0;

    DialogMessages Install() {
        DialogMessages m;
        m.message = [this](QWidget*, const QString& text, Severity) { messages.push_back(text); };
        m.askOkCancel = [this](QWidget*, const QString& text) {
            questions.push_back(text);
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

// The control with the given resource number: every object name is a kind, the number and a
// readable name ("edit1011ScheduleFile").
template <typename T>
T* Control(QWidget* dialog, int id) {
    const QRegularExpression name(QStringLiteral("^[a-z]+%1[A-Z]").arg(id));
    const QList<T*> found = dialog->findChildren<T*>(name);
    return found.size() == 1 ? found.first() : nullptr;
}

// Runs act on the modal dialog as soon as an exec() has shown it (the command functions build
// and run their dialog themselves).
inline void WhenModal(std::function<void(QDialog*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

inline std::string Sj(const char* utf8) { return text::Utf8ToCp932(utf8); }

}  // namespace zentrova::testing

// A QtTest main with private XDG folders (nothing touches the user's profile) and the offscreen
// platform unless another is asked for.
#define ZENTROVA_DIALOG_TEST_MAIN(TestClass)                                                    \
    int main(int argc, char** argv) {                                                           \
        QTemporaryDir xdg;                                                                      \
        for (const char* var :                                                                  \
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {       \
            const QString dir = xdg.path() + QLatin1Char('/') + QLatin1String(var);             \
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
