#include "link/lingering.h"

namespace norvane {
namespace {
constexpr const char kRefusal[] = "QUIT errorID=88";
constexpr std::size_t kDiscardBufferSize = 4096;
}  // namespace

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
    items_.push_back({fd, SteadyNow() + kLingerBound});
}

void Lingering::AppendWatches(std::vector<net::Watch>& watches) const {
    for (const Item& item : items_) watches.push_back({item.fd, true, false, false, false});
}

std::optional<SteadyTime> Lingering::NextDeadline() const {
    std::optional<SteadyTime> next;
    for (const Item& item : items_) {
        if (!next || item.deadline < *next) next = item.deadline;
    }
    return next;
}

void Lingering::Serve(const std::vector<net::Watch>& watches, std::size_t first) {
    const SteadyTime now = SteadyNow();
    std::vector<Item> kept;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        const bool readable = first + i < watches.size() && watches[first + i].readable;
        const bool done = (readable && DiscardInput(item.fd)) || now >= item.deadline;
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
