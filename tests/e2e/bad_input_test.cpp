// Bad input to every command: absent keys, empty and non-numeric values,
// handler ids at and beyond the status table's edges and beyond 32 bits, and
// values that fill a line. No crash, answers only as the commands define
// them, and the next command is served.
#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// One line of bad input and what must come back for it before the answer to the ping that RunCases
// adds.
struct BadCase {
    std::string send;
    std::string expected;  // the whole answer, "" for none
};

// The ping follows the bad line in the same string. Its answer ends in two carriage returns
// because an empty line follows the PONG line.
const std::string kNext = "PING next\r";
const std::string kNextAnswer = "PONG next\r\r";

// Handlers 199 (the last slot) and 200 (no slot) exist and are established.
std::vector<std::string> EdgeWorld() {
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world handler 199 4");
    world.push_back("world handler 200 4");
    return world;
}

// n escaped slashes.
std::string Slashes(int n) {
    std::string escaped;
    // Each slash costs two bytes once escaped, so Slashes(2484) is 4968 bytes long.
    for (int i = 0; i < n; ++i) escaped += "^c";
    return escaped;
}

// handler is the number as the answer prints it, which differs from the one sent when that was
// clamped.
std::string Reset(const std::string& handler) {
    return "CONNECT scHandler=" + handler + " status=0 error=0 cmd=RESET_CONNECTION\r";
}

class BadInputTest : public E2eTest {
protected:
    // One simulator and one connection serve the whole table, so whatever a case leaves behind is
    // there for the next. With expected "" the PONG must be the first thing to come back, which is
    // how silence is checked without waiting for a timeout.
    void RunCases(const std::vector<BadCase>& cases) {
        ASSERT_NO_FATAL_FAILURE(StartSim(EdgeWorld()));
        auto commander = ConnectCommander();
        ASSERT_TRUE(commander);
        for (const BadCase& c : cases) {
            SCOPED_TRACE(testkit::Printable(c.send.substr(0, 120)));
            ExpectAnswer(*commander, c.send + kNext, c.expected + kNextAnswer);
            // A fatal failure inside ExpectAnswer returns from that function only. Stopping here
            // keeps bytes left over from one case from being taken for the answer to the next.
            if (HasFatalFailure()) return;
        }
    }
};

// The answer repeats the text received, so 7x and 99999999999 come back unchanged, while an
// absent, empty, non-numeric or zero handler gets nothing. The 20 tokens are counted after the
// keyword: a to t fill all 20 and push scHandler out, a to s are 19 and leave it the last place.
TEST_F(BadInputTest, LinkPingEchoesAnyHandlerButZero) {
    RunCases({
        {"GW_PING\r", ""},
        {"GW_PING scHandler=\r", ""},
        {"GW_PING scHandler=abc\r", ""},
        {"GW_PING scHandler=0\r", ""},
        {"GW_PING scHandler=-1\r", "GW_PONG scHandler=-1\r"},
        {"GW_PING scHandler=199\r", "GW_PONG scHandler=199\r"},
        {"GW_PING scHandler=200\r", "GW_PONG scHandler=200\r"},
        {"GW_PING scHandler=2147483647\r", "GW_PONG scHandler=2147483647\r"},
        {"GW_PING scHandler=99999999999\r", "GW_PONG scHandler=99999999999\r"},
        {"GW_PING scHandler=7x\r", "GW_PONG scHandler=7x\r"},
        {"GW_PING scHandler=1 v=" + std::string(4000, 'v') + "\r",
         "GW_PONG scHandler=1 v=" + std::string(4000, 'v') + "\r"},
        // Only 20 tokens are read: a key in the 21st is absent.
        {"GW_PING a b c d e f g h i j k l m n o p q r s t scHandler=4\r", ""},
        {"GW_PING a b c d e f g h i j k l m n o p q r s scHandler=4\r",
         "GW_PONG a b c d e f g h i j k l m n o p q r s scHandler=4\r"},
        // 10,000 tokens make a line far over the limit: discarded whole.
        {"GW_PING scHandler=4 " +
             [] {
                 std::string tokens;
                 // Two bytes a round give 20,000 bytes. scHandler=4 stands before them, so a line
                 // merely cut short would still be answered; silence shows that it was dropped
                 // whole.
                 for (int i = 0; i < 10000; ++i) tokens += "t ";
                 return tokens;
             }() +
             "\r",
         ""},
    });
}

