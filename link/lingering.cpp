#include "link/lingering.h"

namespace norvane {
namespace {
using SteadyClock = std::chrono::steady_clock;
constexpr const char kRefusal[] = "QUIT errorID=88";
constexpr std::size_t kDiscardBufferSize = 4096;
}  // namespace

int MsUntil(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool DiscardInput(net::Socket fd) {
    char discard[kDiscardBufferSize];
    for (;;) {
        const long n = net::Receive(fd, discard, sizeof discard);
        if (n == net::kWouldBlock) return false;
        if (n <= 0) return true;
    }
}

void Lingering::Add(net::Socket fd) {
    if (items_.size() >= kMaxLingering) {
        net::Close(items_.front().fd);
        items_.erase(items_.begin());
    }
    items_.push_back({fd, SteadyClock::now() + kLingerBound});
}

void Lingering::AppendWatches(std::vector<net::Watch>& watches) const {
    for (const Item& item : items_) watches.push_back({item.fd, true, false, false, false});
}

int Lingering::NextTimeoutMs() const {
    int next = -1;
    for (const Item& item : items_) {
        const int left = MsUntil(item.deadline);
        if (next < 0 || left < next) next = left;
    }
    return next;
}

void Lingering::Serve(const std::vector<net::Watch>& watches, std::size_t first) {
    std::vector<Item> kept;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        const bool readable = first + i < watches.size() && watches[first + i].readable;
        const bool done = (readable && DiscardInput(item.fd)) || MsUntil(item.deadline) == 0;
        if (done) {
            net::Close(item.fd);
        } else {
            kept.push_back(item);
        }
    }
    items_.swap(kept);
}

void Lingering::CloseAll() {
    for (const Item& item : items_) net::Close(item.fd);
    items_.clear();
}

void Refuse(net::Socket fd, Lingering& lingering) {
    net::Send(fd, kRefusal, sizeof kRefusal - 1);  // a fresh connection always takes 15 bytes
    net::ShutdownSending(fd);
    lingering.Add(fd);
}

}  // namespace norvane
