// The one builder of outbound lines: keyword, fields, terminator, within a
// fixed capacity, always with room for the terminator.
//
// Pieces are collected first and laid out when the line is taken; for a line
// that fits, collecting them allocates nothing, and Line hands it out where
// it was written (the builder lives on the sending thread's stack), so a line
// that fits costs nothing beyond its bytes. Fixed pieces (the keyword, key pieces, numbers) are small and
// go out whole; free texts share what room is left, so a text too long for
// the line is cut and the pieces after it still fit. A cut falls on a whole UTF-8 character and
// never between a caret and its code letter. Several over-long texts get
// equal shares; a text shorter than its share keeps all of it.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "link/syntax/escaping.h"
#include "state/ids.h"  // LowBits, how Id writes an id

namespace norvane {

struct LineLimits {
    std::size_t line;   // capacity including the terminating NUL
    std::size_t field;  // capacity of one formatted number field, NUL included
};

constexpr LineLimits kCommandLine{5000, 256};
constexpr LineLimits kEventLine{1024, 500};
constexpr LineLimits kRelayLine{256, 20};

constexpr const char* kTerminator = "\r";
constexpr const char* kEventTerminator = " \r";

class LineBuilder {
public:
    LineBuilder(LineLimits limits, std::string_view keyword);
    LineBuilder(const LineBuilder& other);
    LineBuilder& operator=(const LineBuilder& other);

    // A fixed piece such as " moverID=0".
    LineBuilder& Piece(std::string_view piece);
    // A number field: " scHandler=" and the value in decimal. A field longer
    // than the field buffer is left out.
    LineBuilder& Number(std::string_view keyPiece, std::int32_t value);
    // A 64-bit id, written from its low 32 bits as a signed number.
    LineBuilder& Id(std::string_view keyPiece, std::uint64_t value);
    // A text field: the key piece and the caret-escaped value.
    LineBuilder& Text(std::string_view keyPiece, std::string_view value);
    // A text field whose value is used as given (already escaped, or an echo).
    LineBuilder& Verbatim(std::string_view keyPiece, std::string_view value);
    // An identifier sent unescaped, except the bytes that could end or split
    // a line (see identifier_escape).
    LineBuilder& Identifier(std::string_view keyPiece, std::string_view value);

    // The finished line with its terminator (at most two bytes).
    std::string Finish(const char* terminator) const;
    // The same line, valid while the builder lives and is not changed: for a
    // line that fits, the builder's own bytes with the terminator after them.
    std::string_view Line(const char* terminator);
    // The line without a terminator, laid out as if one followed.
    std::string Body() const;
    // Whether every piece went out whole.
    bool Complete() const;

private:
    // The pieces lie one after the other in the store: each part is its
    // fixed bytes, then its free text (escaped as it was added).
    struct Part {
        std::size_t fixed;  // goes out whole, or the part is left out
        std::size_t text;   // free text after it, cut to the room left
    };
    // A line that fits its buffer, however large, is kept here, so building
    // it allocates nothing and taking it allocates the line alone. Only the
    // pieces of a line that has to be cut may overflow to the heap.
    static constexpr std::size_t kInlineBytes = kCommandLine.line;
    static constexpr std::size_t kInlineParts = 24;

    // Room kept for the longest terminator, " \r".
    static constexpr std::size_t kTerminatorRoom = 2;
    // The most digits (with the sign) of a 32-bit number.
    static constexpr std::size_t kMaxDigits = 11;

    // The fast paths, inline, write straight into the inline store when there
    // is surely room; the Stored ones take every other case.
    void StartPart();
    // A new part with its fixed bytes.
    void BeginPart(std::string_view fixed);
    void BeginStoredPart(std::string_view fixed);
    LineBuilder& StoredNumber(std::string_view keyPiece, std::int32_t value);
    LineBuilder& StoredVerbatim(std::string_view keyPiece, std::string_view value);
    std::string_view LaidLine(const char* terminator);
    void AppendFixed(std::string_view bytes);
    void AppendText(std::string_view bytes);
    void AppendEscaped(std::string_view value, const EscapeByByte& escapes);
    // Room in the inline store for a new part of up to bytes bytes.
    bool RoomInline(std::size_t bytes) const {
        return spill_.empty() && partCount_ < kInlineParts && size_ + bytes <= kInlineBytes;
    }
    void Store(const char* bytes, std::size_t size);
    const char* Data() const { return spill_.empty() ? inline_ : spill_.data(); }
    std::size_t PartCount() const { return partCount_; }
    const Part& PartAt(std::size_t i) const { return i < kInlineParts ? parts_[i] : moreParts_[i - kInlineParts]; }
    Part& LastPart() { return partCount_ <= kInlineParts ? parts_[partCount_ - 1] : moreParts_.back(); }
    // The line laid out, with extra bytes of capacity for what follows.
    std::string Lay(std::size_t extra) const;

