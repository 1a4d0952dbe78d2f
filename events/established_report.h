// "Connection established", reported to the Commander once per controlled
// connection: by the host's status 4 event, or by "GW_CONNECT" when the host
// reported the connection established before or while the command put it
// under control. Both ask this one type, which keeps per slot who reports.
//
// Threads: the event comes on a host thread, the command on the controller
// connection thread; the per-slot state is an atomic, changed only by
// compare-and-exchange or whole stores, so exactly one of them reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "state/status_table.h"
#include "ts3_host_api.h"

namespace norvane {

// The own client and its channel, as the host tells them, kept in the slot
// as they are learnt; what the host could not tell is left out.
struct OwnPlace {
    std::optional<anyID> client;
    std::optional<uint64> channel;
};
OwnPlace LearnOwnPlace(uint64 h, TS3StatusData& slot);

class EstablishedReport {
public:
    // The one instance, for the command and the event alike.
    static EstablishedReport& Of();

    // "GW_CONNECT", before it marks the new handler's slot as controlled: a
    // status 4 that comes meanwhile is left to EndSetup.
    void BeginSetup(uint64 h);
    // "GW_CONNECT", after it has answered: reports the connection now when
    // the host has already reported it established (before or during the
    // set-up) and nobody has reported it yet.
    void EndSetup(uint64 h);

    // Status 4 on a controlled connection: reports it unless it was
    // reported already or a set-up is under way (which then reports it).
    void Established(uint64 h, unsigned int errorNumber, TS3StatusData& slot);
    // Status 4 on a connection not under control: true when a set-up is
    // under way, which then takes the connection over and reports it.
    bool LeftToSetup(uint64 h);
    // Status 0: the next establishment is reported again.
    void Forget(uint64 h);

private:
    // Who reports a controlled connection as established, per slot.
    enum State : std::uint8_t {
        kUnreported = 0,          // an event with status 4 reports it
        kInSetup = 1,             // "GW_CONNECT" is marking the slot
        kEstablishedInSetup = 2,  // status 4 came meanwhile: the set-up's end reports it
        kReported = 3,
    };

    std::atomic<std::uint8_t>* StateOf(uint64 h);
    static bool Claim(std::atomic<std::uint8_t>& state);
    static bool DeferToSetup(std::atomic<std::uint8_t>& state);
    // Prepares the connection, reads what the two lines report and sends
    // CONNECT and SERVERINFO.
    static void Report(uint64 h, unsigned int errorNumber, TS3StatusData& slot);

    std::atomic<std::uint8_t> state_[kSlotCount] = {};
};

}  // namespace norvane
