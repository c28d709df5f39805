/*
 * Turns a mail script's tokens into a MailJob, walking them once with a cursor and accepting only
 * one fixed sequence of statements. Run checks the CreateObject statement and then loops over
 * "sMail." statements: property assignments write job fields, Configuration statements store
 * settings through the kFields table of member pointers, and Send ends the script. Each check
 * either advances pos_ or records the first error with its token's line and column and returns
 * false. ReadMailScript turns that error into an EX_DATAERR failure. A property assigned twice
 * keeps its last value.
 */
#include "tools/mailhost/ScriptReader.h"

#include <sysexits.h>

#include <algorithm>
#include <vector>

#include "script/ScriptSyntax.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova::mailhost {
namespace {

using script::EqualsIgnoreCase;
using script::SyntaxError;
using script::Token;
using script::TokenKind;

// One configuration field: a number or a text, and where it goes in the job.
struct FieldForm {
    // Exactly one of number and text is set in each entry; Configuration chooses the token kind it
    // expects by whether number is set.
    std::string_view name;
    std::optional<long long> MailJob::*number;
    std::string MailJob::*text;
};

// Names are the part after the configuration namespace and are compared ignoring case.
const FieldForm kFields[] = {
    {"sendusing", &MailJob::sendUsing, nullptr},
    {"smtpserver", nullptr, &MailJob::server},
    {"smtpserverport", &MailJob::port, nullptr},
    {"smtpauthenticate", &MailJob::authenticate, nullptr},
    {"sendusername", nullptr, &MailJob::user},
    {"sendpassword", nullptr, &MailJob::password},
    {script::kFieldTlsFingerprint, nullptr, &MailJob::tlsFingerprint},
    {script::kFieldTlsCaFile, nullptr, &MailJob::tlsCaFile},
};

class Reader {
public:
    explicit Reader(const std::vector<Token>& tokens) : t_(tokens) {}

    bool Run(MailJob& job) {
        SkipBlankLines();
        if (!Word("Set") || !Word("sMail") || !Expect(TokenKind::Equals) || !Word("CreateObject") ||
            !Expect(TokenKind::OpenParen)) {
            return false;
        }
        if (Peek().kind != TokenKind::String || !EqualsIgnoreCase(Peek().text, "CDO.Message")) {
            return Fail(Peek(), "作成できるのは CDO.Message だけです"_sj);
        }
        ++pos_;
        if (!Expect(TokenKind::CloseParen) || !EndOfStatement()) return false;

        // Any Item assignment sets this flag and Update clears it, so Send fails when an Item
        // comes after the last Update.
        bool fieldsPending = false;
        for (;;) {
            SkipBlankLines();
            // Only the final LineEnd is left, so the script ended without reaching Send.
            if (pos_ + 1 >= t_.size()) return Fail(Peek(), "sMail.Send がありません"_sj);
            if (!Word("sMail") || !Expect(TokenKind::Dot)) return false;
            const Token& member = Peek();
            if (member.kind != TokenKind::Name) return Fail(member, "予期しない語句です"_sj);
            ++pos_;
            if (EqualsIgnoreCase(member.text, "Send")) {
                if (fieldsPending) return Fail(member, "Fields.Update がありません"_sj);
                if (!EndOfStatement()) return false;
                SkipBlankLines();
                // Only blank lines may follow Send; if pos_ stops short of the last token, some
                // other statement is there.
                if (pos_ + 1 < t_.size()) return Fail(Peek(), "Send の後に文があります"_sj);
                return true;
            }
            if (EqualsIgnoreCase(member.text, "Configuration")) {
                if (!Configuration(job, fieldsPending)) return false;
                continue;
            }
            const bool body = EqualsIgnoreCase(member.text, "TextBody");
            // The subject may carry tabs (vbTab), so it is an expression too, but of one line.
            const bool subject = EqualsIgnoreCase(member.text, "Subject");
            // TextBody is not in TextProperty, so the body flag supplies its target; Subject does
            // come from TextProperty and is only parsed differently.
            std::string* target = body ? &job.body : TextProperty(job, member.text);
            if (!target) return Fail(member, "未対応のプロパティです"_sj);
            if (!Expect(TokenKind::Equals)) return false;
            if (body || subject) {
                const Token& start = Peek();
                // ParseStringExpression advances pos_ past the expression itself and fills error
                // when it fails.
                auto value = script::ParseStringExpression(t_, pos_, &error);
                if (!value) return false;
                if (subject && value->find_first_of("\r\n") != std::string::npos)
                    return Fail(start, "件名に改行は使えません"_sj);
                *target = std::move(*value);
            } else {
                // The other properties take a single string literal, never an expression.
                if (Peek().kind != TokenKind::String) return Fail(Peek(), "文字列が必要です"_sj);
                *target = Peek().text;
                ++pos_;
            }
            if (!EndOfStatement()) return false;
        }
    }

    // Public so that ReadMailScript can read the reason after Run returns false.
    SyntaxError error;

private:
    // The token list always ends with a LineEnd, which stands for everything past the end.
    const Token& Peek() const { return t_[std::min(pos_, t_.size() - 1)]; }

