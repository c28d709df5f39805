/*
 * Turns mail-script text into tokens and reads string expressions from them. A Lexer walks the
 * bytes once, tracking line, column and whether it stands at a line's start. Each branch of Run
 * either emits a token and advances, or records the first error in the caller's SyntaxError and
 * stops. ParseStringExpression consumes String tokens and vbCrLf/vbTab names joined by Ampersand
 * tokens. IsStringExpression runs both to test that a whole text is exactly one such expression.
 */
#include "script/ScriptSyntax.h"

#include "text/Encoding.h"
#include "text/Literal.h"

namespace zentrova::script {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

class Lexer {
public:
    Lexer(std::string_view s, SyntaxError* error) : s_(s), error_(error) {}

    std::optional<std::vector<Token>> Run() {
        while (i_ < s_.size()) {
            unsigned char c = At(i_);
            if (c == ' ' || c == '\t') {
                Advance(1);
            } else if (c == '\n' || (c == '\r' && At(i_ + 1) == '\n')) {
                // The LineEnd takes the position of the break itself, before NewLine moves to
                // column 1 of the next line.
                Emit(TokenKind::LineEnd, {});
                NewLine(c == '\r' ? 2 : 1);
                startOfLine_ = true;
                // Skipping the reset at the loop's end keeps startOfLine_ true for the first
                // character of the next line.
                continue;
            } else if (c == '_' && (startOfLine_ || IsBlank(At(i_ - 1)))) {
                // Continue moves past the line break without emitting a LineEnd, so both physical
                // lines form one logical line.
                if (!Continue()) return std::nullopt;
                continue;
            } else if (IsAsciiLetter(c)) {
                std::size_t n = 1;
                while (IsAsciiLetter(At(i_ + n)) || IsDigit(At(i_ + n)) || At(i_ + n) == '_') ++n;
                Emit(TokenKind::Name, std::string(s_.substr(i_, n)));
                Advance(n);
            } else if (IsDigit(c) || (c == '-' && IsDigit(At(i_ + 1)))) {
                std::size_t n = 1;
                while (IsDigit(At(i_ + n))) ++n;
                Emit(TokenKind::Number, std::string(s_.substr(i_, n)));
                Advance(n);
            } else if (c == '"') {
                if (!String()) return std::nullopt;
            } else if (auto kind = Punctuation(c)) {
                Emit(*kind, std::string(1, static_cast<char>(c)));
                Advance(1);
            } else {
                return Fail(line_, column_,
                            IsControl(c) ? "制御文字は使えません"_sj : "使えない文字があります"_sj);
            }
            // Blanks reach here too, so a "_" after a blank is accepted through IsBlank rather
            // than through this flag.
            startOfLine_ = false;
        }
        // The last LineEnd marks the end of the text, after a final line break too.
        Emit(TokenKind::LineEnd, {});
        return std::move(tokens_);
    }

private:
    // Returning 0 past the end lets every lookahead skip a bounds check, since 0 matches no
    // character class tested above.
    unsigned char At(std::size_t k) const {
        return k < s_.size() ? static_cast<unsigned char>(s_[k]) : 0;
    }
    static bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
    static std::optional<TokenKind> Punctuation(unsigned char c) {
        switch (c) {
            case '.':
                return TokenKind::Dot;
            case '=':
                return TokenKind::Equals;
            case '(':
                return TokenKind::OpenParen;
            case ')':
                return TokenKind::CloseParen;
            case '&':
                return TokenKind::Ampersand;
            default:
                return std::nullopt;
        }
    }
    // Moves over single-byte characters; a double-byte character is one column.
    void Advance(std::size_t bytes, int columns = -1) {
        i_ += bytes;
        column_ += columns < 0 ? static_cast<int>(bytes) : columns;
    }
    void NewLine(std::size_t bytes) {
        i_ += bytes;
        ++line_;
        column_ = 1;
    }
    void Emit(TokenKind kind, std::string text) {
        tokens_.push_back({kind, std::move(text), line_, column_});
    }
    // Returning nullopt_t lets callers return the result of Fail as their empty optional. The
    // error is stored only when the caller passed a SyntaxError.
    std::nullopt_t Fail(int line, int column, const std::string& message) {
        if (error_) *error_ = {line, column, message};
        return std::nullopt;
    }

