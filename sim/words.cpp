// Words and numbers of the control language.

#include "control.h"

namespace sim {

namespace {

// Gives 10 to 15 for letters whatever the base; the caller rejects digits that are too large for
// its base.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal, or hex after "0x"; no sign, no blanks. A leading 0 is still decimal.
bool parse_magnitude(const std::string& w, std::size_t at, unsigned long long* out) {
    int base = 10;
    // Needs at least one character after the prefix, so a bare "0x" stays decimal and fails at the
    // x.
    if (w.size() > at + 2 && w[at] == '0' && (w[at + 1] == 'x' || w[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    // Catches the empty word and a lone "-".
    if (at >= w.size()) return false;
    unsigned long long v = 0;
    for (std::size_t i = at; i < w.size(); ++i) {
        int d = hex_value(w[i]);
        if (d < 0 || d >= base) return false;
        // Tested before multiplying, as the product could wrap unnoticed. With v at
        // 1844674407370955161 in base 10, a next digit of 5 gives exactly the largest 64-bit value
        // and passes; a 6 lowers the limit to 1844674407370955160 and is refused.
        if (v > (~0ULL - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) return false;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    *out = v;
    return true;
}

// The limit max is itself allowed. *out is written only on success.
bool parse_unsigned(const std::string& w, unsigned long long max, unsigned long long* out) {
    unsigned long long v = 0;
    if (!parse_magnitude(w, 0, &v) || v > max) return false;
    *out = v;
    return true;
}

// Holds values to the 32-bit range although the result is wider. The minus is stripped before the
// magnitude is read, so "-0x10" gives -16.
bool parse_signed(const std::string& w, long long* out) {
    bool negative = !w.empty() && w[0] == '-';
    unsigned long long v = 0;
    if (!parse_magnitude(w, negative ? 1 : 0, &v)) return false;
    // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
    if (v > (negative ? 2147483648ULL : 2147483647ULL)) return false;
    *out = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return true;
}

}  // namespace

// Returns the complaint, or an empty string when the word fits. A type not tested here, such as
// text, accepts every word.
std::string check_word(const std::string& word, const std::string& type) {
    unsigned long long u = 0;
    long long s = 0;
    if (type == "u64" && !parse_unsigned(word, UINT64_MAX, &u)) return "not an unsigned 64-bit number";
    if ((type == "u32" || type == "ms") && !parse_unsigned(word, UINT32_MAX, &u))
        return "not an unsigned 32-bit number";
    if (type == "id16" && !parse_unsigned(word, 0xFFFF, &u)) return "not a 16-bit id";
    if (type == "i32" && !parse_signed(word, &s)) return "not a 32-bit number";
    return "";
}

// The words were checked against their types before the verb runs.
uint64 Args::u64(std::size_t i) const {
    // Remains 0 if the word does not parse. The full range is allowed here because narrower limits
    // belong to check_word.
    unsigned long long v = 0;
    parse_unsigned(text(i), ~0ULL, &v);
    return v;
}
unsigned int Args::u32(std::size_t i) const { return static_cast<unsigned int>(u64(i)); }
int Args::i32(std::size_t i) const {
    long long v = 0;
    parse_signed(text(i), &v);
    return static_cast<int>(v);
}

// Splits at spaces and tabs. Quotes and backslashes are special only in a word that begins with a
// quote, so ab"c is taken literally, and "" gives an empty word. A blank line succeeds with no
// words. On failure *words still holds the words completed before the error.
bool split_words(const std::string& line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        std::string word;
        if (line[i] != '"') {
            while (i < n && !blank(line[i])) word += line[i++];
            words->push_back(word);
            continue;
        }
        ++i;  // opening quote
        bool closed = false;
        while (i < n) {
            char c = line[i++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c != '\\') {
                word += c;
                continue;
            }
            // A backslash ending the line leaves closed false, so it is reported as an
            // unterminated word.
            if (i >= n) break;
            char e = line[i++];
            switch (e) {
                case 'r': word += '\r'; break;
                case 'n': word += '\n'; break;
                case 't': word += '\t'; break;
                case '\\': word += '\\'; break;
                case '"': word += '"'; break;
                case 'x': {
                    // A digit past the end of the line counts as invalid, so the line is never
                    // read beyond its size.
                    int hi = i < n ? hex_value(line[i]) : -1;
                    int lo = i + 1 < n ? hex_value(line[i + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        *error = "bad \\x escape (two hex digits expected)";
                        return false;
                    }
                    // \x41 gives 4 * 16 + 1 = 65, the letter A. Together with the cases above this
                    // reads back everything escape() writes in quoted form.
                    word += static_cast<char>(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default: *error = std::string("unknown escape \\") + e; return false;
            }
        }
        if (!closed) {
            *error = "unterminated quoted word";
            return false;
        }
        // Refuses "a"b instead of guessing whether one or two words were meant.
        if (i < n && !blank(line[i])) {
            *error = "quoted word must be followed by a blank";
            return false;
        }
        words->push_back(word);
    }
    return true;
}

}  // namespace sim
