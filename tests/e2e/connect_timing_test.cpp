// A connection taken over with GW_CONNECT is reported established exactly
// once, whether the host reports it long after the answer or before the
// command has even marked the slot (a connection established at once).
#include <optional>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

struct ConnectTiming {
    const char* name;
    unsigned delayMs;
    int connects;
};

class ConnectTimingTest : public E2eTest, public ::testing::WithParamInterface<ConnectTiming> {};

TEST_P(ConnectTimingTest, EveryConnectGetsItsAnswerThenOneConnectAndOneServerInfo) {
    const ConnectTiming timing = GetParam();
    std::vector<std::string> world = AlphaWorld();
    world.push_back("world connect_delay " + std::to_string(timing.delayMs));
    ASSERT_NO_FATAL_FAILURE(StartSim(world));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);

    // The own client's input switched off on establishment comes back as a
    // SELFVAR line some time after the two lines; it is not what is counted.
    const std::string kSelfVar = "SELFVAR ";
    auto nextLine = [&]() -> std::optional<std::string> {
        for (;;) {
            auto line = commander->ReadUntil("\r", Ms(2000));
            if (!line || line->rfind(kSelfVar, 0) != 0) return line;
        }
    };
    constexpr int kGiveUpAfter = 10;  // failures, so a broken link ends the test soon
    int failed = 0;
    int tried = 0;
    std::string firstFailure;
    for (int i = 0; i < timing.connects && failed < kGiveUpAfter; ++i, ++tried) {
        const std::string gate = "g" + std::to_string(i);
        ASSERT_TRUE(commander->Send("GW_CONNECT gateUID=" + gate + " host=alpha.example nick=Gate^s1 channel=Lobby\r"));
        const std::string handler = std::to_string(2 + i);
        const std::string expected[] = {"GW_CONNECT gateUID=" + gate + " scHandler=" + handler + "\r",
                                        "CONNECT scHandler=" + handler + " status=4 error=0 serverName=Alpha^sBase ",
                                        "SERVERINFO scHandler=" + handler + " connected=4 serverName=Alpha^sBase "};
        for (const std::string& start : expected) {
            const auto line = nextLine();
            if (line && line->rfind(start, 0) == 0) continue;
            ++failed;
            if (firstFailure.empty()) {
                firstFailure = "connect " + std::to_string(i) + ": expected " + testkit::Printable(start) + ", got " +
                               testkit::Printable(line.value_or(commander->Buffered()));
            }
            commander->ExpectNothing(Ms(100));  // drop what is left of this connect
            break;
        }
    }
    EXPECT_EQ(failed, 0) << "of " << tried << " connects; first: " << firstFailure;
    // No late second report: once every event has been delivered, the next
    // bytes are the answer to a ping.
    ASSERT_TRUE(Sim().Sync());
    std::string rest = commander->ExpectNothing(kQuiet);
    for (std::size_t end = rest.find('\r'); rest.rfind(kSelfVar, 0) == 0 && end != std::string::npos;
         end = rest.find('\r')) {
        rest.erase(0, end + 1);
    }
    EXPECT_EQ(testkit::Printable(rest), "") << "a late line after every connect was reported";
    ExpectAnswer(*commander, "PING end\r", "PONG end\r\r");
}

// Handler ids 2 to 199: every slot of the status table a connect can get.
INSTANTIATE_TEST_SUITE_P(Delays, ConnectTimingTest,
                         ::testing::Values(ConnectTiming{"EstablishedAtOnce", 0, 198},
                                           ConnectTiming{"UsualDelay", 50, 30}),
                         [](const ::testing::TestParamInfo<ConnectTiming>& param) { return param.param.name; });

}  // namespace
}  // namespace norvane::e2e
