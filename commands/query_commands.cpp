// Channels, channel paths, speakers and the two permission requests.
#include "commands/query_commands.h"

#include <vector>

#include "commands/bounded_list.h"
#include "events/own_channel.h"
#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "state/host_globals.h"
#include "state/host_results.h"
#include "state/utf8.h"

namespace norvane {
namespace {
// Includes one byte for a terminator, so JoinPath fills at most 1023 bytes.
constexpr std::size_t kPathBufferSize = 1024;


// Reports failure and leaves its meaning to the caller: SendChannelInfo stays silent, while
// ChannelPathCommand sends an ERROR line for the channel asked about and leaves out the name of an
// ancestor.
bool ChannelName(std::int64_t handler, uint64 channel, std::string& name) {
    return ReadHostText(
        [&](char** text) {
            return ts3Functions.getChannelVariableAsString(HostHandler(handler), channel, CHANNEL_NAME, text);
        },
        name);
}

// The parent of a channel; 0 (top level, or the walk ends) when the host cannot tell.
bool ParentOf(std::int64_t handler, uint64 channel, uint64& parent) {
    parent = 0;
    if (ts3Functions.getParentChannelOfChannel(HostHandler(handler), channel, &parent) == ERROR_ok) return true;
    // Cleared again in case the failed call wrote to it: the walk in ChannelPathCommand ignores
    // the result and stops on a parent of 0.
    parent = 0;
    return false;
}

// Names from the channel itself outwards, joined from the outermost down with
// "/"; empty names are left out, and outer names that would not fit the
// buffer are dropped whole.
std::string JoinPath(const std::vector<std::string>& innermostFirst) {
    // Counted in bytes, not characters.
    const std::size_t room = kPathBufferSize - 1;
    // Only the channel's own name may be shortened. front() needs at least one entry, which
    // ChannelPathCommand provides by starting its list with one.
    std::string path = CutAtWholeCharacter(innermostFirst.front(), room);
    // For "C", "" and "A" the path goes from "C", past the empty name, to "A/C".
    for (std::size_t i = 1; i < innermostFirst.size(); ++i) {
        const std::string& name = innermostFirst[i];
        if (name.empty()) continue;
        // Reached while no name so far had any text; the first one that has becomes the path
        // without a trailing "/".
        if (path.empty()) {
            if (name.size() > room) break;
            path = name;
            continue;
        }
        // The 1 is the separator. With a path of 1000 bytes a name of 22 still fits, giving 1023,
        // and one of 23 ends the loop. Stopping here, rather than trying names further out, keeps
        // a gap from appearing in the middle of the path.
        if (name.size() + 1 + path.size() > room) break;
        path = name + "/" + path;
    }
    return path;
}

// Answers with the name of one channel; when the host cannot give it, nothing is sent.
void SendChannelInfo(const CommandContext& ctx, std::int64_t handler) {
    const uint64 channel = ChannelParam(ctx, "chID");
    std::string name;
    if (!ChannelName(handler, channel, name)) return;
    SendToSocket(AnswerLine("CHANNELS")
                     .Number(" scHandler=", HandlerField(handler))
                     .Piece(" type=info")
                     .Id(" chID=", channel)
                     .Text(" chName=", name)
                     .Finish(kTerminator));
}

void SendChannelIds(std::int64_t handler) {
    HostResult<uint64> channels;
    if (!channels.Accept(ts3Functions.getChannelList(HostHandler(handler), channels.Out()))) return;
    std::string ids;
    int count = 0;
    // The host's list ends with 0. The limit is tested before an id is added, so at most 151 ids
    // are sent and the rest are dropped without a mark in the line.
    for (const uint64* id = channels.Get(); *id != 0 && count < kMaxChannelIds; ++id, ++count) {
        // The separator goes before every id but the first: 5 and 9 give "5|9".
        if (count > 0) ids += "|";
        ids += std::to_string(LowBits(*id));
    }
    SendToSocket(AnswerLine("CHANNELS")
                     .Number(" scHandler=", HandlerField(handler))
                     .Piece(" type=ids")
                     .Verbatim(" ids=", ids)
                     .Finish(kTerminator));
}
}  // namespace

// Asks for the permissions of the own channel as the slot knows it; the command takes no channel
// parameter. The slot is used unchecked, so it must be present. The temporary return code lives
// until the call is over, which keeps its c_str() valid.
void ChannelPermCommand(const CommandContext& ctx) {
    ts3Functions.requestChannelPermList(HostHandler(ctx.handler), WidenChannelId(ctx.slot->ownChannelId.load()),
                                        MakeReturnCode().c_str());
}

// Turns the client id into its unique identifier and asks the host for the matching database id.
// That id comes later in an event, so nothing is sent to the controller from here.
void UserPermCommand(const CommandContext& ctx) {
    const std::int64_t handler = ctx.handler;
    const anyID client = ClientParam(ctx);
    std::string uid;
    if (!ReadHostText(
            [&](char** text) {
                return ts3Functions.getClientVariableAsString(HostHandler(handler), client, CLIENT_UNIQUE_IDENTIFIER,
                                                              text);
            },
            uid)) {
        return;
    }
    ts3Functions.requestClientDBIDfromUID(HostHandler(handler), uid.c_str(), MakeReturnCode().c_str());
}

// A type other than "info" or "ids" gets no answer.
void ChannelsCommand(const CommandContext& ctx) {
    const std::int64_t handler = ctx.handler;
    const std::string& type = ctx.params.Raw("type");
    if (type == "info") SendChannelInfo(ctx, handler);
    if (type == "ids") SendChannelIds(handler);
}

// Collects names from the channel upwards, then lets JoinPath turn them round. The channel is
// required to have a readable name; its ancestors are not.
void ChannelPathCommand(const CommandContext& ctx) {
    const std::int64_t handler = ctx.handler;
    const TS3StatusData* slot = ctx.slot;
    uint64 channel = ChannelParam(ctx, "channel");
    // 0 or no usable id stands for the own channel. From here on the replaced id is used, so the
    // answer names the real channel.
    if (channel == 0) channel = WidenChannelId(slot->ownChannelId.load());
    std::vector<std::string> names(1);
    if (!ChannelName(handler, channel, names.front())) {
        // The error field carries the id of the channel whose name could not be read, not an error
        // code.
        SendToSocket(AnswerLine("ERROR")
                         .Number(" scHandler=", HandlerField(handler))
                         .Id(" error=", channel)
                         .Finish(kTerminator));
        return;
    }
    // At most 18 steps up, so a cycle among the parents cannot keep the walk going.
    uint64 parent = 0;
    if (ParentOf(handler, channel, parent)) {
        for (int step = 0; step < kMaxPathAncestors && parent != 0; ++step) {
            const uint64 current = parent;
            // The entry is added before the read, so a failed read leaves an empty name that
            // JoinPath skips, and the walk still goes on to the next parent.
            names.emplace_back();
            if (!ChannelName(handler, current, names.back())) names.back().clear();
            ParentOf(handler, current, parent);
        }
    }
    SendToSocket(AnswerLine("CHANNELPATH")
                     .Number(" scHandler=", HandlerField(handler))
                     .Text(" path=", JoinPath(names))
                     .Id(" channelID=", channel)
                     .Number(" save=", ctx.params.Number("save"))
                     .Finish(kTerminator));
}

void SpeakerCommand(const CommandContext& ctx) {
    const std::int64_t handler = ctx.handler;
    ChannelCounts counts;
    // A handler id without a slot has no own channel: zero counts.
    if (const TS3StatusData* slot = SlotOf(handler)) counts = OwnChannel(HostHandler(handler), *slot).Count();
    const std::int32_t users = counts.users;
    const std::int32_t speakers = counts.speakers;
    SendToSocket(AnswerLine("SPEAKERS")
                     .Verbatim(" scHandler=", ctx.params.Raw("scHandler"))
                     .Number(" speakers=", speakers)
                     .Number(" users=", users)
                     .Number(" status=", speakers > 0 ? 1 : 0)
                     .Finish(kEventTerminator));
}

}  // namespace norvane
