// Other clients' audio: mute, unmute and volume reach the host with exactly the
// values the Commander gave, never answer, and read "level" the same under any
// process locale.
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "e2e_fixture.h"
#include "testkit/temp_dir.h"

namespace norvane::e2e {
namespace {

struct AudioCase {
    const char* name;
    std::string send;
    std::vector<std::string> calls;  // host calls but createReturnCode, return codes shown as "PR"
};

class AudioCommandsTest : public E2eTest {
protected:
    std::unique_ptr<CommanderClient> StartControlled(SimOptions options) {
        options.world = {"world handler 5 4 30"};  // established, not under control
        for (const std::string& line : AlphaWorld()) options.world.push_back(line);
        options.world.push_back("world client 8 BobUID= Bob 12");
        options.world.push_back("world client 9 EveUID= Eve 12");
        StartSim(options);
        if (HasFatalFailure()) return nullptr;
        auto commander = ConnectCommander();
        if (!commander) return nullptr;
        EXPECT_EQ(OpenControlledConnection(*commander, "gate-1"), 2);
        return commander;
    }

    // The host calls a command made, in order, without createReturnCode.
    std::vector<std::string> CallsFrom(std::size_t from) {
        EXPECT_TRUE(Sim().Sync());
        std::vector<std::string> calls;
        const std::regex returnCode("\"PR:[^\"]*\"");
        for (const std::string& line : Sim().LinesFrom(from)) {
            if (line.rfind("CALL: ", 0) != 0 || line.rfind("CALL: createReturnCode(", 0) == 0) continue;
            // The supervision pass's own look at the handlers, every 10 s.
            if (line.rfind("CALL: getServerConnectionHandlerList(", 0) == 0) continue;
            calls.push_back(std::regex_replace(line.substr(6), returnCode, "PR"));
        }
        return calls;
    }