// Unlike GW_PING, the answer carries the parsed number: 99999999999 comes back as 2147483647 and
// -99999999999 as -2147483648. Handlers 199 and 200 exist in EdgeWorld and stay silent, so having
// no slot in the table does not make 200 unknown; 198 is reset.
TEST_F(BadInputTest, GatePingResetsHandlersTheHostDoesNotKnowAndSaturatesBeyond32Bits) {
    RunCases({
        {"GW_PQNG\r", ""},
        {"GW_PQNG scHandler=\r", ""},
        {"GW_PQNG scHandler=abc\r", ""},
        {"GW_PQNG scHandler=0\r", ""},
        {"GW_PQNG scHandler=-1\r", Reset("-1")},
        {"GW_PQNG scHandler=198\r", Reset("198")},
        {"GW_PQNG scHandler=199\r", ""},
        {"GW_PQNG scHandler=200\r", ""},
        {"GW_PQNG scHandler=2147483647\r", Reset("2147483647")},
        {"GW_PQNG scHandler=99999999999\r", Reset("2147483647")},
        {"GW_PQNG scHandler=-99999999999\r", Reset("-2147483648")},
    });
}

// Both keys are needed, and the handler in the answer is -1 whichever one was sent. Handler 200 is
// stopped twice and answers both times, so the first stop must not make it unknown. In the long
// case 16 bytes of head, 4968 of slashes, 13 of tail, the carriage return and the NUL make 4999.
TEST_F(BadInputTest, GateStopAnswersOnlyForAHandlerTheHostKnows) {
    RunCases({
        {"GW_STOP\r", ""},
        {"GW_STOP gateUID=g\r", ""},
        {"GW_STOP scHandler=199\r", ""},
        {"GW_STOP scHandler=199 gateUID=\r", ""},
        {"GW_STOP scHandler=abc gateUID=g\r", ""},
        {"GW_STOP scHandler=0 gateUID=g\r", ""},
        {"GW_STOP scHandler=-1 gateUID=g\r", ""},
        {"GW_STOP scHandler=2147483647 gateUID=g\r", ""},
        {"GW_STOP scHandler=99999999999 gateUID=g\r", ""},
        {"GW_STOP scHandler=199 gateUID=g\r", "GW_STOP gateUID=g scHandler=-1\r"},
        {"GW_STOP scHandler=200 gateUID=g\r", "GW_STOP gateUID=g scHandler=-1\r"},
        {"GW_STOP scHandler=200 gateUID=" + std::string(2600, '/') + "\r",
         "GW_STOP gateUID=" + Slashes(2484) + " scHandler=-1\r"},
    });
}

// The head takes 17 bytes, the tail 12, the carriage return and the NUL one each. 2480 slashes
// thus need 4991 bytes and 2484 need 4999, but 2485 would need 5001, so longer values are cut to
// 2484. A token with an empty key, such as =x, sets nothing.
TEST_F(BadInputTest, AnswersThatDoNotFitTheLineCutTheTextAndKeepTheLaterPieces) {
    RunCases({
        {"GW_START gateUID=\r", "GW_START gateUID= scHandler=0\r"},
        {"GW_START =x\r", "GW_START gateUID= scHandler=0\r"},
        {"GW_START gateUID==\r", "GW_START gateUID=^g scHandler=0\r"},
        // Each slash doubles to "^c": 2480 of them still fit the 5000-byte line.
        {"GW_START gateUID=" + std::string(2480, '/') + "\r", "GW_START gateUID=" + Slashes(2480) + " scHandler=0\r"},
        // 2487 do not fit: the gate UID is cut at a whole escape so that
        // " scHandler=0" still fits the 5000-byte line (4999 with the NUL).
        {"GW_START gateUID=" + std::string(2487, '/') + "\r", "GW_START gateUID=" + Slashes(2484) + " scHandler=0\r"},
        {"GW_START gateUID=" + std::string(2600, '/') + "\r", "GW_START gateUID=" + Slashes(2484) + " scHandler=0\r"},
    });
}

