// Own-client state commands: every branch of SETVOX and SETPTT in the order of
// its host calls, with the host's refusals; the flag commands; SETNICK and
// SETINFO cut at whole characters; the sound-file volume and PLAYWAVE's three
// answers with the raw echoes.
#include <fstream>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// One row of a command table: the simulator lines sent first, the command bytes with their closing
// \r, and the complete list of host calls it must cause. The list is compared whole and in order,
// so an empty one asserts that the command reaches the host with nothing.
struct CallCase {
    const char* name;
    std::vector<std::string> control;  // simulator lines before the command
    std::string send;
    std::vector<std::string> calls;  // host calls, as HostCallsSince shows them
};

// The flush that ends most command sequences. The return code differs from call to call, so it
// stands here as the fixed text RC; a row therefore cannot tell whether two calls shared one code.
const std::string kFlush = "flushClientSelfUpdates(2, RC) = 0";

// Builds the expected text of one preprocessor call on handler 2. The result is what the host
// returned, so Pre("vad", "true", 1) stands for a refused call and ends in "= 1".
std::string Pre(const std::string& key, const std::string& value, int result = 0) {
    return "setPreProcessorConfigValue(2, \"" + key + "\", \"" + value + "\") = " + std::to_string(result);
}
// The same for an integer self variable: SelfInt(10, 1) gives "setClientSelfVariableAsInt(2, 10,
// 1) = 0", and a third argument of 1 marks the call as refused.
std::string SelfInt(int flag, int value, int result = 0) {
    return "setClientSelfVariableAsInt(2, " + std::to_string(flag) + ", " + std::to_string(value) +
           ") = " + std::to_string(result);
}

class OwnClientCommandsTest : public E2eTest {
protected:
    // Gives each test a controlled handler 2 and an established but uncontrolled handler 5, which
    // the "Uncontrolled" rows address. A fatal assertion in here only leaves this function, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Open() {
        std::vector<std::string> world = {"world handler 5 4 30"};  // established, not under control
        for (const std::string& line : AlphaWorld()) world.push_back(line);
        ASSERT_NO_FATAL_FAILURE(StartSim(world));
        commander_ = ConnectCommander();
        ASSERT_TRUE(commander_);
        // The expected call texts carry handler 2 literally, so a different number has to stop the
        // test here instead of failing row after row.
        ASSERT_EQ(OpenControlledConnection(*commander_, "g"), 2);
    }

    // Opens the world itself, then runs all rows over that one connection, so whatever a row sets
    // at the host is still there for the next. A wrong call list fails its row and the loop goes
    // on; a failed send or sync ends the loop.
    void RunCases(const std::vector<CallCase>& cases) {
        ASSERT_NO_FATAL_FAILURE(Open());
        for (const CallCase& c : cases) {
            SCOPED_TRACE(c.name);
            for (const std::string& line : c.control) ASSERT_TRUE(Sim().Send(line));
            // The failures travel to the simulator, the command to the plug-in, on separate paths.
            // Syncing first puts the failures in force before the command, and the line count
            // taken next leaves earlier output out of the comparison.
            ASSERT_TRUE(Sim().Sync());
            const std::size_t from = Sim().LineCount();
            // No answer; a flush's changes come back as SELFVAR event lines.
            ExpectAnswerAmongSelfVariableLines(*commander_, c.send);
            EXPECT_EQ(HostCallsSince(from), c.calls);
            // An "always" failure would otherwise outlive its row: after VoxOnVadRefused, the
            // PttOn row expects every preprocessor call to return 0 again.
            ASSERT_TRUE(Sim().Send("unfail all"));
            ASSERT_TRUE(Sim().Sync());
        }
    }

    std::unique_ptr<CommanderClient> commander_;
};

