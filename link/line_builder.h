// The one builder of outbound lines: keyword, fields, terminator, within a
// fixed capacity. A piece that does not fit is left out together with every
// later piece, and the line still ends with its terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvane {

struct LineLimits {
    std::size_t line;   // capacity including the terminating NUL
    std::size_t field;  // capacity of one formatted field, NUL included
};

constexpr LineLimits kCommandLine{5000, 256};
constexpr LineLimits kEventLine{1024, 500};
constexpr LineLimits kRelayLine{256, 20};

constexpr const char* kTerminator = "\r";
constexpr const char* kEventTerminator = " \r";

class LineBuilder {
public:
    LineBuilder(LineLimits limits, const std::string& keyword);

    // A fixed piece such as " moverID=0".
    LineBuilder& Piece(const std::string& piece);
    // A number field: " scHandler=" and the value in decimal.
    LineBuilder& Number(const std::string& keyPiece, std::int32_t value);
    // A 64-bit id, written from its low 32 bits as a signed number.
    LineBuilder& Id(const std::string& keyPiece, std::uint64_t value);
    // A text field: the key piece and the escaped value, as one piece.
    LineBuilder& Text(const std::string& keyPiece, const std::string& value);
    // A text field whose value is used as given (already escaped or fixed).
    LineBuilder& Verbatim(const std::string& keyPiece, const std::string& value);

    // The finished line with its terminator.
    std::string Finish(const char* terminator) const;
    // Whether every piece so far fitted.
    bool Complete() const { return !truncated_; }
    const std::string& Body() const { return line_; }

private:
    bool Append(const std::string& piece);

    LineLimits limits_;
    std::string line_;
    bool truncated_ = false;
};

// Low 32 bits of a 64-bit id, read as a signed number.
inline std::int32_t LowBits(std::uint64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace norvane