// For most of these the ping's answer is the whole check. STARTING answers without its 3000 bytes
// of argument, and GETAPPPATH ignores the lone equals sign.
TEST_F(BadInputTest, HostCallingCommandsSurviveAnyHandler) {
    RunCases({
        {"SENDTOTS scHandler=-1\r", ""},
        {"SENDTOTS scHandler=200\r", ""},
        {"SENDTOTS scHandler=99999999999\r", ""},
        {"SENDTOTS scHandler=abc\r", ""},
        {"AC_START scHandler=-1\r", ""},
        {"AC_STOP scHandler=99999999999\r", ""},
        {"STARTING scHandler=-1 " + std::string(3000, 'x') + "\r", "STARTING \r"},
        {"GETAPPPATH =\r", "APPPATH  path=^copt^cvoiceclient^c\r"},
    });
}

TEST_F(BadInputTest, ConnectWithAbsentOrEmptyKeysStillConnectsAndReportsIt) {
    // RunCases does not fit here: the handler is known only from the answer, and more lines follow
    // it.
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GW_CONNECT\r", "GW_CONNECT gateUID= scHandler="},
        {"GW_CONNECT gateUID= host= nick= channel= type= bookUID=\r", "GW_CONNECT gateUID= scHandler="},
        {"GW_CONNECT gateUID=g type=bookmark bookUID=\r", "GW_CONNECT gateUID=g scHandler="},
        {"GW_CONNECT gateUID=" + std::string(4000, 'u') + " host=h\r",
         "GW_CONNECT gateUID=" + std::string(4000, 'u') + " scHandler="},
    };
    for (const auto& [send, prefix] : cases) {
        SCOPED_TRACE(testkit::Printable(send.substr(0, 80)));
        // Taken before the send, so an event printed before the answer has been read still counts.
        const std::size_t from = Sim().LineCount();
        ASSERT_TRUE(commander->Send(send));
        const auto answer = commander->ReadUntil("\r", kAnswer);
        ASSERT_TRUE(answer.has_value()) << testkit::Printable(commander->Buffered());
        // rfind from position 0 tests the start of the answer only. It must be fatal, as the
        // substr below relies on the prefix being there.
        ASSERT_EQ(answer->rfind(prefix, 0), 0u) << testkit::Printable(*answer);
        // The last 1 drops the carriage return: with a prefix of 30 bytes and an answer of 32, one
        // digit is left.
        const std::string handler = answer->substr(prefix.size(), answer->size() - prefix.size() - 1);
        EXPECT_TRUE(
            Sim().WaitForLine(Equals("SIM: event onConnectStatusChangeEvent(" + handler + ", 4, 0)"), kAnswer, from));
        ASSERT_TRUE(Sim().Sync());
        // The three lines must come in this order. The blank after the handler keeps 3 from
        // matching 31.
        for (const char* keyword : {"CONNECT scHandler=", "SERVERINFO scHandler=", "SELFVAR scHandler="}) {
            const auto line = commander->ReadUntil(" \r", kAnswer);
            EXPECT_EQ(line.value_or("").rfind(std::string(keyword) + handler + " ", 0), 0u)
                << testkit::Printable(line.value_or(commander->Buffered()));
        }
        // The connection is found by its handler: gateUID=x was never used to connect, yet it is
        // echoed. Stopping it here ends the round's connection before the next one opens.
        ExpectGateStop(*commander, std::stoi(handler), "GW_STOP scHandler=" + handler + " gateUID=x\r",
                       "GW_STOP gateUID=x scHandler=-1\r");
    }
    // Anything unread from the last round would come before this PONG.
    ExpectAnswer(*commander, kNext, kNextAnswer);
}

}  // namespace
}  // namespace norvane::e2e