    void Run(CommanderClient& commander, const std::vector<AudioCase>& cases) {
        for (const AudioCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::size_t from = Sim().LineCount();
            ExpectNoAnswer(commander, c.send);
            EXPECT_EQ(CallsFrom(from), c.calls);
        }
    }
};

TEST_F(AudioCommandsTest, EachCommandCallsTheHostWithTheGivenValuesAndNeverAnswers) {
    auto commander = StartControlled({});
    ASSERT_TRUE(commander);
    Run(*commander,
        {
            {"mute one client", "MUTECLIENT scHandler=2 userID=8\r", {"requestMuteClients(2, [8], PR) = 0"}},
            {"unmute by the id's low 16 bits",
             "UNMUTECLIENT scHandler=2 userID=65544\r",
             {"requestUnmuteClients(2, [8], PR) = 0"}},
            {"no client id: a list that names nobody",
             "MUTECLIENT scHandler=2\r",
             {"requestMuteClients(2, [], PR) = 0"}},
            {"volume",
             "SETCLIENTVOLUME scHandler=2 userID=8 level=-7.5\r",
             {"setClientVolumeModifier(2, 8, -7.5) = 0"}},
            {"volume that is no number",
             "SETCLIENTVOLUME scHandler=2 userID=8 level=abc\r",
             {"setClientVolumeModifier(2, 8, 0) = 0"}},
            {"volume with exponent",
             "SETCLIENTVOLUME scHandler=2 userID=8 level=+25e-1x\r",
             {"setClientVolumeModifier(2, 8, 2.5) = 0"}},
            {"volume beyond the float range is clamped",
             "SETCLIENTVOLUME scHandler=2 userID=8 level=1e40\r",
             {"setClientVolumeModifier(2, 8, 3.4028235e+38) = 0"}},
            {"and so below it",
             "SETCLIENTVOLUME scHandler=2 userID=8 level=-9e999999999\r",
             {"setClientVolumeModifier(2, 8, -3.4028235e+38) = 0"}},
            {"block=1 mutes instead",
             "SETCLIENTVOLUME scHandler=2 userID=8 level=0.5 block=1\r",
             {"requestMuteClients(2, [8], PR) = 0"}},
            {"block=2 sets the volume",
             "SETCLIENTVOLUME scHandler=2 userID=8 level=0.5 block=2\r",
             {"setClientVolumeModifier(2, 8, 0.5) = 0"}},
            {"voice volume: the client's, then the playback setting as received",
             "SETVOICEVOLUME scHandler=2 userID=9 level=0.25 general=-3^s5\r",
             {"setClientVolumeModifier(2, 9, 0.25) = 0",
              "setPlaybackConfigValue(2, \"volume_modifier\", \"-3^s5\") = 0"}},
            {"voice volume without general",
             "SETVOICEVOLUME scHandler=2 userID=9 level=1\r",
             {"setClientVolumeModifier(2, 9, 1) = 0", "setPlaybackConfigValue(2, \"volume_modifier\", \"\") = 0"}},
            {"voice volume with block=1 mutes only",
             "SETVOICEVOLUME scHandler=2 userID=9 level=1 general=2 block=1\r",
             {"requestMuteClients(2, [9], PR) = 0"}},
            {"unmute the own channel, the own client too",
             "UNMUTEALL scHandler=2\r",
             {"getChannelClientList(2, 12) = 0 -> [7, 8, 9]", "requestUnmuteClients(2, [7, 8, 9], PR) = 0"}},
        });
    ASSERT_TRUE(Sim().Send("fail getChannelClientList once"));
    ASSERT_TRUE(Sim().Sync());  // taken before the Commander's next line
    Run(*commander,
        {{"unmute when the channel cannot be listed", "UNMUTEALL scHandler=2\r", {"getChannelClientList(2, 12) = 1"}}});
    // Not under control, unknown, or without a slot: nothing at all.
    const std::size_t from = Sim().LineCount();
    for (const char* sch : {"5", "9", "0", "250", "-1"}) {
        for (const std::string command :
             {"MUTECLIENT", "UNMUTECLIENT", "SETCLIENTVOLUME", "SETVOICEVOLUME", "UNMUTEALL"}) {
            ASSERT_TRUE(commander->Send(command + " scHandler=" + sch + " userID=8 level=1 general=1\r"));
        }
    }
    EXPECT_EQ(testkit::Printable(commander->ExpectNothing(kQuiet)), "");
    EXPECT_EQ(CallsFrom(from), std::vector<std::string>{});
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

// A decimal-comma locale (made here with localedef, as the voice client may run
// under one) must not turn 0.5 into 0.
TEST_F(AudioCommandsTest, LevelReadsTheSameUnderADecimalCommaLocale) {
    // Made for the POSIX C library; under wine a Windows simulator gets the
    // matching Windows locale from LC_ALL, with the same decimal comma.
    testkit::TempDir locales("norvane-locale-");
    ASSERT_TRUE(locales.Valid());
    const std::string made = locales.Path() + "/de_DE.UTF-8";
    const std::string command = "localedef -c -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
    std::system(command.c_str());  // warnings give a non-zero status; the locale is there all the same
    ASSERT_TRUE(std::filesystem::exists(made)) << "localedef could not make a de_DE locale (Debian package locales)";
    SimOptions options;
    options.environment = {"LOCPATH=" + locales.Path(), "LC_ALL=de_DE.UTF-8"};
    auto commander = StartControlled(options);
    ASSERT_TRUE(commander);
    // The locale's name is the system's own (Windows calls it German_Germany.1252).
    EXPECT_TRUE(Sim()
                    .WaitForLine(
                        [](const std::string& line) {
                            return line.rfind("SIM: locale \"", 0) == 0 && line.size() > 20 &&
                                   line.compare(line.size() - 20, 20, "\", decimal point \",\"") == 0;
                        },
                        Ms(0))
                    .has_value())
        << "the simulator did not run under the decimal-comma locale";
    Run(*commander, {
                        {"a decimal point",
                         "SETCLIENTVOLUME scHandler=2 userID=8 level=0.5\r",
                         {"setClientVolumeModifier(2, 8, 0.5) = 0"}},
                        {"a decimal comma is no part of the number",
                         "SETCLIENTVOLUME scHandler=2 userID=8 level=0,5\r",
                         {"setClientVolumeModifier(2, 8, 0) = 0"}},
                        {"and in the voice volume",
                         "SETVOICEVOLUME scHandler=2 userID=8 level=-1.75 general=0.5\r",
                         {"setClientVolumeModifier(2, 8, -1.75) = 0",
                          "setPlaybackConfigValue(2, \"volume_modifier\", \"0.5\") = 0"}},
                    });
}

}  // namespace
}  // namespace norvane::e2e
