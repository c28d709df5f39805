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

std::string Controller::MailTestQuestion(const MailSettings& dialogValues) {
    // The address as PrepareMailTest cuts it: the one the mail goes to.
    return text::Format("%s 宛にテストメールを送信します"_sjf,
                        Cut(dialogValues.FromAddress, kAddressRoom).c_str());
}

namespace {

// What the user reads first: that the mail went out, or what kind of trouble kept it back.
const std::string& MailTestHeadline(MailFailure failure) {
    switch (failure) {
        case MailFailure::None:
            return "送信しました"_sj;
        case MailFailure::Login:
            return "認証に失敗しました"_sj;
        case MailFailure::Connection:
            return "サーバーに接続できません"_sj;
        case MailFailure::Recipient:
            return "宛先が拒否されました"_sj;
        case MailFailure::Other:
            break;
    }
    return "メールを送信できませんでした"_sj;
}

}  // namespace

std::string Controller::MailTestResultText(const MailSendResult& sendResult,
                                           const std::string& errorText) {
    // The mail host's own first line says what went wrong; the C library's text for its exit
    // code (77 reads "File descriptor in bad state") never did, nor did the bare code.
    std::string result = MailTestHeadline(ClassifyMailFailure(sendResult, errorText));
    if (sendResult.kind == MailSendResult::Kind::Ended && sendResult.code != 0)
        result += text::Format("（終了コード %d）"_sjf, sendResult.code);
    const std::string line = mail::WithoutLineEnd(errorText);
    if (!line.empty()) result += " " + line;
    return result;
}

Controller::MailTestMessage Controller::LogMailTestResult(const MailSendResult& sendResult,
                                                          const std::string& errorText) {
    std::string detail = mail::WithoutLineEnd(errorText);
    if (sendResult.kind == MailSendResult::Kind::NotPrepared) {
        const std::string folderLine = text::Format("作業用のデータが作成出来ません。%s"_sjf,
                                                    os::PathForDisplay(doc_.base.TempDir).c_str());
        AddLog("%s", folderLine.c_str());
        if (!errorText.empty()) LogMailError(log_, errorText);
        detail = folderLine;
    } else {
        log_.AddContinued("テストメール送信結果："_sj, MailTestResultText(sendResult, errorText));
    }
    if (sendResult.Sent()) {
        return {
            Severity::Information,
            "テストが終わりました。\n\nテストにエラーが無ければ、テストメールを確認して下さい。\n\n"
            "メールが受信出来ていれば、通信設定の[OK]ボタンを押して設定を保存して下さい。"_sj};
    }
    // The kind in words, the server's reply on a line of its own beneath.
    std::string text = MailTestHeadline(ClassifyMailFailure(sendResult, errorText));
    if (!detail.empty()) text += "\n\n" + detail;
    return {Severity::Error, text};
}

void Controller::FinishMailTest(const MailSendResult& sendResult, const std::string& errorText) {
    const MailTestMessage message = LogMailTestResult(sendResult, errorText);
    prompts_.ShowMessage(message.severity, message.text);
}

void Controller::LogPasswordPlace() {
    doc_.EnsurePassword();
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
