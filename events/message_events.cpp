// Private messages, "#" chat commands and pokes addressed to the own client of
// a controlled connection reach the Commander; the host is told to ignore them.
#include <exception>
#include <string>

#include "events/chat_command.h"
#include "state/exception_guard.h"
#include "link/controller_socket.h"
#include "link/syntax/line_builder.h"
#include "state/host_globals.h"
#include "state/host_results.h"
#include "state/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane {
namespace {
// Return values for the host: kIgnore keeps it from handling a message itself, kHostHandles leaves
// the message to it.
constexpr int kIgnore = 1;
constexpr int kHostHandles = 0;
// Indexed in step with the params of ChatCommand. Raising kChatCommandParams without adding keys
// here still compiles and leaves null pointers at the end of the array.
const char* const kParamKeys[kChatCommandParams] = {" pp1=", " pp2=", " pp3=", " pp4="};

void SendRemote(uint64 h, anyID fromID, const std::string& fromName, const std::string& fromUid,
                const std::string& message) {
    ts3Functions.requestChannelSubscribeAll(h, MakeReturnCode().c_str());
    uint64 channel = 0;
    // A failed lookup puts the channel back to 0, which stands for unknown: the line then goes out
    // without fromCHAN instead of being dropped.
    if (ts3Functions.getChannelOfClient(h, fromID, &channel) != ERROR_ok) channel = 0;
    ts3Functions.requestChannelUnsubscribeAll(h, MakeReturnCode().c_str());

    const ChatCommand command = SplitChatCommand(message);
    LineBuilder line(kEventLine, "REMOTE");
    line.Id(" scHandler=", h).Number(" fromID=", fromID).Identifier(" fromUID=", fromUid).Text(" fromNick=", fromName);
    if (channel != 0) line.Id(" fromCHAN=", channel);
    line.Text(" cmd=", command.word);
    // An empty parameter is left out, but the others keep their numbers: with only the first and
    // third filled, the line carries pp1 and pp3. The key, not the position, tells which one it
    // is.
    for (std::size_t i = 0; i < kChatCommandParams; ++i) {
        if (!command.params[i].empty()) line.Text(kParamKeys[i], command.params[i]);
    }
    SendToSocket(line.Finish(kEventTerminator));
}

// PRIVMSG and POKEMSG share their fields.
void SendMessageLine(const char* keyword, uint64 h, anyID fromID, const std::string& fromName,
                     const std::string& fromUid, const std::string& message) {
    SendToSocket(LineBuilder(kEventLine, keyword)
                     .Id(" scHandler=", h)
                     .Number(" fromID=", fromID)
                     .Identifier(" fromUID=", fromUid)
                     .Text(" fromName=", fromName)
                     .Text(" message=", message)
                     .Finish(kEventTerminator));
}

// The slot and ffIgnored are tested first, because those cases leave the text to the host. Past
// them the answer is kIgnore whether or not a line was sent.
int TextMessage(uint64 h, anyID toID, anyID fromID, const char* fromName, const char* fromUid, const char* message,
                int ffIgnored) {
    const TS3StatusData* slot = SlotOf(h);
    if (slot == nullptr || !slot->IsActive()) return kHostHandles;
    if (ffIgnored != 0) return kHostHandles;
    const std::int32_t own = slot->ownClientId.load();
    // With own client 7, a text from 4 to 7 goes on, while 7 to 4 and 4 to 9 stop here without a
    // line.
    if (fromID == own || toID != own) return kIgnore;
    const std::string text = TextOrEmpty(message);
    if (IsChatCommand(text)) {
        SendRemote(h, fromID, TextOrEmpty(fromName), TextOrEmpty(fromUid), text);
    } else {
        SendMessageLine("PRIVMSG", h, fromID, TextOrEmpty(fromName), TextOrEmpty(fromUid), text);
    }
    return kIgnore;
}

// A poke names no receiver, so only the sender is compared. Unlike TextMessage, this asks the host
// for the own id and sends the text whole, without testing it for a chat command.
int Poke(uint64 h, anyID fromID, const char* pokerName, const char* pokerUid, const char* message, int ffIgnored) {
    const TS3StatusData* slot = SlotOf(h);
    if (slot == nullptr || !slot->IsActive()) return kHostHandles;
    if (ffIgnored != 0) return kHostHandles;
    anyID own = 0;
    // Without an own id the sender cannot be told apart from the own client, so no line is sent.
    if (ts3Functions.getClientID(h, &own) != ERROR_ok) return kIgnore;
    if (fromID == own) return kIgnore;
    SendMessageLine("POKEMSG", h, fromID, TextOrEmpty(pokerName), TextOrEmpty(pokerUid), TextOrEmpty(message));
    return kIgnore;
}

}  // namespace
}  // namespace norvane

int ts3plugin_onTextMessageEvent(uint64 serverConnectionHandlerID, anyID, anyID toID, anyID fromID,
                                 const char* fromName, const char* fromUniqueIdentifier, const char* message,
                                 int ffIgnored) {
    using namespace norvane;
    return Guarded(
        [&] {
            return TextMessage(serverConnectionHandlerID, toID, fromID, fromName, fromUniqueIdentifier, message,
                               ffIgnored);
        },
        kHostHandles);
}

int ts3plugin_onClientPokeEvent(uint64 serverConnectionHandlerID, anyID fromClientID, const char* pokerName,
                                const char* pokerUniqueIdentity, const char* message, int ffIgnored) {
    using namespace norvane;
    return Guarded(
        [&] {
            return Poke(serverConnectionHandlerID, fromClientID, pokerName, pokerUniqueIdentity, message, ffIgnored);
        },
        kHostHandles);
}
