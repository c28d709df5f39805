// The mail test of the communication settings: one synchronous send, with the values as they
// stand in the dialog, to the sender's own address.
#include <memory>
#include <string>

#include "app/Controller.h"
#include "app/MailAccount.h"
#include "notify/EntryText.h"
#include "os/Paths.h"
#include "text/ByteLimits.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {

namespace {

constexpr std::size_t kAddressRoom = text::kLineBytes;
constexpr std::size_t kAccountRoom = text::kShortTextBytes;

std::string Cut(std::string s, std::size_t room) {
    text::CutCp932(s, room);
    return s;
}

}  // namespace

std::unique_ptr<MailSender> Controller::PrepareMailTest(const MailSettings& v) {
    AddLog("%s", "テストメール送信開始"_sj.c_str());
    // The dialog's fields are not limited like the saved settings: cut them as the saved ones are.
    MailSettings account = v;
    account.Name = Cut(v.Name, kAddressRoom);
    account.FromAddress = Cut(v.FromAddress, kAddressRoom);
    account.SmtpServer = Cut(v.SmtpServer, kAddressRoom);
    account.SmtpUser = Cut(v.SmtpUser, kAccountRoom);
    account.SmtpPass = Cut(v.SmtpPass, kAccountRoom);
    auto m = std::make_unique<MailSender>();
    UseMailAccount(*m, account, doc_.base);
    const std::string& self = m->Account.FromAddress;
    m->MailTo = self;
    m->MailCc = self;
    m->MailBcc = self;
    m->MailSubject = "スケジュール通知　テストメール"_sj;
    m->MailBody =
        "\"メール送信テストの実施 \" & VbCrLf & \"このメールが受信できたら通信設定は完了です。\""_sj;
    return m;
}

std::string Controller::MailTestResultText(const MailSendResult& sendResult,
                                           const std::string& errorText) {
    // The mail host's own first line says what went wrong; the C library's text for its exit
    // code (77 reads "File descriptor in bad state") never did.
    return text::Format("0x%08x %s", static_cast<unsigned>(sendResult.code),
                        mail::WithoutLineEnd(errorText).c_str());
}

void Controller::FinishMailTest(const MailSendResult& sendResult, const std::string& errorText) {
    if (sendResult.kind == MailSendResult::Kind::NotPrepared) {
        AddLog("作業用のデータが作成出来ません。%s"_sjf,
               os::PathForDisplay(doc_.base.TempDir).c_str());
        if (!errorText.empty()) LogMailError(log_, errorText);
        return;
    }
    log_.AddContinued("テストメール送信結果："_sj, MailTestResultText(sendResult, errorText));
    if (sendResult.Sent()) {
        prompts_.ShowMessage(
            Severity::Information,
            "テストが終わりました。\n\nテストにエラーが無ければ、テストメールを確認して下さい。\n\n"
            "メールが受信出来ていれば、通信設定の[OK]ボタンを押して設定を保存して下さい。"_sj);
    }
}

void Controller::LogPasswordPlace() {
    const PasswordPlace& place = doc_.passwordPlace;
    if (place.moved && !doc_.mail.SmtpPass.empty()) {
        AddLog("%s",
               "SMTPパスワードを設定ファイルからデスクトップのキーリングへ移しました"_sj.c_str());
        return;
    }
    if (doc_.mail.UseSmtpServer == 0 || doc_.mail.Attestation != 1) return;
    // The login will fail: say so now, with the reason when it may sit in a keyring out of reach.
    if (doc_.mail.SmtpPass.empty()) {
        if (place.keyringError.empty()) {
            AddLog("%s", "SMTPパスワードが設定されていません"_sj.c_str());
        } else {
            AddLog("SMTPパスワードが設定されていません（キーリングを使用できません：%s）"_sjf,
                   text::Utf8ToCp932(place.keyringError).c_str());
        }
        return;
    }
    if (place.where == PasswordPlace::Keyring) {
        AddLog("%s", "SMTPパスワードはデスクトップのキーリングに保管されています"_sj.c_str());
    } else if (place.keyringError.empty()) {
        AddLog("%s", "SMTPパスワードは設定ファイルに保管されています"_sj.c_str());
    } else {
        AddLog(
            "SMTPパスワードは設定ファイルに保管されています（キーリングを使用できません：%s）"_sjf,
            text::Utf8ToCp932(place.keyringError).c_str());
    }
}

MailSendResult Controller::RunMailTest(const MailSettings& dialogValues) {
    std::unique_ptr<MailSender> sender = PrepareMailTest(dialogValues);
    const MailSendResult result = sender->SendAndWait();
    FinishMailTest(result, sender->MailErrorText);
    return result;
}

}  // namespace zentrova
