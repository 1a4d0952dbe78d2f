// Bad input to the movement and talk events: client ids 0 and 65535, channel
// ids 0 and beyond 32 bits, handler ids without a slot, and empty, 100 KB and
// hostile texts (CR, LF, carets, invalid UTF-8) in nicknames, channel names,
// move messages and identifiers. Every line stays within its 1024-byte buffer
// with one CR at its end, nothing crashes or leaks, the next command is served.
#include <cstdio>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// A control-language word holding any bytes.
std::string Word(const std::string& bytes) {
    std::string word = "\"";
    for (const char c : bytes) {
        // A plain char may be signed, and then 0xC3 would compare below 0x20 and be escaped as a
        // control byte. Bytes from 0x80 up pass raw, so invalid UTF-8 stays as written.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            word += '\\';
            word += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            // Four characters and the terminating NUL: a CR becomes \x0D, so no raw CR or LF is
            // left to break the control line.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            word += hex;
        } else {
            word += c;
        }
    }
    return word + "\"";
}

// \xC3\x28 is a lead byte without its continuation byte, and \xFF occurs nowhere in UTF-8. The
// last caret has nothing after it to escape.
const std::string kHostile = std::string("a\rb\nc ^s^^ \xC3\x28 \xFF|=/\\\t\x0B\x0C end^");

// Appends whole units, so the text ends at 102400 bytes or less than one unit beyond, with no
// multi-byte character cut. An empty unit would loop forever.
std::string Big(const std::string& unit) {
    std::string text;
    while (text.size() < 100 * 1024) text += unit;
    return text;
}

class EventBadInputTest : public E2eTest {};

TEST_F(EventBadInputTest, HostileEventsGiveWholeBoundedLinesAndLeaveNothingBehind) {
    const std::string bigHostile = Big(kHostile + "\xE2\x82\xAC");
    std::vector<std::string> world = {"world handler 5 4 30"};
    for (const std::string& line : AlphaWorld()) world.push_back(line);
    world.push_back("world channel 9 0 " + Word(bigHostile));
    world.push_back("world client 8 " + Word(Big("U d\r")) + " " + Word(bigHostile) + " 1");
    world.push_back("world client 9 " + Word(bigHostile) + " Nine 12");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "g"), 2);

    // A null keyword means no line. Moves of own client 7 give MOVED; other clients give USERIN on
    // entering channel 12 and USEROUT on leaving it. 1099511627778 is 2^40 + 2: cut to 32 bits it
    // would name handler 2, the controlled one, and show up as an extra line.
    const std::vector<std::pair<std::string, const char*>> events = {
        {"event client_move 2 7 12 9 0 " + Word(Big("m\xC3\xA9^")), "MOVED"},
        {"event client_moved 2 7 9 12 1 4 " + Word(bigHostile) + " " + Word(Big("id \r\n\t")) + " " + Word(kHostile),
         "MOVED"},
        {"event client_move 2 8 1 12 0 " + Word(kHostile), "USERIN"},
        {"event client_move 2 8 12 0 0 " + Word(bigHostile), "USEROUT"},
        {"event client_move 2 65535 0 12 0 \"\"", "USERIN"},
        {"event client_move 2 0 12 0 0", "USEROUT"},
        {"event client_move 2 7 12 3000000000 0", "MOVED"},
        {"event client_move 2 7 3000000000 4294967308 0 " + Word(kHostile), "MOVED"},
        {"event talk_status 2 1 0 9", "RXVOICE"},
        {"event talk_status 2 1 0 0", "RXVOICE"},
        {"event talk_status 2 2 0 65535", "RXVOICE"},
        {"event talk_status 2 1 1 65535", nullptr},
        {"event talk_status 2 1 0 7", "TXVOICE"},
        // Handler ids without a slot: nothing is kept and nothing reported.
        {"event client_move 200 7 12 9 0 x", nullptr},
        {"event client_move 0 7 12 9 0 x", nullptr},
        {"event client_moved 1099511627778 7 12 9 0 4 a b c", nullptr},
        {"event talk_status 250 1 0 9", nullptr},
        {"event talk_status 1099511627778 1 0 9", nullptr},
        {"event connect_status 1000 4", nullptr},
    };
    std::vector<std::string> keywords;
    for (const auto& [control, keyword] : events) {
        ASSERT_TRUE(Sim().Send(control));
        if (keyword != nullptr) keywords.push_back(keyword);
    }
    // Events go in through the simulator's input but PING over TCP. Without this wait the PONG
    // could overtake event lines, and the list would come out short.
    ASSERT_TRUE(Sim().Sync(Ms(30000)));
    ASSERT_TRUE(commander->Send("PING next\r"));
    const auto received = commander->ReadUntil("PONG next\r\r", Ms(15000));
    ASSERT_TRUE(received.has_value()) << testkit::Printable(commander->Buffered().substr(0, 2000));
    const std::string lines = received->substr(0, received->size() - std::string("PONG next\r\r").size());

    std::vector<std::string> got;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\r', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = lines.substr(at, end + 1 - at);
        SCOPED_TRACE(testkit::Printable(line.substr(0, 200)));
        EXPECT_LE(line.size(), 1023u) << "over its buffer";
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // The split is at CR, so a CR let through from a text would show here as a fragment
        // without its closing blank, or below as an unexpected keyword.
        EXPECT_EQ(line.substr(line.size() - 2), " \r");
        got.push_back(line.substr(0, line.find(' ')));
        at = end + 1;
    }
    EXPECT_EQ(got, keywords);
    // Channel ids beyond 32 bits go out from their low 32 bits.
    EXPECT_NE(lines.find("MOVED scHandler=2 fromCH=12 toCH=-1294967296 "), std::string::npos);
    // 4294967308 is 2^32 + 12 and goes out as 12; 3000000000 less 2^32 is -1294967296.
    EXPECT_NE(lines.find("MOVED scHandler=2 fromCH=-1294967296 toCH=12 "), std::string::npos);
    // The mover's identifier passes but for the bytes that would break the line.
    EXPECT_NE(lines.find(" moverUID=id^s^r^n^tid^s^r^n^t"), std::string::npos);
    EXPECT_NE(lines.find(" userID=65535 "), std::string::npos);

    ExpectAnswer(*commander, "PING again\r", "PONG again\r\r");
    EXPECT_EQ(ShutDown(), 0);
    // The count is -1 when the simulator reported none, so 0 also proves that the report was made.
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

