// Refused connections, told so and shut down for sending: read and discarded
// until the peer closes first, so that the close does not turn into a reset,
// or until their bound passes; then closed. Used by the listener thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "link/clock.h"
#include "link/socket_calls.h"

namespace norvane {

// Reads and discards what arrives; true once the peer has closed (or the
// connection broke).
bool DiscardInput(net::Socket fd);

class Lingering {
public:
    // At most this many linger at once; the oldest is closed for a newcomer.
    static constexpr std::size_t kMaxLingering = 64;
    // How long one is read before it is closed all the same.
    static constexpr std::chrono::milliseconds kLingerBound{1000};

    void Add(net::Socket fd);
    void AppendWatches(std::vector<net::Watch>& watches) const;
    // When the next one is closed all the same; none while none lingers.
    std::optional<SteadyTime> NextDeadline() const;
    // Closes those that closed or whose time is over; watches[first...]
    // belong to the items in order.
    void Serve(const std::vector<net::Watch>& watches, std::size_t first);
    void CloseAll();

private:
    struct Item {
        net::Socket fd;
        SteadyTime deadline;
    };
    std::vector<Item> items_;
};

// The refusal text and nothing else; the connection is never read again, only
// drained while it closes.
void Refuse(net::Socket fd, Lingering& lingering);

}  // namespace norvane