    bool Fail(const Token& at, const std::string& message) {
        error = {at.line, at.column, message};
        return false;
    }
    bool Unexpected() {
        // A LineEnd here means the statement stopped short, not that a wrong word came.
        return Fail(Peek(), Peek().kind == TokenKind::LineEnd ? "文が途中で終わっています"_sj
                                                              : "予期しない語句です"_sj);
    }
    bool Expect(TokenKind kind) {
        if (Peek().kind != kind) return Unexpected();
        ++pos_;
        return true;
    }
    bool Word(const char* word) {
        if (Peek().kind != TokenKind::Name || !EqualsIgnoreCase(Peek().text, word))
            return Unexpected();
        ++pos_;
        return true;
    }
    bool EndOfStatement() {
        if (Peek().kind != TokenKind::LineEnd)
            return Fail(Peek(), "文の終わりに余分な語句があります"_sj);
        ++pos_;
        return true;
    }
    void SkipBlankLines() {
        while (pos_ + 1 < t_.size() && Peek().kind == TokenKind::LineEnd) ++pos_;
    }

    static std::string* TextProperty(MailJob& job, const std::string& name) {
        if (EqualsIgnoreCase(name, "From")) return &job.from;
        if (EqualsIgnoreCase(name, "To")) return &job.to;
        if (EqualsIgnoreCase(name, "Cc")) return &job.cc;
        if (EqualsIgnoreCase(name, "Bcc")) return &job.bcc;
        if (EqualsIgnoreCase(name, "Subject")) return &job.subject;
        return nullptr;
    }

    // After "sMail.Configuration": ".Fields.Update" or ".Fields.Item ("<namespace><field>") =
    // value".
    bool Configuration(MailJob& job, bool& fieldsPending) {
        if (!Expect(TokenKind::Dot) || !Word("Fields") || !Expect(TokenKind::Dot)) return false;
        const Token& verb = Peek();
        // Update is tested before Word("Item"), so Word's error is reported only when the verb is
        // neither.
        if (verb.kind == TokenKind::Name && EqualsIgnoreCase(verb.text, "Update")) {
            ++pos_;
            fieldsPending = false;
            return EndOfStatement();
        }
        if (!Word("Item") || !Expect(TokenKind::OpenParen)) return false;
        const Token& name = Peek();
        if (name.kind != TokenKind::String) return Fail(name, "文字列が必要です"_sj);
        const FieldForm* form = FindField(name.text);
        if (!form) return Fail(name, "未対応の設定項目です"_sj);
        ++pos_;
        if (!Expect(TokenKind::CloseParen) || !Expect(TokenKind::Equals)) return false;
        const Token& value = Peek();
        TokenKind wanted = form->number ? TokenKind::Number : TokenKind::String;
        if (value.kind != wanted) {
            return Fail(value,
                        wanted == TokenKind::Number ? "数値が必要です"_sj : "文字列が必要です"_sj);
        }
        if (!Store(job, *form, value)) return false;
        ++pos_;
        // Set only once a value has been stored, so a failing Item leaves configured unchanged.
        job.configured = true;
        fieldsPending = true;
        return EndOfStatement();
    }

    static const FieldForm* FindField(const std::string& fullName) {
        const std::string_view ns = script::kConfigurationNamespace;
        // The name must have something after the namespace: the namespace alone, or a shorter
        // string, matches no field.
        if (fullName.size() <= ns.size() ||
            !EqualsIgnoreCase(std::string_view(fullName).substr(0, ns.size()), ns)) {
            return nullptr;
        }
        std::string_view shortName = std::string_view(fullName).substr(ns.size());
        for (const auto& f : kFields) {
            if (EqualsIgnoreCase(shortName, f.name)) return &f;
        }
        return nullptr;
    }

    bool Store(MailJob& job, const FieldForm& form, const Token& value) {
        if (form.text) {
            job.*form.text = value.text;
            return true;
        }
        // 18 digits always fit; a longer number is no port or switch anyone means.
        std::size_t digits = value.text.size() - (value.text[0] == '-' ? 1 : 0);
        if (digits > 18) return Fail(value, "数値が大きすぎます"_sj);
        job.*form.number = std::stoll(value.text);
        return true;
    }

    const std::vector<Token>& t_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<MailJob> ReadMailScript(std::string_view script, const std::string& shownPath,
                                      Failure* failure) {
    SyntaxError error;
    // Tokenizing errors fill error directly; only when tokens exist is the Reader run, and its
    // error then replaces it.
    auto tokens = script::TokenizeScript(script, &error);
    if (tokens) {
        Reader reader(*tokens);
        MailJob job;
        if (reader.Run(job)) return job;
        error = reader.error;
    }
    if (failure) {
        *failure = {EX_DATAERR, text::Format("%s(%d, %d) syntax error: %s", shownPath.c_str(),
                                             error.line, error.column, error.message.c_str())};
    }
    return std::nullopt;
}

}  // namespace zentrova::mailhost