// Switching off sets variable 10 first, and a refusal there ends the command before flush and
// "vad". Switching on ignores refusals of the first three preprocessor calls, but a refused
// variable 10 stops it without a flush; a refused "vad" skips only the level and still flushes.
// Status 2, or status 1 with a missing or empty level, causes no host call.
TEST_F(OwnClientCommandsTest, VoiceActivationAndPushToTalkInTheOrderOfTheirHostCalls) {
    // In the SETPTT rows the four preprocessor calls are the same whatever the status; only the
    // value for variable 10 changes. Any nonzero status, such as 7, gives 0, while 0 and an absent
    // status both give 1.
    RunCases({
        {"VoxOff", {}, "SETVOX scHandler=2 status=0\r", {SelfInt(10, 1), kFlush, Pre("vad", "false")}},
        {"VoxOffRefused",
         {"fail setClientSelfVariableAsInt once"},
         "SETVOX scHandler=2 status=0\r",
         {SelfInt(10, 1, 1)}},
        {"VoxOn",
         {},
         "SETVOX scHandler=2 status=1 level=-12.5\r",
         {Pre("denoise", "false"), Pre("agc", "false"), Pre("echo_canceling", "false"), SelfInt(10, 0),
          Pre("vad", "true"), Pre("voiceactivation_level", "-12.5"), kFlush}},
        {"VoxOnCaptureRefused",
         {"fail setClientSelfVariableAsInt once"},
         "SETVOX scHandler=2 status=1 level=-12\r",
         {Pre("denoise", "false"), Pre("agc", "false"), Pre("echo_canceling", "false"), SelfInt(10, 0, 1)}},
        {"VoxOnVadRefused",
         {"fail setPreProcessorConfigValue always"},
         "SETVOX scHandler=2 status=1 level=-12\r",
         {Pre("denoise", "false", 1), Pre("agc", "false", 1), Pre("echo_canceling", "false", 1), SelfInt(10, 0),
          Pre("vad", "true", 1), kFlush}},
        {"VoxOnWithoutLevel", {}, "SETVOX scHandler=2 status=1\r", {}},
        {"VoxOnWithEmptyLevel", {}, "SETVOX scHandler=2 status=1 level=\r", {}},
        {"VoxStatusTwo", {}, "SETVOX scHandler=2 status=2 level=-12\r", {}},
        {"VoxUncontrolled", {}, "SETVOX scHandler=5 status=0\r", {}},
        {"VoxWithoutSlot", {}, "SETVOX scHandler=200 status=0\r", {}},
        {"PttOn",
         {},
         "SETPTT scHandler=2 status=1\r",
         {Pre("vad", "false"), Pre("denoise", "false"), Pre("agc", "false"), Pre("echo_canceling", "false"),
          SelfInt(10, 0), kFlush}},
        {"PttSeven",
         {},
         "SETPTT scHandler=2 status=7\r",
         {Pre("vad", "false"), Pre("denoise", "false"), Pre("agc", "false"), Pre("echo_canceling", "false"),
          SelfInt(10, 0), kFlush}},
        {"PttOff",
         {},
         "SETPTT scHandler=2 status=0\r",
         {Pre("vad", "false"), Pre("denoise", "false"), Pre("agc", "false"), Pre("echo_canceling", "false"),
          SelfInt(10, 1), kFlush}},
        {"PttWithoutStatus",
         {},
         "SETPTT scHandler=2\r",
         {Pre("vad", "false"), Pre("denoise", "false"), Pre("agc", "false"), Pre("echo_canceling", "false"),
          SelfInt(10, 1), kFlush}},
        {"PttRefused",
         {"fail setClientSelfVariableAsInt once"},
         "SETPTT scHandler=2 status=1\r",
         {Pre("vad", "false"), Pre("denoise", "false"), Pre("agc", "false"), Pre("echo_canceling", "false"),
          SelfInt(10, 0, 1)}},
        {"PttUncontrolled", {}, "SETPTT scHandler=5 status=1\r", {}},
    });
}

