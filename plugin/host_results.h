// Results the host allocates: the out-pointer is cleared before the call, and
// a block is released exactly once, only when the call succeeded.
#pragma once

#include <string>

#include "plugin/host_globals.h"

namespace norvane {

template <typename T>
class HostResult {
public:
    HostResult() = default;
    ~HostResult() {
        if (block_ != nullptr) ts3Functions.freeMemory(block_);
    }
    HostResult(const HostResult&) = delete;
    HostResult& operator=(const HostResult&) = delete;

    // The out-pointer for one host call, cleared first.
    T** Out() {
        block_ = nullptr;
        return &block_;
    }
    // Keeps the block only if the call succeeded; true when there is one.
    bool Accept(unsigned int error) {
        if (error != ERROR_ok) block_ = nullptr;
        return block_ != nullptr;
    }
    T* Get() const { return block_; }

private:
    T* block_ = nullptr;
};

// A host text read by call(char**) and released; false when the call failed.
template <typename HostCall>
bool ReadHostResultText(HostCall call, std::string& out) {
    HostResult<char> text;
    if (!text.Accept(call(text.Out()))) return false;
    out = text.Get();
    return true;
}

}  // namespace norvane
