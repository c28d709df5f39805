#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ports/Prompts.h"

namespace zentrova::testing {

// Prompts answered from queues that the test fills beforehand; every text shown is recorded
// (CP932, as the controller passes it). A prompt with no answer queued is answered with
// Cancel and recorded in Unexpected(), so a test can tell that the code asked something it
// did not expect.
class ScriptedPrompts final : public Prompts {
public:
    struct DigestAnswer {
        bool confirm = true;
        std::optional<std::string> to;  // the address the user leaves in the box; none: unchanged
    };

    // ---- answers ------------------------------------------------------------------------
    void QueueOkCancel(bool ok) { okCancel_.push_back(ok); }
    void QueueOpenFile(std::optional<std::string> path) { openFiles_.push_back(std::move(path)); }
    void QueueSaveFile(std::optional<std::string> path) { saveFiles_.push_back(std::move(path)); }
    void QueueDigest(DigestAnswer answer) { digests_.push_back(std::move(answer)); }
    // Runs while the digest confirmation is open, before it is answered: the timers keep
    // running under a modal dialog.
    std::function<void()> whileConfirming;

    // ---- what was shown -------------------------------------------------------------------
    const std::vector<std::string>& Messages() const { return messages_; }
    // The severity of each message, in the order of Messages().
    const std::vector<Severity>& Severities() const { return severities_; }
    const std::vector<std::string>& Questions() const { return questions_; }
    // How each question was put, in the order of Questions().
    const std::vector<Question>& QuestionKinds() const { return questionKinds_; }
    const std::vector<std::string>& OpenTitles() const { return openTitles_; }
    int SaveDialogs() const { return saveDialogs_; }
    const std::vector<std::string>& DigestTitles() const { return digestTitles_; }
    const std::vector<std::string>& Unexpected() const { return unexpected_; }
    // Answers still queued (a test that queued more than the code asked for can check this).
    std::size_t Pending() const {
        return okCancel_.size() + openFiles_.size() + saveFiles_.size() + digests_.size();
    }

    // ---- Prompts ----------------------------------------------------------------------------
    bool AskOkCancel(const std::string& text, Question kind) override {
        questions_.push_back(text);
        questionKinds_.push_back(kind);
        if (okCancel_.empty()) return Unasked("AskOkCancel: " + text);
        bool ok = okCancel_.front();
        okCancel_.pop_front();
        return ok;
    }
    void ShowMessage(Severity severity, const std::string& text) override {
        messages_.push_back(text);
        severities_.push_back(severity);
    }
    bool ConfirmDigest(const std::string& title, std::string& to) override {
        if (whileConfirming) whileConfirming();
        digestTitles_.push_back(title);
        if (digests_.empty()) return Unasked("ConfirmDigest: " + title);
        DigestAnswer a = std::move(digests_.front());
        digests_.pop_front();
        if (a.confirm && a.to) to = *a.to;
        return a.confirm;
    }
    bool ChooseOpenFile(const std::string& title, std::string& path) override {
        openTitles_.push_back(title);
        return Take(openFiles_, path, "ChooseOpenFile: " + title);
    }
    bool ChooseSaveFile(std::string& path) override {
        ++saveDialogs_;
        return Take(saveFiles_, path, "ChooseSaveFile");
    }

private:
    bool Unasked(std::string what) {
        unexpected_.push_back(std::move(what));
        return false;
    }
    bool Take(std::deque<std::optional<std::string>>& queue, std::string& path, std::string what) {
        if (queue.empty()) return Unasked(std::move(what));
        std::optional<std::string> answer = std::move(queue.front());
        queue.pop_front();
        if (!answer) return false;
        path = *answer;
        return true;
    }

    std::deque<bool> okCancel_;
    std::deque<std::optional<std::string>> openFiles_;
    std::deque<std::optional<std::string>> saveFiles_;
    std::deque<DigestAnswer> digests_;
    std::vector<std::string> messages_;
    std::vector<Severity> severities_;
    std::vector<std::string> questions_;
    std::vector<Question> questionKinds_;
    std::vector<std::string> openTitles_;
    int saveDialogs_ = 0;
    std::vector<std::string> digestTitles_;
    std::vector<std::string> unexpected_;
};

}  // namespace zentrova::testing