TEST_F(OwnClientCommandsTest, FlagsNicknameDescriptionAndWaveLevel) {
    const std::string e = "\xC3\xA9";  // two bytes
    // With the two-byte character appended this makes 65 bytes, one over the 64 a nickname keeps,
    // so the character is dropped whole and 63 bytes remain.
    const std::string nick63 = std::string(63, 'n');
    // 254 + 2 = 256 bytes exceeds the limit of 255, so the cut falls after the last 'd'. The 't'
    // of "tail" would still fit in the free byte; its absence shows that the text ends at the
    // first character that does not fit.
    std::string description = std::string(254, 'd') + e + "tail";
    // A refused flag ends its command without a flush, but a refused nickname is flushed all the
    // same. The description goes out twice, as a self variable and as an edit request for own
    // client 7, with a flush after each.
    RunCases({
        {"ChannelCommander", {}, "SETCHCOM scHandler=2 status=1\r", {SelfInt(57, 1), kFlush}},
        {"AwayPassesAnyStatus", {}, "SETAFK scHandler=2 status=3\r", {SelfInt(38, 3), kFlush}},
        {"MicrophoneMute", {}, "SETRUHE scHandler=2 status=1\r", {SelfInt(5, 1), kFlush}},
        {"SoundMute", {}, "SETMUTE scHandler=2 status=0\r", {SelfInt(6, 0), kFlush}},
        {"FlagRefused", {"fail setClientSelfVariableAsInt once"}, "SETAFK scHandler=2 status=1\r", {SelfInt(38, 1, 1)}},
        {"FlagUncontrolled", {}, "SETMUTE scHandler=5 status=1\r", {}},
        {"Nickname",
         {},
         "SETNICK scHandler=2 nickname=Gate^s2\r",
         {"setClientSelfVariableAsString(2, 1, \"Gate 2\") = 0", kFlush}},
        {"NicknameOf70BytesKeeps64",
         {},
         "SETNICK scHandler=2 nickname=" + std::string(70, 'n') + "\r",
         {"setClientSelfVariableAsString(2, 1, \"" + std::string(64, 'n') + "\") = 0", kFlush}},
        {"NicknameCutBeforeACharacterThatDoesNotFit",
         {},
         "SETNICK scHandler=2 nickname=" + nick63 + e + "\r",
         {"setClientSelfVariableAsString(2, 1, \"" + nick63 + "\") = 0", kFlush}},
        {"NicknameRefusedStillFlushes",
         {"fail setClientSelfVariableAsString once"},
         "SETNICK scHandler=2 nickname=x\r",
         {"setClientSelfVariableAsString(2, 1, \"x\") = 1", kFlush}},
        {"NicknameUncontrolled", {}, "SETNICK scHandler=5 nickname=x\r", {}},
        {"Description",
         {},
         "SETINFO scHandler=2 text=on^sduty\r",
         {"setClientSelfVariableAsString(2, 15, \"on duty\") = 0", kFlush,
          "requestClientEditDescription(2, 7, \"on duty\", RC) = 0", kFlush}},
        {"DescriptionCutAtAWholeCharacterWithin255Bytes",
         {},
         "SETINFO scHandler=2 text=" + description + "\r",
         {"setClientSelfVariableAsString(2, 15, \"" + std::string(254, 'd') + "\") = 0", kFlush,
          "requestClientEditDescription(2, 7, \"" + std::string(254, 'd') + "\", RC) = 0", kFlush}},
        // No handler test: a slot not under control acts, with its own client
        // as far as the plug-in knows it (none: 0, which the host refuses).
        {"DescriptionOnAnUncontrolledSlot",
         {},
         "SETINFO scHandler=5 text=x\r",
         {"setClientSelfVariableAsString(5, 15, \"x\") = 0", "flushClientSelfUpdates(5, RC) = 0",
          "requestClientEditDescription(5, 0, \"x\", RC) = 512", "flushClientSelfUpdates(5, RC) = 0"}},
        {"DescriptionWithoutSlot", {}, "SETINFO scHandler=200 text=x\r", {}},
        {"DescriptionWithNegativeHandler", {}, "SETINFO scHandler=-3 text=x\r", {}},
        {"DescriptionWithoutHandler", {}, "SETINFO text=x\r", {}},
        {"WaveLevel",
         {},
         "SETWAVELEVEL scHandler=2 level=0.75\r",
         {"setPlaybackConfigValue(2, \"volume_factor_wave\", \"0.75\") = 0"}},
        {"WaveLevelUncontrolled", {}, "SETWAVELEVEL scHandler=5 level=0.75\r", {}},
    });
}

// The row tables show every return code as RC, so this test reads the calls through CallsOf, where
// the real codes are visible.
TEST_F(OwnClientCommandsTest, DescriptionUsesTheReturnCodeOfItsFirstFlushForTheEditRequest) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::size_t from = Sim().LineCount();
    ExpectAnswerAmongSelfVariableLines(*commander_, "SETINFO scHandler=2 text=x\r");
    const std::vector<std::string> flushes = CallsOf("flushClientSelfUpdates", from);
    const std::vector<std::string> edits = CallsOf("requestClientEditDescription", from);
    // Fatal, because the elements are indexed below.
    ASSERT_EQ(flushes.size(), 2u);
    ASSERT_EQ(edits.size(), 1u);
    // Takes everything from the quoted code to the end of the call text. A call without a "PR:
    // code makes substr throw, which fails the test too.
    const auto code = [](const std::string& call) { return call.substr(call.find("\"PR:")); };
    EXPECT_EQ(code(flushes[0]), code(edits[0]));
    EXPECT_NE(code(flushes[1]), code(edits[0])) << "the second flush has a return code of its own";
}

