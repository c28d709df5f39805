#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Controller.h"
#include "app/Document.h"
#include "log/OperationLog.h"
#include "sources/Http.h"
#include "sources/SourceStore.h"
#include "sources/SourceSync.h"

// The calendar sources as the front ends use them: add (with discovery), sync one or all,
// remove; each writes its record, logs what happened in the operation log and saves the working
// copy when the table changed.
namespace zentrova::sources {

class SourceService {
public:
    // saveTable writes the working copy and says whether it could (the controller's save, which
    // logs a failure).
    SourceService(Document& doc, OperationLog& log, HttpClient& http,
                  std::function<bool()> saveTable);

    std::vector<Source> List() const;

    struct Added {
        std::optional<int> id;
        std::string reason;  // CP932, when not added
    };
    // url as typed (http, https, webcal); user empty for none; trust as typed (CheckTrust),
    // none for the system store. A URL whose answer is a calendar (text/calendar or
    // BEGIN:VCALENDAR) is a feed, else a CalDAV server is looked for there. A feed's answer
    // stands as the first sync's when Sync of the new source follows.
    Added Add(const std::string& url, const std::string& user, const std::string& password,
              HttpTrust trust = {});
    // Changes how the source's certificates are trusted; the reason (CP932) when it cannot be
    // used or no source has the id, else empty.
    std::string SetTrust(int id, HttpTrust trust);

    // Syncs the source with that id (all when none); false when any failed (each is logged).
    // Nothing is synced while the work folder or the working copy cannot be used.
    bool Sync(std::optional<int> id = std::nullopt);
    // Removes the source, its entries, its record and its password; false when none has the id.
    bool Remove(int id);

    // The last outcome of each source synced by the latest Sync, by id.
    const std::vector<std::pair<int, SyncOutcome>>& LastOutcomes() const { return outcomes_; }
    // The log lines of the sources whose sync failed in the latest Sync after one that went
    // well, or at their first: what deserves a notice once, not at every poll.
    const std::vector<std::string>& NewFailures() const { return newFailures_; }

private:
    SourcePasswords Passwords() const { return {doc_.profile, doc_.passwords.keyring}; }
    // Syncs one source, records and logs it; true when it went well.
    bool SyncOne(Source& source, const HttpResponse* fetched, bool* tableChanged);
    std::string FolderProblem() const;

    Document& doc_;
    OperationLog& log_;
    HttpClient& http_;
    std::function<bool()> saveTable_;
    std::vector<std::pair<int, SyncOutcome>> outcomes_;
    std::vector<std::string> newFailures_;
    // The answer that made the latest added source a feed, for its first sync only.
    std::optional<std::pair<int, HttpResponse>> firstAnswer_;
};

// The text of the calendar sources' status pane (StatusPane::Sources): how many sources' latest
// sync failed, empty when none did. CP932.
std::string SourcesStatusText(const std::vector<Source>& sources);
// Tells the controller the pane's text from the stored sources, and each new failure of the
// latest Sync of service.
void PublishSources(Controller& view, const SourceService& service);

// The calendar sources of a notifier (`run`, the desktop program): its engine syncs them on its
// tick, at the daily job and at a reload notice, on the loop's thread, at most
// kSyncBudgetSeconds at a time. For as long as this lives.
class NotifierSources {
public:
    NotifierSources(Document& doc, Controller& view);
    ~NotifierSources();
    NotifierSources(const NotifierSources&) = delete;
    NotifierSources& operator=(const NotifierSources&) = delete;

private:
    Controller& view_;
    CurlHttpClient http_;
    SourceService service_;
};

}  // namespace zentrova::sources