    // "_" followed by nothing but blanks up to the line end joins the next line to this one.
    bool Continue() {
        // The position of the "_" is kept so that both errors point at it rather than at where
        // scanning stopped.
        int line = line_;
        int column = column_;
        std::size_t k = i_ + 1;
        while (IsBlank(At(k))) ++k;
        if (At(k) == '\r' && At(k + 1) == '\n') {
            // The count runs from the "_" through its blanks and the break: for "_ \r\n" at i_ =
            // 10, k = 12 and NewLine(4) leaves i_ at 14.
            NewLine(k + 2 - i_);
        } else if (At(k) == '\n') {
            NewLine(k + 1 - i_);
        } else {
            Fail(line, column, "使えない文字があります"_sj);
            return false;
        }
        // A continuation needs a following line, so "_" followed by a break at the very end of the
        // text fails.
        if (i_ >= s_.size()) {
            Fail(line, column, "行継続の後に行がありません"_sj);
            return false;
        }
        return true;
    }

    bool String() {
        int line = line_;
        int column = column_;
        std::string value;
        Advance(1);
        for (;;) {
            // Any end of text, CR or LF before the closing quote is reported at the opening
            // quote's position.
            if (i_ >= s_.size() || At(i_) == '\n' || At(i_) == '\r') {
                Fail(line, column, "文字列が閉じていません"_sj);
                return false;
            }
            unsigned char c = At(i_);
            if (c == '"') {
                // For "a""b", the first quote of the pair is followed by another, so the value
                // gets one quote and both are skipped, giving a"b.
                if (At(i_ + 1) != '"') break;
                value += '"';
                Advance(2);
            } else if (IsControl(c)) {
                Fail(line_, column_, "文字列の中に制御文字があります"_sj);
                return false;
            } else if (text::Cp932CharLength(s_, i_) == 2) {
                value.append(s_.substr(i_, 2));
                Advance(2, 1);
            } else {
                value += static_cast<char>(c);
                Advance(1);
            }
        }
        // The token carries the opening quote's line and column, not the position at the end of
        // the string.
        tokens_.push_back({TokenKind::String, std::move(value), line, column});
        Advance(1);
        return true;
    }

    std::string_view s_;
    SyntaxError* error_;
    std::vector<Token> tokens_;
    std::size_t i_ = 0;
    int line_ = 1;
    int column_ = 1;
    bool startOfLine_ = true;
};

}  // namespace

// Only ASCII letters fold, so other bytes, including those of CP932 characters, must match
// exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<std::vector<Token>> TokenizeScript(std::string_view script, SyntaxError* error) {
    return Lexer(script, error).Run();
}

std::optional<std::string> ParseStringExpression(const std::vector<Token>& tokens, std::size_t& pos,
                                                 SyntaxError* error) {
    std::string value;
    for (;;) {
        // Running off the list returns empty without writing an error.
        if (pos >= tokens.size()) return std::nullopt;  // a token list always ends with LineEnd
        const Token& t = tokens[pos];
        if (t.kind == TokenKind::String) {
            value += t.text;
        } else if (t.kind == TokenKind::Name && EqualsIgnoreCase(t.text, "vbCrLf")) {
            value += "\r\n";
        } else if (t.kind == TokenKind::Name && EqualsIgnoreCase(t.text, "vbTab")) {
            value += '\t';
        } else {
            if (error) *error = {t.line, t.column, "文字列が必要です"_sj};
            return std::nullopt;
        }
        ++pos;
        // For "a" & vbTab the tokens are String, Ampersand, Name, LineEnd, so this returns "a"
        // plus a tab with pos at 3, on the LineEnd.
        if (pos >= tokens.size() || tokens[pos].kind != TokenKind::Ampersand) return value;
        ++pos;
    }
}

bool IsStringExpression(std::string_view text) {
    for (unsigned char c : text) {
        // CR and LF fail here, so the text cannot span lines. Tabs pass because they are blanks
        // between tokens, and the lexer still rejects them inside strings.
        if (IsControl(c) && c != '\t') return false;
    }
    auto tokens = TokenizeScript(text, nullptr);
    if (!tokens) return false;
    std::size_t pos = 0;
    if (!ParseStringExpression(*tokens, pos, nullptr)) return false;
    // Without line breaks the list ends with a single LineEnd, so exactly that one token must
    // remain after the expression.
    return pos + 1 == tokens->size() && (*tokens)[pos].kind == TokenKind::LineEnd;
}

}  // namespace zentrova::script
