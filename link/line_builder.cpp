#include "link/line_builder.h"

#include <algorithm>
#include <cstring>

#include "link/escaping.h"

namespace norvane {
namespace {
// Room kept for the longest terminator, " \r".
constexpr std::size_t kTerminatorRoom = 2;
constexpr std::size_t kMaxSequence = 4;
// Enough for the pieces of nearly every line, so adding them does not regrow.
constexpr std::size_t kUsualParts = 12;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts; 1 for anything else.
std::size_t SequenceLength(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xF0 && byte <= 0xF7) return 4;
    if (byte >= 0xE0) return byte <= 0xEF ? 3 : 1;
    if (byte >= 0xC0) return 2;
    return 1;
}

// Shares of budget for texts of the given lengths: each text gets what it
// needs or an equal share of what the shorter ones left, whichever is less.
std::vector<std::size_t> Shares(const std::vector<std::size_t>& lengths, std::size_t budget) {
    std::vector<std::size_t> order(lengths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    std::vector<std::size_t> shares(lengths.size(), 0);
    std::size_t left = order.size();
    for (const std::size_t i : order) {
        const std::size_t share = budget / left;
        shares[i] = std::min(lengths[i], share);
        budget -= shares[i];
        --left;
    }
    return shares;
}
}  // namespace

std::size_t WholeCharacterLength(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[limit] is the first byte left out; if it continues a character,
    // that character goes too.
    std::size_t start = limit;
    while (start > 0 && limit - start < kMaxSequence - 1 && IsContinuation(text[start])) --start;
    if (start < limit && !IsContinuation(text[start]) && start + SequenceLength(text[start]) > limit) return start;
    return limit;
}

std::string CutAtWholeCharacter(const std::string& text, std::size_t limit) {
    return text.substr(0, WholeCharacterLength(text, limit));
}

std::size_t EscapedTextLength(const std::string& text, std::size_t limit) {
    std::size_t length = WholeCharacterLength(text, limit);
    if (length > 0 && length < text.size() && text[length - 1] == '^' && IsEscapeCode(text[length])) --length;
    return length;
}

LineBuilder::LineBuilder(LineLimits limits, const std::string& keyword) : limits_(limits) {
    parts_.reserve(kUsualParts);
    Add(keyword);
}

void LineBuilder::Add(std::string fixed, std::string text) { parts_.push_back(Part{std::move(fixed), std::move(text)}); }

LineBuilder& LineBuilder::Piece(const std::string& piece) {
    Add(piece);
    return *this;
}

LineBuilder& LineBuilder::Number(const std::string& keyPiece, std::int32_t value) {
    std::string field = keyPiece + std::to_string(value);
    if (field.size() + 1 > limits_.field) {
        fieldDropped_ = true;
    } else {
        Add(std::move(field));
    }
    return *this;
}

LineBuilder& LineBuilder::Id(const std::string& keyPiece, std::uint64_t value) {
    return Number(keyPiece, LowBits(value));
}

LineBuilder& LineBuilder::Text(const std::string& keyPiece, const std::string& value) {
    Add(keyPiece, string_escape(value));
    return *this;
}

LineBuilder& LineBuilder::Verbatim(const std::string& keyPiece, const std::string& value) {
    Add(keyPiece, value);
    return *this;
}

LineBuilder& LineBuilder::Identifier(const std::string& keyPiece, const std::string& value) {
    Add(keyPiece, identifier_escape(value));
    return *this;
}

std::size_t LineBuilder::TotalSize() const {
    std::size_t total = 0;
    for (const Part& part : parts_) total += part.fixed.size() + part.text.size();
    return total;
}

std::string LineBuilder::Body() const { return Lay(0); }

std::string LineBuilder::Lay(std::size_t extra) const {
    const std::size_t room = limits_.line > kTerminatorRoom + 1 ? limits_.line - kTerminatorRoom - 1 : 0;
    const std::size_t total = TotalSize();
    if (total <= room) {
        // Everything fits, as nearly always: nothing to share out or cut.
        std::string line;
        line.reserve(total + extra);
        for (const Part& part : parts_) {
            line += part.fixed;
            line += part.text;
        }
        return line;
    }
    // Fixed pieces first, in order; one that does not fit ends the line there.
    std::size_t kept = 0;
    std::size_t fixedSize = 0;
    while (kept < parts_.size() && fixedSize + parts_[kept].fixed.size() <= room) fixedSize += parts_[kept++].fixed.size();
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < kept; ++i) lengths.push_back(parts_[i].text.size());
    const std::vector<std::size_t> shares = Shares(lengths, room - fixedSize);
    std::string line;
    line.reserve(room + extra);
    for (std::size_t i = 0; i < kept; ++i) {
        line += parts_[i].fixed;
        line.append(parts_[i].text, 0, EscapedTextLength(parts_[i].text, shares[i]));
    }
    return line;
}

std::string LineBuilder::Finish(const char* terminator) const {
    const std::size_t size = std::min(std::strlen(terminator), kTerminatorRoom);
    std::string line = Lay(size);
    line.append(terminator, size);
    return line;
}

bool LineBuilder::Complete() const {
    return !fieldDropped_ && TotalSize() + kTerminatorRoom + 1 <= limits_.line;
}

}  // namespace norvane
