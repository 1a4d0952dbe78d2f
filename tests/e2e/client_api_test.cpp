// The plug-in in clients of its API and of another: the client checks the API
// number before anything else and refuses a plug-in built for another one; and
// the short proof that a library loads and serves (run against every build).
#include <string>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// A client of another API than the library's: 3.6 (API 26) for the API 21
// build, 3.1 (API 21) for the others.
int OtherClientApi() { return testkit::SimPluginApi() == 21 ? 26 : 21; }

class ClientApiTest : public E2eTest {};

TEST_F(ClientApiTest, ClientOfAnotherApiRefusesTheLibraryAndOneOfItsApiLoadsIt) {
    const int api = testkit::SimPluginApi();
    const int other = OtherClientApi();
    {
        SimOptions options;
        options.clientApi = other;
        SimProcess refusing(options);
        EXPECT_FALSE(refusing.Start()) << refusing.Transcript();
        EXPECT_EQ(refusing.WaitExit(kShutdown), 1) << refusing.Transcript();
        const std::string refusal =
            "ERROR: Plugin failed to load: Api version is not compatible: " + std::to_string(api) +
            " (minimum: " + std::to_string(other) + ", current: " + std::to_string(other) + ")";
        EXPECT_TRUE(refusing.WaitForLine(Equals(refusal), Ms(0))) << refusing.Transcript();
        // Nothing of the plug-in runs after its API number was read.
        for (const char* later : {"SIM: plugin name", "SIM: plugin id", "SIM: init", "CALL: ", "CHAT: ", "LOG: "}) {
            EXPECT_FALSE(refusing.WaitForLine(StartsWith(later), Ms(0))) << later << "\n" << refusing.Transcript();
        }
        EXPECT_FALSE(CommanderClient::Connect(refusing.Port(), Ms(500))) << "nothing listens on the link port";
    }
    SimOptions options;
    options.clientApi = api;
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    const std::string whoami = "WHOAMI libVersion=";
    ASSERT_TRUE(commander->Send(">HELLO<\r"));
    const auto line = commander->ReadUntil("\r", kAnswer);
    ASSERT_TRUE(line.has_value()) << testkit::Printable(commander->Buffered());
    EXPECT_NE(line->find(" API=" + std::to_string(api) + " "), std::string::npos) << testkit::Printable(*line);
    EXPECT_EQ(ShutDown(), 0);
}

class LoadAndServeTest : public E2eTest {};

// Init, the greeting, a few commands and events, shutdown: what every library
// must do in a client of its API.
TEST_F(LoadAndServeTest, StartsGreetsAnswersReportsAndShutsDownCleanly) {
    auto commander = StartWithControlledGate();  // greeting, GW_CONNECT and the connect events
    ASSERT_TRUE(commander);
    ASSERT_TRUE(commander->Send(">HELLO<\r"));
    const auto identity = commander->ReadUntil("\r", kAnswer);
    ASSERT_TRUE(identity.has_value()) << testkit::Printable(commander->Buffered());
    EXPECT_EQ(identity->rfind("WHOAMI libVersion=", 0), 0u) << testkit::Printable(*identity);
    EXPECT_NE(identity->find(" ClientType=TS3 API=" + std::to_string(testkit::SimPluginApi()) +
                             " gateAPI=1 PORT=" + std::to_string(Sim().Port()) + " "),
              std::string::npos)
        << testkit::Printable(*identity);
    ExpectAnswer(*commander, "PING serve\r", "PONG serve\r\r");
    ExpectAnswer(*commander, "GW_PING scHandler=2\r", "GW_PONG scHandler=2\r");
    ASSERT_TRUE(Sim().Send("event poke 2 8 Bob BobUID= \"wake up\""));
    const auto poke = commander->ReadUntil("\r", kAnswer);
    EXPECT_EQ(testkit::Printable(poke.value_or(commander->Buffered())),
              "POKEMSG scHandler=2 fromID=8 fromUID=BobUID= fromName=Bob message=wake^sup \\r");
    ExpectGateStop(*commander, 2, "GW_STOP scHandler=2 gateUID=gate-1\r", "GW_STOP gateUID=gate-1 scHandler=-1\r");

    Sim().CloseInput();
    const auto quit = commander->ReadExactly(16, kShutdown);
    EXPECT_EQ(testkit::Printable(quit.value_or(commander->Buffered())), "QUIT errorID=0 \\r");
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

}  // namespace
}  // namespace norvane::e2e
