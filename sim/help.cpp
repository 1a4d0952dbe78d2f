// The --help text: the command line from the options table, then every verb
// from the verb tables, the output formats and the host behaviour scripts rely on.
#include <utility>

#include "control.h"
#include "options.h"

namespace sim {

// Builds the whole text and returns it without printing anything. The usage, the option list and
// the verb list come from options_usage, options_help and the four verb accessors, so a verb added
// to one of those tables shows up without a change here. The output formats, the default world and
// the host behaviour are plain literals: whoever changes a default, a result code or the order of
// events must change them by hand, or scripts get written against rules that no longer hold.
std::string help_text() {
    std::string out = options_usage();
    // Neighbouring literals are joined into one before the append, so each printed line must bring
    // its own newline; leaving one out runs two help lines together.
    out +=
        "\n"
        "Loads a voice-client plug-in as the voice client does, serves its host calls\n"
        "against an in-memory world and delivers events to it on a host thread of its own.\n"
        "\n";
    out += options_help();
    // The escapes in this text are shown, not applied: a doubled backslash in the source prints as
    // one, and four print as two. A single backslash before xNN would not even compile, as N is no
    // hex digit.
    out +=
        "\n"
        "Takes its locale from the environment (LC_ALL, LANG, ...) as a desktop application does;\n"
        "a decimal point other than \".\" is reported (\"SIM: locale ...\"); its own output does not\n"
        "depend on it.\n"
        "Runs in the current directory (the plug-in reads its settings file from there). At the\n"
        "end of input or \"quit\": the event queue is drained, ts3plugin_shutdown is called, the\n"
        "library is unloaded and the count of host blocks never released is printed; exit 0.\n"
        "\n"
        "Control language: one command per line; '#' starts a comment line; blank lines are\n"
        "ignored. Words are separated by blanks; a word with blanks or special bytes is written\n"
        "in double quotes with the escapes \\r \\n \\t \\\\ \\\" \\xNN. Numbers are decimal or 0x hex.\n"
        "A bad line prints \"ERROR: line N: why\" and is skipped.\n";
    // The table holds pointers, so no verb list is copied; this needs accessors that return
    // references to lists that outlive the loop. The order here is the order of the headings, and
    // the array takes its size from its entries, so another group is just one more pair.
    const std::pair<const char*, const std::vector<Verb>*> groups[] = {{"General", &general_verbs()},
                                                                       {"World (no events)", &world_verbs()},
                                                                       {"Events", &event_verbs()},
                                                                       {"The person at the voice client",
                                                                        &user_verbs()}};
    for (const auto& [title, verbs] : groups) {
        // The std::string makes the + legal, since a literal and title are both plain character
        // pointers. The leading newline leaves a blank line before each heading.
        out += std::string("\n") + title + ":\n";
        for (const Verb& v : *verbs) {
            // Three lines for a verb: the usage indented by two, then the help and the example by
            // six. Only the first line of v.help gets that indent, so a help text of several lines
            // has to carry its own blanks after each newline.
            out += "  " + verb_usage(v) + "\n      " + v.help + "\n      e.g. " + v.example + "\n";
        }
    }
    // Codes are listed here in hex, while HostCall prints them in decimal: a script that waits for
    // 0x602 has to look for "= 1538", for 0x604 "= 1540" and for 0x200 "= 512". The order of the
    // CALL line and the status events given below mirrors guiConnect and stopConnection, so text
    // and code have to change together.
    out +=
        "\nOutput, one item per line, flushed at once:\n"
        "  CHAT: <text>                         printMessageToCurrentTab\n"
        "  LOG: <severity> <channel> <logID> <message>   logMessage\n"
        "  CALL: <name>(<args>) = <result>[ -> <out values>]   every other host call; void\n"
        "        ones have no \"= <result>\"; texts in double quotes, null pointers as null,\n"
        "        0-terminated id lists as [7, 8] (without the 0); results in decimal\n"
        "        (0x200 client, 0x300 channel, 0x400 server id invalid; 0x602 parameter\n"
        "        invalid; 0x604 not connected); unused entries: \"= 2 not implemented\"\n"
        "  SIM: <text>                          the simulator's own news; \"SIM: event\n"
        "        <callback>(<args>)\" before each event callback, \"SIM: sync <text>\"\n"
        "  ERROR: <text>                        a bad control line\n"
        "Texts are printed with C escapes for bytes below 0x20, 0x7F and backslash (and the\n"
        "double quote inside quotes); bytes from 0x80 pass unchanged.\n"
        "\nThe default world (what --world and the world verbs change):\n"
        "  server \"Norvane Test Server\", unique id \"NorvaneTestServerUID=\"; one channel, 1\n"
        "    \"Default Channel\" (where a connect lands whose channel path matches nothing); no\n"
        "    other clients, no connections, no bookmarks; one profile \"Default\" of each kind\n"
        "    (capture, playback, identity); library version \"3.6.2 [Build: 1700000000]\", app\n"
        "    path \"/opt/voiceclient/\"; connect_delay 50 ms; handler ids from 1.\n"
        "  A connection's own client: id one above the largest in use (or world next_client,\n"
        "    which passes over ids in use), unique id \"SimClient<id>=\", nickname the connect's\n"
        "    nick argument (else \"Client <id>\"). Other clients' unique ids are what world\n"
        "    client gives them.\n"
        "\nHost behaviour worth knowing:\n"
        "  guiConnect / guiConnectBookmark hand out the next handler id at once; after\n"
        "    connect_delay ms the event thread sets statuses 1, 2, 3, 4, raising\n"
        "    onConnectStatusChangeEvent for each; at 3 the own client id is fixed, at 4 the\n"
        "    own client is in the channel whose path (names from the top, \"/\"-joined)\n"
        "    matches the channel argument, else in the default channel. An unknown\n"
        "    bookmark uuid answers 0x602 and creates nothing.\n"
        "  stopConnection on a live handler: after connect_delay ms the status 0 event,\n"
        "    own client removed; with \"world stop_event inside\" the event is raised inside\n"
        "    the call on the plug-in's thread, its lines before the call's CALL line.\n"
        "  requestClientMove: the client moves, then onClientMoveEvent (visibility 1, empty\n"
        "    message); a move by another client is \"event client_moved\".\n"
        "  requestClientPoke, requestSendPrivateTextMsg, requestClientEditDescription need\n"
        "    a known client (else 0x200), requestSendChannelTextMsg a known channel (else\n"
        "    0x300), requestMuteClients known clients, playWaveFile a handler above status\n"
        "    0 (else 0x604); getClientDisplayName answers the nickname.\n"
        "  setClientSelfVariableAs*: kept until flushClientSelfUpdates, which applies them\n"
        "    and raises onClientSelfVariableUpdateEvent for each value that changed.\n"
        "  createReturnCode: \"PR:<pluginID>:<n>\", n counting from 1.\n"
        "  sendPluginCommand from an established connection: onPluginCommandEvent(sch, plugin\n"
        "    id, command, sender client id, nickname, uid) on every established connection of\n"
        "    every gate whose own client the target mode reaches (never the sender's own):\n"
        "    1 the whole server, 0 and 3 the sender's channel, 2 the listed ids.\n"
        "  Several gates: each has its own connection handlers (ids from 1) and host table;\n"
        "    channels, clients, bookmarks, profiles, failures and return codes are shared.\n"
        "  Host texts and lists are malloc'ed and counted; freeMemory is not printed when it\n"
        "    succeeds; an unknown pointer prints \"SIM: freeMemory of unknown pointer\",\n"
        "    is not freed and answers 0x602.\n"
        "  Void operations (getAppPath, printMessageToCurrentTab, createReturnCode,\n"
        "    sendPluginCommand, setPluginMenuEnabled) cannot be made to fail.\n"
        "  Output of gates 2 and on is tagged after the prefix: \"CALL: [gate 2] ...\".\n";
    // The last literal ends with a newline, so the text can be written out as it stands.
    return out;
}

}  // namespace sim
