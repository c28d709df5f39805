/*
 * Adds, syncs and removes a document's calendar sources and logs each outcome. Add checks the
 * folder, URL and trust, probes the URL with one GET to choose between a feed and CalDAV, lets
 * SourceSyncer discover calendars, then saves the source and its password. A feed's probe answer
 * waits in firstAnswer_ for the next Sync, so it is not fetched twice. Sync runs SyncOne on each
 * stored source, collects the failures of sources that had been fine, and saves the table once if
 * anything changed it; NotifierSources runs it from the engine under a fresh time budget and
 * publishes the status.
 */
#include "sources/SourceService.h"

#include <algorithm>
#include <utility>

#include "schedule/ImportReport.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova::sources {
namespace {

// As many rows of a report as a file read logs.
constexpr std::size_t kLoggedRows = 20;

// A source as the log names it: its address (ASCII), CP932 for the log.
std::string Label(const Source& s) { return text::Utf8ToCp932(s.url); }

// A leading byte-order mark and whitespace are skipped. "\r\nBEGIN:VCALENDAR" counts as a
// calendar; an HTML page does not.
bool LooksLikeCalendar(const HttpResponse& r) {
    std::string_view body(r.body);
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    // The min covers npos: an all-whitespace body is emptied and so is not a calendar.
    body.remove_prefix(std::min(body.find_first_not_of(" \t\r\n"), body.size()));
    return body.starts_with("BEGIN:VCALENDAR");
}

}  // namespace

SourceService::SourceService(Document& doc, OperationLog& log, HttpClient& http,
                             std::function<bool()> saveTable)
    : doc_(doc), log_(log), http_(http), saveTable_(std::move(saveTable)) {}

std::vector<Source> SourceService::List() const { return LoadSources(doc_.base.TempDir); }

std::string SourceService::FolderProblem() const {
    if (std::string problem = doc_.WorkFolderProblem(); !problem.empty()) return problem;
    return doc_.WorkingCopyProblem();
}

SourceService::Added SourceService::Add(const std::string& typed, const std::string& user,
                                        const std::string& password, HttpTrust trust) {
    Added added;
    // This is reset first, so a failed add cannot leave an earlier add's answer for a later sync.
    firstAnswer_.reset();
    if (std::string problem = FolderProblem(); !problem.empty()) {
        added.reason = problem;
        return added;
    }
    Source source;
    source.url = NormalizeSourceUrl(typed);
    source.user = user;
    if (source.url.empty()) {
        added.reason = "URL が正しくありません（http、https、webcal）"_sj;
        return added;
    }
    if (std::string refused = CheckTrust(trust); !refused.empty()) {
        added.reason = refused;
        return added;
    }
    source.trust = std::move(trust);
    const std::vector<Source> existing = List();
    const std::optional<int> id = FreeSourceId(existing);
    if (!id) {
        added.reason = "これ以上カレンダーを追加できません"_sj;
        return added;
    }
    source.id = *id;
    // One GET tells a published calendar from a CalDAV server, whose URL answers a GET with a
    // page or an error, never a calendar.
    HttpRequest probe{"GET", source.url, {}, {}, user, password, source.trust};
    HttpResponse answer = http_.Send(probe);
    // The fingerprint travels with a transport failure, so the reason can show a refused
    // certificate.
    if (answer.failure != HttpResponse::Failure::None) {
        added.reason =
            FailureText({answer.failure, answer.status, answer.detail, answer.fingerprint});
        return added;
    }
    // A refusal of the credentials ends the add here instead of being taken for a CalDAV server.
    if (answer.status == 401 || answer.status == 403) {
        added.reason = FailureText({answer.failure, answer.status, answer.detail, {}});
        return added;
    }
    // Any other answer (404, 405, a 200 page) is treated as CalDAV.
    source.kind =
        answer.Ok() && LooksLikeCalendar(answer) ? Source::Kind::Feed : Source::Kind::CalDav;
    SourceSyncer syncer(http_, doc_.table, {doc_.base.IcsHorizonWeeks});
    if (std::string why = syncer.Discover(source, password); !why.empty()) {
        added.reason = why;
        return added;
    }
    if (const os::FileStatus saved = SaveSource(doc_.base.TempDir, source); !saved) {
        added.reason = "カレンダーの設定を保存できません。"_sj + os::FileErrorText(saved.error());
        return added;
    }
    // The password is stored only when a user was given, and the result of storing it does not
    // stop the add.
    if (!user.empty()) (void)StoreSourcePassword(Passwords(), source, password);  // either place
    log_.Add("カレンダーを追加しました：%s（%d件のカレンダー）"_sjf, Label(source).c_str(),
             static_cast<int>(source.calendars.size()));
    added.id = source.id;
    if (source.kind == Source::Kind::Feed) firstAnswer_.emplace(source.id, std::move(answer));
    return added;
}

// The trust is checked and normalized before the search, so a bad trust is refused even for an
// unknown id.
std::string SourceService::SetTrust(int id, HttpTrust trust) {
    if (std::string refused = CheckTrust(trust); !refused.empty()) return refused;
    for (Source& source : List()) {
        if (source.id != id) continue;
        source.trust = std::move(trust);
        if (const os::FileStatus saved = SaveSource(doc_.base.TempDir, source); !saved)
            return "カレンダーの設定を保存できません。"_sj + os::FileErrorText(saved.error());
        log_.Add("カレンダーの証明書の確認方法を変更しました：%s（%s）"_sjf, Label(source).c_str(),
                 text::Utf8ToCp932(TrustText(source.trust)).c_str());
        return {};
    }
    return text::Format("番号 %d のカレンダーは有りません"_sjf, id);
}