// The handler is echoed as typed (002) while the host call gets the number 2. The len text comes
// back only on success and is empty if absent; failures answer len=0. The volume call stands in
// every row because it is made before the file is looked at.
TEST_F(OwnClientCommandsTest, PlayWaveAnswersWithTheRawEchoes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The space in the name makes the escaping matter for the file parameter.
    const std::string file = Sim().Dir() + "/beep one.wav";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before any command names it.
    std::ofstream(file) << "RIFF";
    std::string escaped;
    // Slash and space become ^c and ^s, so "/a b" is sent as "^ca^sb"; other bytes go through
    // unchanged.
    for (const char c : file)
        escaped += c == '/' ? std::string("^c") : c == ' ' ? std::string("^s") : std::string(1, c);
    const std::string volume = "setPlaybackConfigValue(2, \"volume_factor_wave\", \"0.8\") = 0";
    const std::string play = "playWaveFile(2, \"" + file + "\")";
    const struct {
        const char* name;
        const char* control;
        std::string send;
        std::string answer;
        std::vector<std::string> calls;
    } cases[] = {
        {"Plays",
         "",
         "PLAYWAVE scHandler=002 level=0.8 len=1500 file=" + escaped + "\r",
         "WAVEPLAYER scHandler=002 status=1 len=1500 error=0\r",
         {volume, play + " = 0"}},
        {"HostRefuses",
         "fail playWaveFile once",
         "PLAYWAVE scHandler=2 level=0.8 len=1500 file=" + escaped + "\r",
         "WAVEPLAYER scHandler=2 status=0 len=0 error=100\r",
         {volume, play + " = 1"}},
        {"MissingFile",
         "",
         "PLAYWAVE scHandler=2 level=0.8 len=9 file=" + escaped + "x\r",
         "WAVEPLAYER scHandler=2 status=0 len=0 error=404\r",
         {volume}},
        {"DirectoryIsNoSoundFile",
         "",
         "PLAYWAVE scHandler=02 level=0.8 file=^c\r",
         "WAVEPLAYER scHandler=02 status=0 len=0 error=404\r",
         {volume}},
        {"NoFile",
         "",
         "PLAYWAVE scHandler=2 level=0.8\r",
         "WAVEPLAYER scHandler=2 status=0 len=0 error=404\r",
         {volume}},
        {"LenAbsent",
         "",
         "PLAYWAVE scHandler=2 level=0.8 file=" + escaped + "\r",
         "WAVEPLAYER scHandler=2 status=1 len= error=0\r",
         {volume, play + " = 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty control string means no simulator line. The one failure used here is a "once"
        // that its own row consumes, so no "unfail all" is needed between rows.
        if (*c.control != '\0') {
            ASSERT_TRUE(Sim().Send(c.control));
        }
        ASSERT_TRUE(Sim().Sync());
        const std::size_t from = Sim().LineCount();
        ExpectAnswer(*commander_, c.send, c.answer);
        EXPECT_EQ(HostCallsSince(from), c.calls);
    }
    // One starting point covers both commands: on handlers 5 and 0 not even the volume call may
    // appear.
    const std::size_t from = Sim().LineCount();
    ExpectNoAnswer(*commander_, "PLAYWAVE scHandler=5 level=0.8 file=" + escaped + "\r");
    ExpectNoAnswer(*commander_, "PLAYWAVE scHandler=0 level=0.8 file=" + escaped + "\r");
    EXPECT_TRUE(HostCallsSince(from).empty());
}

// The path arrives as UTF-8. Windows opens such a name only in its wide form,
// so this proves the conversion there; elsewhere the bytes are the name.
TEST_F(OwnClientCommandsTest, PlayWaveFindsAFileWhoseNameIsNotAscii) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The literal is split before the 'e' because a hex escape takes in every hex digit that
    // follows; joined, \x9F and 'e' would be read as one escape.
    const std::string file = Sim().Dir() +
                             "/Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x99\xAA.wav";
    std::ofstream(file) << "RIFF";
    std::string escaped;
    // Working byte by byte is sound for UTF-8, since no byte of a multi-byte character equals a
    // slash or a space.
    for (const char c : file)
        escaped += c == '/' ? std::string("^c") : c == ' ' ? std::string("^s") : std::string(1, c);
    const std::size_t from = Sim().LineCount();
    ExpectAnswer(*commander_, "PLAYWAVE scHandler=2 level=0.8 len=7 file=" + escaped + "\r",
                 "WAVEPLAYER scHandler=2 status=1 len=7 error=0\r");
    // The host must receive the name as the same UTF-8 bytes, whatever form was used to find the
    // file.
    EXPECT_EQ(HostCallsSince(from),
              (std::vector<std::string>{"setPlaybackConfigValue(2, \"volume_factor_wave\", \"0.8\") = 0",
                                        "playWaveFile(2, \"" + file + "\") = 0"}));
}

}  // namespace
}  // namespace norvane::e2e
