// A web page can make a browser send an HTTP request to the link port with
// commands in its body. Such a connection is closed at the first HTTP line;
// nothing on it runs, and the next Commander is served as usual.
#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// Each case runs against its own simulator, with bytes sent in a single Send. The name becomes
// part of the GoogleTest test name, so it must be unique and hold only letters, digits and
// underscores.
struct GuardCase {
    const char* name;
    std::string bytes;
};

std::vector<GuardCase> GuardCases() {
    // Both lines end in CR and would count as complete commands. They make 7 + 26 = 33 bytes, and
    // taking Content-Length from size() keeps the request well formed when the body changes.
    const std::string body = "PING x\rGW_START gateUID=smuggled\r";
    return {
        {"PostWithCommandsInItsBody",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body},
        {"Get", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nPING x\r"},
        {"Put", "PUT /x HTTP/1.1\rPING x\r"},
        {"Delete", "DELETE /x HTTP/1.1\rPING x\r"},
        {"Head", "HEAD / HTTP/1.0\rPING x\r"},
        {"Options", "OPTIONS * HTTP/1.1\rPING x\r"},
        {"Patch", "PATCH /x HTTP/1.1\rPING x\r"},
        {"Trace", "TRACE / HTTP/1.1\rPING x\r"},
        {"Connect", "CONNECT 127.0.0.1:443 HTTP/1.1\rPING x\r"},
        {"HostHeaderFirstInAnyCase", "hOsT: 127.0.0.1\rPING x\r"},
        {"HostHeaderWithoutValue", "Host:\rPING x\r"},
        {"CommandAfterTheHttpLineDoesNotRun", "POST / HTTP/1.1\rSTARTING\r"},
    };
}

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class CrossProtocolGuardTest : public E2eTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(CrossProtocolGuardTest, ConnectionIsClosedNothingRunsAndTheNextCommanderIsServed) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // Taken after start-up, so the log count below covers only what this connection and its
    // successor cause.
    const std::size_t from = Sim().LineCount();
    {
        // The block ends this client's life before the next one connects; the link refuses a
        // second Commander while it still holds one.
        auto browser = ConnectCommander();
        ASSERT_TRUE(browser);
        ASSERT_TRUE(browser->Send(GetParam().bytes));
        EXPECT_TRUE(browser->IsClosedByPeer(kAnswer)) << "the link closes the connection";
        // ConnectCommander has already consumed the greeting, so a single byte left here would be
        // an answer to something in the request.
        EXPECT_EQ(testkit::Printable(browser->Buffered()), "") << "nothing on it is answered";
    }
    auto commander = ConnectReplacementCommander();
    ASSERT_TRUE(commander);
    ExpectAnswer(*commander, "PING next\r", "PONG next\r\r");
    ASSERT_TRUE(Sim().Sync());
    std::size_t logs = 0;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The Sync before it ensures the log line has been read.
    for (const std::string& line : Sim().LinesFrom(from)) logs += line.rfind("LOG: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(logs, 1u) << "one log line says why";
    // The socket shows only answers; this looks at the host's side, where a command could leave a
    // trace without answering.
    EXPECT_TRUE(CallsOf("getClientLibVersion", from).empty());
}

INSTANTIATE_TEST_SUITE_P(HttpLines, CrossProtocolGuardTest, ::testing::ValuesIn(GuardCases()),
                         [](const ::testing::TestParamInfo<GuardCase>& param) { return param.param.name; });

class CrossProtocolGuardBoundaryTest : public E2eTest {};

TEST_F(CrossProtocolGuardBoundaryTest, CommandsBeforeTheHttpLineRunAndWordsThatOnlyLookLikeHttpDoNotClose) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    // Not HTTP: a method without a blank, in lower case, or as part of a longer word.
    ExpectAnswer(*commander, "GET\rget / HTTP/1.1\rPOSTING x\rHostname: x\rPING still-open\r", "PONG still-open\r\r");
    // All three lines travel in one send, so the plug-in may already hold the last one when it
    // meets the HTTP line. The first must still be answered before the close.
    ASSERT_TRUE(commander->Send("PING before\rGET / HTTP/1.1\rPING after\r"));
    const std::string before = "PONG before\r\r";
    // Reading exactly the first answer leaves in the buffer only what came after it, which the
    // last check needs to be empty.
    const auto answer = commander->ReadExactly(before.size(), kAnswer);
    EXPECT_EQ(testkit::Printable(answer.value_or(commander->Buffered())), testkit::Printable(before));
    EXPECT_TRUE(commander->IsClosedByPeer(kAnswer));
    EXPECT_EQ(testkit::Printable(commander->Buffered()), "") << "\"PING after\" must not run";
}

}  // namespace
}  // namespace norvane::e2e