bool SourceService::SyncOne(Source& source, const HttpResponse* fetched, bool* tableChanged) {
    // This is taken before Sync updates the source. Only a source that last succeeded or never
    // synced adds its failure to newFailures_, so a failure repeated every tick is reported once.
    const bool wentWell = source.lastOk || source.lastSync.empty();
    SourceSyncer syncer(http_, doc_.table, {doc_.base.IcsHorizonWeeks});
    const SyncOutcome outcome =
        syncer.Sync(source, LoadSourcePassword(Passwords(), source), fetched);
    outcomes_.emplace_back(source.id, outcome);
    for (const std::string& name : outcome.dropped) {
        log_.Add("カレンダー「%s」はサーバーから削除されたため同期をやめました：%s"_sjf,
                 text::Utf8ToCp932(name).c_str(), Label(source).c_str());
    }
    if (outcome.ok && outcome.changed) {
        *tableChanged = true;
        log_.Add("カレンダーを同期しました：%s（%d件）"_sjf, Label(source).c_str(),
                 outcome.entries);
        for (const std::string& line : schedule::Lines(outcome.report, kLoggedRows)) {
            // The report's summary line is skipped.
            if (line != schedule::SummaryLine(outcome.report)) log_.Add("%s", line.c_str());
        }
    } else if (!outcome.ok) {
        const std::string line = "カレンダーを同期できません："_sj + Label(source) + " " +
                                 outcome.reason + "（前回の予定のままです）"_sj;
        log_.AddContinuedFailure({}, line);
        if (wentWell) newFailures_.push_back(line);
    }
    // The source is saved whatever the outcome, so its updated state persists. A save failure
    // makes the result false even when the sync went well.
    if (const os::FileStatus saved = SaveSource(doc_.base.TempDir, source); !saved) {
        log_.AddContinuedFailure(
            {}, "カレンダーの設定を保存できません。"_sj + os::FileErrorText(saved.error()));
        return false;
    }
    return outcome.ok;
}

bool SourceService::Sync(std::optional<int> id) {
    // The answer of an add is fresh only for the sync that follows it.
    const std::optional<std::pair<int, HttpResponse>> first = std::exchange(firstAnswer_, {});
    outcomes_.clear();
    newFailures_.clear();
    if (std::string problem = FolderProblem(); !problem.empty()) {
        log_.AddContinuedFailure({}, problem);
        return false;
    }
    bool ok = true;
    bool changed = false;
    bool found = false;
    for (Source& source : List()) {
        if (id && source.id != *id) continue;
        found = true;
        const HttpResponse* fetched = first && first->first == source.id ? &first->second : nullptr;
        // The call comes before && ok, so a failed source does not short-circuit the syncs of the
        // sources after it.
        ok = SyncOne(source, fetched, &changed) && ok;
    }
    // The table is saved once, after all sources, and only if one changed it.
    if (changed) ok = saveTable_() && ok;
    // An id that matches no source gives false; with no id, an empty list gives true.
    return ok && (found || !id);
}

bool SourceService::Remove(int id) {
    for (const Source& source : List()) {
        if (source.id != id) continue;
        // Entries and the password go before the file, so a failed file removal leaves a source
        // that no longer has them.
        RemoveSourceEntries(doc_.table, id);
        ClearSourcePassword(Passwords(), source);
        const bool saved = saveTable_();
        if (const os::FileStatus removed = RemoveSourceFile(doc_.base.TempDir, id); !removed) {
            log_.AddContinuedFailure(
                {}, "カレンダーの設定を削除できません。"_sj + os::FileErrorText(removed.error()));
            return false;
        }
        log_.Add("カレンダーを削除しました：%s"_sjf, Label(source).c_str());
        return saved;
    }
    return false;
}

std::string SourcesStatusText(const std::vector<Source>& sources) {
    // Only sources that synced at least once and failed last time count; with none, the status
    // text is empty.
    const auto failed = std::count_if(sources.begin(), sources.end(), [](const Source& s) {
        return !s.lastOk && !s.lastSync.empty();
    });
    if (failed == 0) return {};
    return text::Format("カレンダー同期失敗 %d"_sjf, static_cast<int>(failed));
}

void PublishSources(Controller& view, const SourceService& service) {
    view.SetSourcesStatus(SourcesStatusText(service.List()));
    for (const std::string& line : service.NewFailures()) view.ReportSourceTrouble(line);
}

NotifierSources::NotifierSources(Document& doc, Controller& view)
    : view_(view), service_(doc, view.Log(), http_, [&view] { return view.SaveTableNow(); }) {
    // Each engine run restarts the budget, so all requests of one sync share kSyncBudgetSeconds.
    view_.Engine().SetSourceSync([this] {
        http_.StartBudget(kSyncBudgetSeconds);
        (void)service_.Sync();  // each failure is logged
        PublishSources(view_, service_);
    });
    // What the stored records say until the first sync.
    PublishSources(view_, service_);
}

// The callback is cleared so the engine stops calling into this object once it is destroyed.
NotifierSources::~NotifierSources() { view_.Engine().SetSourceSync({}); }

}  // namespace zentrova::sources
