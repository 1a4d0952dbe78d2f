#include "link/syntax/line_builder.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "link/syntax/escaping.h"
#include "state/utf8.h"

namespace norvane {
namespace {
// Shares of budget for texts of the given lengths: each text gets what it
// needs or an equal share of what the shorter ones left, whichever is less.
std::vector<std::size_t> Shares(const std::vector<std::size_t>& lengths, std::size_t budget) {
    // Sorts indices, not lengths, so each share lands at its text's own position. Lengths 10, 100
    // and 200 with a budget of 150: the first gets 10 of its 50, leaving 140, so the other two get
    // 70 each.
    std::vector<std::size_t> order(lengths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    std::vector<std::size_t> shares(lengths.size(), 0);
    std::size_t left = order.size();
    for (const std::size_t i : order) {
        // left is at least 1 here, and at the last text it is exactly 1, so that text may use the
        // whole remainder, rounding included.
        const std::size_t share = budget / left;
        shares[i] = std::min(lengths[i], share);
        budget -= shares[i];
        --left;
    }
    return shares;
}
}  // namespace

std::size_t EscapedTextLength(std::string_view text, std::size_t limit) {
    std::size_t length = WholeCharacterLength(text, limit);
    // With "ab^s" and limit 3 the prefix would end in the caret, so the length becomes 2. A caret
    // before a byte that is no code letter is kept.
    if (length > 0 && length < text.size() && text[length - 1] == '^' && IsEscapeCode(text[length])) --length;
    return length;
}

// Only the bytes stored are copied, not the whole inline store.
LineBuilder::LineBuilder(const LineBuilder& other)
    : limits_(other.limits_),
      size_(other.size_),
      fieldDropped_(other.fieldDropped_),
      partCount_(other.partCount_),
      spill_(other.spill_),
      moreParts_(other.moreParts_) {
    std::copy(other.parts_, other.parts_ + std::min(partCount_, kInlineParts), parts_);
    if (spill_.empty()) std::memcpy(inline_, other.inline_, size_);
}

LineBuilder& LineBuilder::operator=(const LineBuilder& other) {
    // Without this, self-assignment would hand memcpy overlapping memory, which is undefined.
    if (this == &other) return *this;
    limits_ = other.limits_;
    size_ = other.size_;
    partCount_ = other.partCount_;
    fieldDropped_ = other.fieldDropped_;
    spill_ = other.spill_;
    moreParts_ = other.moreParts_;
    std::copy(other.parts_, other.parts_ + std::min(partCount_, kInlineParts), parts_);
    if (spill_.empty()) std::memcpy(inline_, other.inline_, size_);
    return *this;
}

void LineBuilder::StartPart() {
    if (partCount_ < kInlineParts) {
        parts_[partCount_] = Part{0, 0};
    } else {
        moreParts_.push_back(Part{0, 0});
    }
    // Counts inline and overflow parts together; LastPart and PartAt choose the array from this
    // number.
    ++partCount_;
}

void LineBuilder::Store(const char* bytes, std::size_t size) {
    if (size == 0) return;
    if (spill_.empty() && size_ + size <= kInlineBytes) {
        std::memcpy(inline_ + size_, bytes, size);
    } else {
        // The inline bytes move over first, so the store stays contiguous. Once spill_ holds
        // bytes, all later ones go there.
        if (spill_.empty()) spill_.assign(inline_, size_);
        spill_.append(bytes, size);
    }
    size_ += size;
}

// Must come before any AppendText of the same part, because Lay reads a part as fixed bytes
// followed by text.
void LineBuilder::AppendFixed(std::string_view bytes) {
    Store(bytes.data(), bytes.size());
    LastPart().fixed += bytes.size();
}

void LineBuilder::AppendText(std::string_view bytes) {
    Store(bytes.data(), bytes.size());
    LastPart().text += bytes.size();
}

// Runs of bytes that pass unchanged are stored whole, each escape in between.
void LineBuilder::AppendEscaped(std::string_view value, const EscapeByByte& escapes) {
    const char* const bytes = value.data();
    const std::size_t size = value.size();
    const EscapeByByte& table = escapes;
    if (spill_.empty() && size_ + 2 * size <= kInlineBytes) {
        // Surely room: escaped straight into the store, each run of bytes that
        // pass found by reading alone and copied whole.
        char* const start = inline_ + size_;
        char* at = start;
        std::size_t run = 0;
        const auto passes = [&table, bytes](std::size_t i) {
            return table[static_cast<unsigned char>(bytes[i])] == nullptr;
        };
        for (std::size_t i = 0;; ++i) {
            // Four bytes a step while they all pass, then one at a time.
            while (i + 4 <= size && passes(i) && passes(i + 1) && passes(i + 2) && passes(i + 3)) i += 4;
            while (i < size && passes(i)) ++i;
            if (i > run) std::memcpy(at, bytes + run, i - run);  // an empty view may have no bytes at all
            at += i - run;
            if (i == size) break;
            const char* escape = table[static_cast<unsigned char>(bytes[i])];
            at[0] = escape[0];
            at[1] = escape[1];
            at += 2;
            run = i + 1;
        }
        const auto written = static_cast<std::size_t>(at - start);
        size_ += written;
        LastPart().text += written;
        return;
    }
    std::size_t run = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char* escape = table[static_cast<unsigned char>(bytes[i])];
        if (escape == nullptr) continue;
        AppendText(value.substr(run, i - run));
        AppendText(std::string_view(escape, 2));
        run = i + 1;
    }
    AppendText(value.substr(run));
}

void LineBuilder::BeginStoredPart(std::string_view fixed) {
    StartPart();
    AppendFixed(fixed);
}

LineBuilder& LineBuilder::Piece(std::string_view piece) {
    BeginPart(piece);
    return *this;
}

LineBuilder& LineBuilder::StoredNumber(std::string_view keyPiece, std::int32_t value) {
    char digits[16];
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    if (keyPiece.size() + length + 1 > limits_.field) {
        fieldDropped_ = true;
    } else {
        StartPart();
        AppendFixed(keyPiece);
        AppendFixed(std::string_view(digits, length));
    }
    return *this;
}

LineBuilder& LineBuilder::Text(std::string_view keyPiece, std::string_view value) {
    BeginPart(keyPiece);
    AppendEscaped(value, kTextEscapes);
    return *this;
}

LineBuilder& LineBuilder::StoredVerbatim(std::string_view keyPiece, std::string_view value) {
    StartPart();
    AppendFixed(keyPiece);
    AppendText(value);
    return *this;
}

LineBuilder& LineBuilder::Identifier(std::string_view keyPiece, std::string_view value) {
    BeginPart(keyPiece);
    AppendEscaped(value, kIdentifierEscapes);
    return *this;
}

std::string LineBuilder::Body() const { return Lay(0); }

std::string LineBuilder::Lay(std::size_t extra) const {
    // A limit of 1024 leaves 1021 bytes, plus two for the terminator and one for the NUL. The test
    // keeps the unsigned subtraction from wrapping at tiny limits.
    const std::size_t room = limits_.line > kTerminatorRoom + 1 ? limits_.line - kTerminatorRoom - 1 : 0;
    const char* data = Data();
    if (size_ <= room) {
        // Everything fits, as nearly always: nothing to share out or cut.
        std::string line;
        line.reserve(size_ + extra);
        line.append(data, size_);
        return line;
    }
    // Fixed pieces first, in order; one that does not fit ends the line there.
    std::size_t kept = 0;
    std::size_t fixedSize = 0;
    while (kept < PartCount() && fixedSize + PartAt(kept).fixed <= room) fixedSize += PartAt(kept++).fixed;
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < kept; ++i) lengths.push_back(PartAt(i).text);
    // The loop above keeps fixedSize within room, so this subtraction cannot wrap.
    const std::vector<std::size_t> shares = Shares(lengths, room - fixedSize);
    std::string line;
    line.reserve(room + extra);
    std::size_t at = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        const Part& part = PartAt(i);
        line.append(data + at, part.fixed);
        const std::string_view text(data + at + part.fixed, part.text);
        line.append(text.data(), EscapedTextLength(text, shares[i]));
        // Advances by the stored length, not the cut one, to reach the next part's bytes.
        at += part.fixed + part.text;
    }
    return line;
}

std::string LineBuilder::Finish(const char* terminator) const {
    // A longer terminator is cut to the two bytes Lay left free.
    const std::size_t size = std::min(std::strlen(terminator), kTerminatorRoom);
    std::string line = Lay(size);
    line.append(terminator, size);
    return line;
}

std::string_view LineBuilder::LaidLine(const char* terminator) {
    laid_ = Finish(terminator);
    return laid_;
}

// The same bound as in Lay: at a limit of 1024, 1021 stored bytes are complete and 1022 are not.
bool LineBuilder::Complete() const { return !fieldDropped_ && size_ + kTerminatorRoom + 1 <= limits_.line; }

}  // namespace norvane