TEST_F(EventBadInputTest, HostileCommandTextsAreServedAndTheNextCommandToo) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ASSERT_EQ(OpenControlledConnection(*commander, "g"), 2);
    const std::string bigText = Big("^s^r^n\xC3\xA9^");
    // With over 100 KB, SETNICK and SETINFO exceed the 4096 bytes a line may have and are
    // discarded whole. The texts cut to 3000 bytes keep their lines below that limit, so these
    // reach the command itself.
    for (const std::string& send : {
             "SETNICK scHandler=2 nickname=" + bigText + "\r",
             "SETINFO scHandler=2 text=" + bigText + "\r",
             "POKEUSER scHandler=2 userID=65535 message=" + bigText.substr(0, 3000) + "\r",
             std::string("MSGTOCHAN scHandler=2 message=^0^\xFF\r"),
             "MOVETOCHAN scHandler=2 chanID=99999999999 chanPWD=" + bigText.substr(0, 3000) + "\r",
             "SETVOX scHandler=2 status=1 level=" + bigText.substr(0, 3000) + "\r",
         }) {
        SCOPED_TRACE(testkit::Printable(send.substr(0, 60)));
        // PING travels in the same send, so its PONG shows that the link found the next line's
        // start after the hostile one.
        ExpectAnswerAmongSelfVariableLines(*commander, send + "PING next\r", "PONG next\r\r");
    }
    ExpectAnswer(*commander, "PLAYWAVE scHandler=2 len=1 file=" + bigText.substr(0, 3000) + "\r",
                 "WAVEPLAYER scHandler=2 status=0 len=0 error=404\r");
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

}  // namespace
}  // namespace norvane::e2e
