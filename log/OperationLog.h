#pragma once

#include <array>
#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ports/Clock.h"
#include "text/Format.h"

namespace zentrova {

// A log line shows each control character escaped ("\r", "\n", "\t", else "\xHH", DEL too), so
// that a bare CR or LF from a schedule file cannot split a line of the pane, of standard output
// or of the daily file, and an ESC cannot drive a terminal. The text is read as CP932
// characters: a double-byte character is kept whole (no trail byte is a control), and a lead
// byte without its trail is escaped as well, lest it pair with an escape's backslash (a valid
// trail byte) into a character that was never there. Backslashes stay as they are: the line is
// for reading, and a CP932 text shows its own backslashes. At most maxBytes of escaped text are
// produced, never ending inside a character or an escape; *consumed tells how much of s they
// cover. Escaped text escapes to itself.
std::string EscapeControls(std::string_view s, std::size_t maxBytes = std::string_view::npos,
                           std::size_t* consumed = nullptr);
// The same into out (room for maxBytes; nullptr only measures); returns the bytes written.
std::size_t EscapeControlsInto(std::string_view s, char* out, std::size_t maxBytes,
                               std::size_t* consumed = nullptr);

// The operation log: the newest 200 lines of what the program did, in memory only. Each line is
// a 15-byte time stamp "MM/DD hh:mm:ss " and a message of at most 112 CP932 bytes. The store is
// fixed; front ends show NewestLines() for the height of their pane and listen for new lines.
class OperationLog {
public:
    static constexpr int kSlots = 200;
    static constexpr int kSlotBytes = 128;  // the last byte is always the terminator
    static constexpr int kStampBytes = 15;
    static constexpr int kMessageBytes = kSlotBytes - 1 - kStampBytes;  // 112
    static constexpr int kLineHeight = 13;                              // pixels per pane line

    // Receives each new line (CP932, time stamp included, without a line end).
    using Listener = std::function<void(std::string_view line)>;

    explicit OperationLog(const Clock& clock) : clock_(clock) {}

    // Appends one line stamped with the clock's time. The format is a fixed text; variable text
    // goes in through %s. Control characters are escaped (EscapeControls); a message longer than
    // 112 bytes is then cut on a character boundary. Always returns 0.
    int Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int AddV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // A Japanese format, "..."_sjf, checked against the arguments when the call compiles.
    template <typename... Args>
    int Add(text::CheckedFormat<std::type_identity_t<Args>...> format, Args... args) {
        return Add("%s", text::Format(format, args...).c_str());
    }

    // Appends head followed by text. Text that does not fit goes on up to kMaxContinuations
    // further lines, each indented by two blanks and cut on a character boundary, so that a long
    // reason (a server's reply after the step that failed) is not lost at the 112th byte.
    static constexpr int kMaxContinuations = 2;
    void AddContinued(std::string_view head, std::string_view text);

    // The same for a line that tells a failure: the log keeps it as any other line, and the
    // failure listeners get it besides, so a front end without a window can set failures apart
    // (on stderr, at the journal's error priority) from the record of what was done.
    int AddFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int AddFailureV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    template <typename... Args>
    int AddFailure(text::CheckedFormat<std::type_identity_t<Args>...> format, Args... args) {
        return AddFailure("%s", text::Format(format, args...).c_str());
    }
    void AddContinuedFailure(std::string_view head, std::string_view text);

    // The text of a pane that holds n lines: the newest min(n, 200) lines, oldest first, each
    // followed by CR LF. Empty for n <= 0 and before the first line.
    std::string NewestLines(int n) const;

    // How many lines a pane of the given height shows (rounded down, at most 200).
    static int LinesForHeight(int pixels, int lineHeight = kLineHeight);

    // The store, for front ends that load the history before they listen.
    int WriteIndex() const { return writeIndex_; }
    bool Wrapped() const { return wrapped_; }
    std::string_view Slot(int index) const;

    // Registers a listener of every line, or of the failure lines only (called after the
    // listeners of every line); the returned id removes it again.
    enum class Lines { All, Failures };
    int AddListener(Listener listener, Lines lines = Lines::All);
    void RemoveListener(int id);

private:
    const Clock& clock_;
    std::array<std::array<char, kSlotBytes>, kSlots> slots_{};
    int writeIndex_ = 0;
    bool wrapped_ = false;
    std::vector<std::pair<int, Listener>> listeners_;
    std::vector<std::pair<int, Listener>> failureListeners_;
    bool failure_ = false;  // the line being added tells a failure
    int nextListenerId_ = 1;
};

}  // namespace zentrova
