#include "log/OperationLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "text/Encoding.h"

namespace zentrova {

namespace {

// The escape of a one-byte character, or nothing when it is shown as it is.
std::string_view EscapeOf(unsigned char c, char (&hex)[5]) {
    switch (c) {
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        default:
            break;
    }
    if (c >= 0x20 && c != 0x7F && !text::IsCp932LeadByte(c)) return {};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex[0] = '\\';
    hex[1] = 'x';
    hex[2] = kDigits[c >> 4];
    hex[3] = kDigits[c & 0xF];
    hex[4] = '\0';
    return std::string_view(hex, 4);
}

}  // namespace

std::size_t EscapeControlsInto(std::string_view s, char* out, std::size_t maxBytes,
                               std::size_t* consumed) {
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t length = text::Cp932CharLength(s, at);
        char hex[5];
        std::string_view piece = s.substr(at, length);
        if (length == 1) {
            if (std::string_view escape = EscapeOf(static_cast<unsigned char>(s[at]), hex);
                !escape.empty()) {
                piece = escape;
            }
        }
        if (written + piece.size() > maxBytes) break;
        if (out) std::memcpy(out + written, piece.data(), piece.size());
        written += piece.size();
        at += length;
    }
    if (consumed) *consumed = at;
    return written;
}

std::string EscapeControls(std::string_view s, std::size_t maxBytes, std::size_t* consumed) {
    // Measured first, so that the text is written once into a string of its size.
    std::size_t taken = 0;
    std::string out(EscapeControlsInto(s, nullptr, maxBytes, &taken), '\0');
    EscapeControlsInto(s.substr(0, taken), out.data(), out.size(), consumed);
    return out;
}

int OperationLog::Add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddV(format, args);
    va_end(args);
    return 0;
}

int OperationLog::AddV(const char* format, va_list args) {
    // A line a listener adds is its own; only this one is a failure.
    const bool failure = std::exchange(failure_, false);
    std::array<char, kSlotBytes>& slot = slots_[static_cast<std::size_t>(writeIndex_)];
    slot.fill('\0');

    CalendarTime now = clock_.Now();
    // The stamp has a fixed place; a clock value out of its range could only make it longer.
    char stamp[64];
    int stampLength = std::snprintf(stamp, sizeof stamp, "%02d/%02d %02d:%02d:%02d ", now.month,
                                    now.day, now.hour, now.minute, now.second);
    std::memcpy(slot.data(), stamp,
                static_cast<std::size_t>(std::clamp(stampLength, 0, kStampBytes)));

    // One byte more than fits tells whether the 112th byte starts a character that is cut off;
    // an escape only makes the text longer, so no more is needed to fill the line.
    char message[kMessageBytes + 2];
    int n = std::vsnprintf(message, sizeof message, format, args);
    std::size_t length =
        n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), kMessageBytes + 1);
    // Straight into the zero-filled slot: no allocation per line.
    EscapeControlsInto(std::string_view(message, length), slot.data() + kStampBytes, kMessageBytes);

    int written = writeIndex_;
    if (++writeIndex_ == kSlots) {
        writeIndex_ = 0;
        wrapped_ = true;
    }

    // Copies, so that a listener may add or remove listeners while it is called.
    if (!listeners_.empty()) {
        std::vector<std::pair<int, Listener>> listeners = listeners_;
        for (const auto& [id, listener] : listeners) listener(Slot(written));
    }
    if (failure && !failureListeners_.empty()) {
        std::vector<std::pair<int, Listener>> listeners = failureListeners_;
        for (const auto& [id, listener] : listeners) listener(Slot(written));
    }
    failure_ = failure;
    return 0;
}

int OperationLog::AddFailure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddFailureV(format, args);
    va_end(args);
    return 0;
}

int OperationLog::AddFailureV(const char* format, va_list args) {
    failure_ = true;
    AddV(format, args);
    failure_ = false;
    return 0;
}

void OperationLog::AddContinuedFailure(std::string_view head, std::string_view text) {
    failure_ = true;
    AddContinued(head, text);
    failure_ = false;
}

std::string OperationLog::NewestLines(int n) const {
    n = std::min(n, kSlots);
    if (n <= 0) return {};
    int first;
    if (wrapped_) {
        first = writeIndex_ - n;
        if (first < 0) first += kSlots;
    } else if (n > writeIndex_) {
        n = writeIndex_;
        first = 0;
    } else {
        first = writeIndex_ - n;
    }
    std::string pane;
    pane.reserve(static_cast<std::size_t>(n) * (kSlotBytes + 1));
    for (int i = 0, slot = first; i < n; ++i, ++slot) {
        if (slot == kSlots) slot = 0;
        pane += Slot(slot);
        pane += "\r\n";
    }
    return pane;
}

int OperationLog::LinesForHeight(int pixels, int lineHeight) {
    if (pixels <= 0 || lineHeight <= 0) return 0;
    return std::min(pixels / lineHeight, kSlots);
}

void OperationLog::AddContinued(std::string_view head, std::string_view text) {
    // Escaped here, so that the lines are cut where the escaped text ends, not later by Add.
    std::string line = EscapeControls(head);
    for (int continuation = 0; continuation <= kMaxContinuations; ++continuation) {
        if (continuation > 0) line = "  ";
        std::size_t taken = 0;
        const std::string piece = EscapeControls(
            text, kMessageBytes - std::min<std::size_t>(line.size(), kMessageBytes), &taken);
        // A head that leaves no room still gets its line; the text then starts on the next.
        line += piece;
        text.remove_prefix(taken);
        Add("%s", line.c_str());
        if (text.empty()) return;
    }
}

std::string_view OperationLog::Slot(int index) const {
    if (index < 0 || index >= kSlots) return {};
    const char* data = slots_[static_cast<std::size_t>(index)].data();
    return std::string_view(data, std::strlen(data));
}

int OperationLog::AddListener(Listener listener, Lines lines) {
    int id = nextListenerId_++;
    (lines == Lines::All ? listeners_ : failureListeners_).emplace_back(id, std::move(listener));
    return id;
}

void OperationLog::RemoveListener(int id) {
    const auto same = [id](const auto& entry) { return entry.first == id; };
    std::erase_if(listeners_, same);
    std::erase_if(failureListeners_, same);
}

}  // namespace zentrova
