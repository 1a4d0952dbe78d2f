// A "|"-separated list gathered in a buffer of its own: it ends at its last
// whole item, never inside one.
#pragma once

#include <cstddef>
#include <string>

namespace norvane {

constexpr std::size_t kListBufferSize = 1024;

class BoundedList {
public:
    explicit BoundedList(std::size_t capacity = kListBufferSize) : room_(capacity - 1) {}

    bool Fits(const std::string& item) const { return text_.size() + Separator().size() + item.size() <= room_; }
    // Appends the item when it fits whole; false (and no change) when not.
    bool Add(const std::string& item) {
        if (!Fits(item)) return false;
        text_ += Separator() + item;
        ++count_;
        return true;
    }
    const std::string& Text() const { return text_; }

private:
    std::string Separator() const { return count_ == 0 ? "" : "|"; }

    std::size_t room_;
    std::string text_;
    std::size_t count_ = 0;
};

}  // namespace norvane