    LineLimits limits_;
    std::size_t size_ = 0;  // bytes stored
    // Between the two counts, which every piece updates: side by side the
    // compiler updates them with one 16-byte load and store, and the load
    // after the constructor's two 8-byte stores cannot take their values
    // from the store buffer and waits for them to reach the cache.
    bool fieldDropped_ = false;
    std::size_t partCount_ = 0;
    std::string spill_;  // the store once it outgrew inline_
    std::vector<Part> moreParts_;
    std::string laid_;  // Line's line when it had to be laid out
    Part parts_[kInlineParts];
    char inline_[kInlineBytes];
};

// Copies bytes to at, where an empty view may point nowhere.
inline void CopyBytes(char* at, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
}

// Inline, as the pieces below: a keyword or key piece of a length known
// where the line is built is copied without a call.
inline LineBuilder::LineBuilder(LineLimits limits, std::string_view keyword) : limits_(limits) {
    if (keyword.size() <= kInlineBytes) {
        CopyBytes(inline_, keyword);
        parts_[0] = Part{keyword.size(), 0};
        partCount_ = 1;
        size_ = keyword.size();
        return;
    }
    StartPart();
    AppendFixed(keyword);
}

inline void LineBuilder::BeginPart(std::string_view fixed) {
    if (!RoomInline(fixed.size())) return BeginStoredPart(fixed);
    CopyBytes(inline_ + size_, fixed);
    parts_[partCount_++] = Part{fixed.size(), 0};
    size_ += fixed.size();
}

inline LineBuilder& LineBuilder::Number(std::string_view keyPiece, std::int32_t value) {
    if (!RoomInline(keyPiece.size() + kMaxDigits)) return StoredNumber(keyPiece, value);
    // Key and digits written in place, kept only if the field fits.
    char* const at = inline_ + size_;
    CopyBytes(at, keyPiece);
    char* const digits = at + keyPiece.size();
    const auto length = static_cast<std::size_t>(std::to_chars(digits, digits + kMaxDigits, value).ptr - digits);
    if (keyPiece.size() + length + 1 > limits_.field) {
        fieldDropped_ = true;
    } else {
        parts_[partCount_++] = Part{keyPiece.size() + length, 0};
        size_ += keyPiece.size() + length;
    }
    return *this;
}

inline LineBuilder& LineBuilder::Id(std::string_view keyPiece, std::uint64_t value) {
    return Number(keyPiece, LowBits(value));
}

inline LineBuilder& LineBuilder::Verbatim(std::string_view keyPiece, std::string_view value) {
    if (!RoomInline(keyPiece.size() + value.size())) return StoredVerbatim(keyPiece, value);
    char* const at = inline_ + size_;
    CopyBytes(at, keyPiece);
    CopyBytes(at + keyPiece.size(), value);
    parts_[partCount_++] = Part{keyPiece.size(), value.size()};
    size_ += keyPiece.size() + value.size();
    return *this;
}

inline std::string_view LineBuilder::Line(const char* terminator) {
    const std::size_t size = terminator[0] == '\0' ? 0 : terminator[1] == '\0' ? 1 : kTerminatorRoom;
    // Nothing to cut: the terminator goes after the bytes as they lie (a
    // line within the room is in the inline store).
    if (limits_.line <= kInlineBytes && size_ + kTerminatorRoom + 1 <= limits_.line) {
        for (std::size_t i = 0; i < size; ++i) inline_[size_ + i] = terminator[i];
        return std::string_view(inline_, size_ + size);
    }
    return LaidLine(terminator);
}

// As WholeCharacterLength (state/utf8.h), for caret-escaped text: the prefix does not end
// between a caret and the code letter after it.
std::size_t EscapedTextLength(std::string_view text, std::size_t limit);

}  // namespace norvane
