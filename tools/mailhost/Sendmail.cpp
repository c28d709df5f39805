#include <signal.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "os/Paths.h"
#include "os/Process.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"
#include "tools/mailhost/Transport.h"

namespace zentrova::mailhost {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The first line of what sendmail said, fit for a CP932 log line.
std::string FirstLine(std::FILE* f) {
    std::rewind(f);
    char buf[512];
    if (!std::fgets(buf, sizeof buf, f)) return {};
    std::string line(buf);
    line.erase(std::min(line.find_first_of("\r\n"), line.size()));
    std::string cp932 = text::Utf8ToCp932(line);
    for (char& c : cp932) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return cp932;
}

}  // namespace

std::optional<Failure> SendWithSendmail(const std::string& from,
                                        const std::vector<std::string>& recipients,
                                        const std::string& message, const TimeLimits& limits) {
    const char* env = std::getenv("SENDMAIL");
    const std::string path = env && *env ? env : "/usr/sbin/sendmail";
    const std::string shown = os::PathForDisplay(path);

    // Files, not pipes, on both sides: neither side can block on the other.
    File input(std::tmpfile());
    File output(std::tmpfile());
    if (!input || !output ||
        std::fwrite(message.data(), 1, message.size(), input.get()) != message.size() ||
        std::fflush(input.get()) != 0) {
        return Failure{EX_TEMPFAIL, "一時ファイルを作成できません"_sj};
    }
    std::rewind(input.get());

    std::vector<std::string> argv = {path, "-oi", "-f", from, "--"};
    argv.insert(argv.end(), recipients.begin(), recipients.end());
    int err = 0;
    os::SpawnIo io;
    io.inputFd = fileno(input.get());
    io.outputFd = fileno(output.get());
    auto child = os::Process::Spawn(argv, io, &err);
    if (!child) {
        return Failure{EX_UNAVAILABLE, text::Format("sendmail を起動できません (%s): %s"_sjf,
                                                    shown.c_str(), std::strerror(err))};
    }
    os::Process::Status st = child->Poll(static_cast<int>(limits.totalMs));
    if (st.state == os::Process::State::Running) {
        // Our own child: stopping it is ours to do, and it must not outlive the time limit.
        // A child that has ended on its own meanwhile needs no signal: the poll tells either way.
        (void)child->Signal(SIGTERM);
        if (child->Poll(TimeLimits::kStopGraceMs).state == os::Process::State::Running) {
            (void)child->Signal(SIGKILL);
            child->Poll(TimeLimits::kStopGraceMs);
        }
        // It had the whole message: it may have queued it before it hung.
        return Failure{EX_IOERR,
                       text::Format("sendmail が時間内に終わりません (%s, 送信結果は不明)"_sjf,
                                    shown.c_str())};
    }
    if (st.state == os::Process::State::Exited && st.exitCode == 0) return std::nullopt;
    std::string said = FirstLine(output.get());
    // Its own sysexits code passes through (75 from sendmail is its own "try again"); a
    // sendmail that died of a signal may have queued the message already.
    const bool killed = st.state != os::Process::State::Exited || st.exitCode > 128;
    int code = killed                                                ? EX_IOERR
               : (st.exitCode >= EX__BASE && st.exitCode <= EX__MAX) ? st.exitCode
                                                                     : EX_UNAVAILABLE;
    return Failure{code, text::Format("sendmail がエラーで終了しました (%s, 終了コード %d): %s"_sjf,
                                      shown.c_str(), st.exitCode, said.c_str())};
}

}  // namespace zentrova::mailhost
