#include "link/line_builder.h"

#include "link/escaping.h"

namespace norvane {
namespace {
// Room kept for the longest terminator, " \r".
constexpr std::size_t kTerminatorRoom = 2;
}  // namespace

LineBuilder::LineBuilder(LineLimits limits, const std::string& keyword) : limits_(limits) { Append(keyword); }

bool LineBuilder::Append(const std::string& piece) {
    if (truncated_) return false;
    if (line_.size() + piece.size() + kTerminatorRoom + 1 > limits_.line) {
        truncated_ = true;
        return false;
    }
    line_ += piece;
    return true;
}

LineBuilder& LineBuilder::Piece(const std::string& piece) {
    Append(piece);
    return *this;
}

LineBuilder& LineBuilder::Number(const std::string& keyPiece, std::int32_t value) {
    const std::string field = keyPiece + std::to_string(value);
    if (field.size() + 1 > limits_.field) {
        truncated_ = true;
    } else {
        Append(field);
    }
    return *this;
}

LineBuilder& LineBuilder::Id(const std::string& keyPiece, std::uint64_t value) {
    return Number(keyPiece, LowBits(value));
}

LineBuilder& LineBuilder::Text(const std::string& keyPiece, const std::string& value) {
    Append(keyPiece + string_escape(value));
    return *this;
}

LineBuilder& LineBuilder::Verbatim(const std::string& keyPiece, const std::string& value) {
    Append(keyPiece + value);
    return *this;
}

std::string LineBuilder::Finish(const char* terminator) const { return line_ + terminator; }

}  // namespace norvane
