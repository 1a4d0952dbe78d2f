// Client movement: both move callbacks share one procedure. The own client's
// channel is followed on every connection; on a controlled one the Commander
// hears "MOVED" for the own client and "USERIN" / "USEROUT" for others
// entering or leaving the own channel.
#include <string>

#include "events/own_channel.h"
#include "state/host_results.h"
#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "state/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
constexpr std::size_t kDisplayNameSize = 512;

struct Move {
    uint64 h;
    anyID client;
    uint64 oldChannel;
    uint64 newChannel;
    int visibility;
    std::string message;
};

// The mover pieces of "MOVED": fixed zeros for a client that moved itself,
// the mover for one that was moved.
struct Mover {
    bool known = false;
    anyID id = 0;
    std::string name;
    std::string uniqueId;

    void AddTo(LineBuilder& line) const {
        if (!known) {
            line.Piece(" moverID=0").Piece(" moverUID=0").Piece(" moverName=0");
            return;
        }
        line.Number(" moverID=", id).Identifier(" moverUID=", uniqueId).Text(" moverName=", name);
    }
};

std::string DisplayName(uint64 h, anyID client) {
    char name[kDisplayNameSize] = {};
    if (ts3Functions.getClientDisplayName(h, client, name, sizeof name) != ERROR_ok) return "";
    name[sizeof name - 1] = '\0';
    return name;
}

// Another client came or went: the other clients of the own channel are
// counted anew into userCount (0 for the line when the list cannot be had);
// who talks is for the talk events to count.
std::int32_t RecountUsers(const OwnChannel& own, TS3StatusData& slot) {
    const std::int32_t users = own.Users();
    if (own.Known()) slot.StoreUsers(users);
    return users;
}

void ReportOwnMove(const Move& move, const Mover& mover, TS3StatusData& slot) {
    slot.OwnMoved(move.newChannel, move.oldChannel);
    LineBuilder line(kEventLine, "MOVED");
    line.Id(" scHandler=", move.h);
    line.Id(" fromCH=", move.oldChannel).Id(" toCH=", move.newChannel).Number(" visible=", move.visibility);
    // The counts of the channel left are no longer true: both are counted anew.
    line.Number(" users=", RecountOwnChannel(move.h, slot).users);
    mover.AddTo(line);
    line.Text(" moveMSG=", move.message);
    std::string channelName;
    if (ReadHostText(
            [&](char** text) {
                return ts3Functions.getChannelVariableAsString(move.h, move.newChannel, CHANNEL_NAME, text);
            },
            channelName)) {
        line.Text(" channelName=", channelName);
    }
    SendToSocket(line.Finish(kEventTerminator));
}

// The head that USERIN and USEROUT share.
LineBuilder OtherClientLine(const char* keyword, const Move& move) {
    LineBuilder line(kEventLine, keyword);
    line.Id(" scHandler=", move.h);
    line.Number(" userID=", move.client).Id(" fromCH=", move.oldChannel).Id(" toCH=", move.newChannel);
    line.Number(" visible=", move.visibility);
    return line;
}

void ReportArrival(const Move& move, const std::string& name, TS3StatusData& slot) {
    LineBuilder line = OtherClientLine("USERIN", move);
    for (const auto& [flag, key] :
         {std::pair{CLIENT_INPUT_MUTED, " inputOFF="}, std::pair{CLIENT_OUTPUT_MUTED, " outputOFF="}}) {
        int value = 0;
        if (ts3Functions.getClientVariableAsInt(move.h, move.client, flag, &value) == ERROR_ok) line.Number(key, value);
    }
    const OwnChannel own(move.h, slot);
    line.Number(" users=", RecountUsers(own, slot));
    own.UnmuteWhenNobodyTalks(slot.speakerCount.load());
    line.Text(" nickname=", name).Text(" moveMSG=", move.message);
    SendToSocket(line.Finish(kEventTerminator));
}

void ReportDeparture(const Move& move, const std::string& name, TS3StatusData& slot) {
    LineBuilder line = OtherClientLine("USEROUT", move);
    line.Number(" users=", RecountUsers(OwnChannel(move.h, slot), slot));
    // A client that left the server is named by its quit message.
    line.Text(" nickname=", move.newChannel != 0 ? name : move.message).Text(" moveMSG=", move.message);
    SendToSocket(line.Finish(kEventTerminator));
}

void ReportMove(const Move& move, const Mover& mover, TS3StatusData& slot) {
    const std::string name = DisplayName(move.h, move.client);
    if (move.client == slot.ownClientId.load()) {
        ReportOwnMove(move, mover, slot);
        return;
    }
    const std::int32_t own = slot.ownChannelId.load();
    // Before the own channel is known (or after it was reset) no move is an
    // arrival in it or a departure from it: channel 0 is "not on the server".
    if (own == 0) return;
    const uint64 ownChannel = WidenChannelId(own);
    if (move.newChannel == ownChannel) ReportArrival(move, name, slot);
    if (move.oldChannel == ownChannel) ReportDeparture(move, name, slot);
}

void OnMove(const Move& move, const Mover& mover) {
    TS3StatusData* slot = SlotOf(move.h);
    if (slot == nullptr) return;  // no slot: nothing to follow or report
    if (slot->IsActive()) {
        ReportMove(move, mover, *slot);
    } else if (move.client == slot->ownClientId.load()) {
        slot->FollowOwnMove(move.newChannel);
    }
}
}  // namespace
}  // namespace norvane

void ts3plugin_onClientMoveEvent(uint64 serverConnectionHandlerID, anyID clientID, uint64 oldChannelID,
                                 uint64 newChannelID, int visibility, const char* moveMessage) {
    using namespace norvane;
    Guarded([&] {
        OnMove(Move{serverConnectionHandlerID, clientID, oldChannelID, newChannelID, visibility,
                    TextOrEmpty(moveMessage)},
               Mover{});
    });
}

void ts3plugin_onClientMoveMovedEvent(uint64 serverConnectionHandlerID, anyID clientID, uint64 oldChannelID,
                                      uint64 newChannelID, int visibility, anyID moverID, const char* moverName,
                                      const char* moverUniqueIdentifier, const char* moveMessage) {
    using namespace norvane;
    Guarded([&] {
        OnMove(Move{serverConnectionHandlerID, clientID, oldChannelID, newChannelID, visibility,
                    TextOrEmpty(moveMessage)},
               Mover{true, moverID, TextOrEmpty(moverName), TextOrEmpty(moverUniqueIdentifier)});
    });
}
