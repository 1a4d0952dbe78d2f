// The whole session that docs/protocol.md shows to a Commander's author is
// replayed against the built plug-in: every request of it is sent and every
// byte it quotes must arrive, in order, exactly so. The narrative lines of the
// transcript name what happens in the voice client or to the connections; each
// has its step here, so a narrative the test does not know fails too.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// Read as binary so that no byte is translated. A file that cannot be opened gives an empty
// string, which the test later notices as a transcript that is too short.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the first code block after the heading.
std::vector<std::string> BlockAfter(const std::string& document, const std::string& heading) {
    std::vector<std::string> block;
    std::istringstream lines(document);
    bool found = false, inside = false;
    for (std::string line; std::getline(lines, line);) {
        // The heading must match the whole line, and text between it and the fence is skipped.
        // Without such a heading the result is empty.
        if (!found) {
            found = line == heading;
            continue;
        }
        // Only the start of the line is compared, so an opening fence may carry a language name.
        // The second fence ends the search, and later blocks are not read.
        if (line.rfind("```", 0) == 0) {
            if (inside) break;
            inside = true;
            continue;
        }
        if (inside) block.push_back(line);
    }
    return block;
}

// \r, \0 and \\ as the reference writes them.
std::string Unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The character after a backslash is consumed with it, and one that is neither r nor 0
        // stands for itself, which turns a doubled backslash into one. A lone backslash at the
        // very end has nothing to escape and is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char code = text[++i];
            bytes.push_back(code == 'r' ? '\r' : code == '0' ? '\0' : code);
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

// Changes the first occurrence only and returns the text as it was when there is none, so it can
// be applied to every quoted line, whether or not it holds the value.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Quoted bytes are collected in pending_ and compared only when the transcript moves on: before a
// request, a narrative step, a change of connection, and at the end. Code that adds a new kind of
// step has to call ReadPending first, or the bytes due before it would be checked too late.
class ProtocolTranscriptTest : public E2eTest {
protected:
    std::unique_ptr<CommanderClient> commander_;
    std::unique_ptr<CommanderClient> second_;
    std::string pending_;  // bytes the transcript expects next, not yet read
    // Tells which connection pending_ belongs to; it has a meaning only while pending_ is not
    // empty.
    bool pendingSecond_ = false;

    void ReadPending() {
        if (pending_.empty()) return;
        CommanderClient* reader = pendingSecond_ ? second_.get() : commander_.get();
        ASSERT_TRUE(reader);
        const auto got = reader->ReadExactly(pending_.size(), kAnswer);
        EXPECT_EQ(testkit::Printable(got.value_or(reader->Buffered())), testkit::Printable(pending_));
        // Cleared after a mismatch too, so one wrong answer is reported once and not again at the
        // next step.
        pending_.clear();
    }
    void Expect(bool second, const std::string& bytes) {
        // One buffer serves both connections, so what is still due on the other one is read before
        // its bytes could mix with these.
        if (second != pendingSecond_) ReadPending();
        pendingSecond_ = second;
        pending_ += bytes;
    }
    void Host(const std::string& control) {
        ASSERT_TRUE(Sim().Send(control));
        ASSERT_TRUE(Sim().Sync());
    }
    void NewCommander() {
        commander_ = CommanderClient::Connect(Sim().Port(), kAnswer);
        ASSERT_TRUE(commander_);
        // The filter belongs to the client object, so it has to be set again for each new
        // connection. Lines with this start may come at any time and would break the exact
        // comparison.
        commander_->IgnoreLinesStartingWith("STATUS  ");
    }
};

TEST_F(ProtocolTranscriptTest, TheWholeSessionOfTheReferenceHappensByteForByte) {
    const std::string document = ReadFile(std::filesystem::path(NORVANE_SOURCE_DIR) / "docs" / "protocol.md");
    const std::vector<std::string> transcript = BlockAfter(document, "### A whole session");
    // Stops the test from passing with nothing to replay when the document or its heading is
    // missing.
    ASSERT_GE(transcript.size(), 20u) << "docs/protocol.md has no session transcript";

    std::vector<std::string> world = AlphaWorld();
    // Must agree with the narrative, which calls Bob client 4 with the identifier BobUID= in
    // Lobby, channel 12.
    world.push_back("world client 4 BobUID= Bob 12 0 0 0");
    ASSERT_NO_FATAL_FAILURE(StartSim(world));

    // The keys are the narrative lines word for word, without the leading "-- ". Rewording one in
    // the document means changing its key here too.
    const std::map<std::string, std::function<void()>> steps = {
        {"the Commander connects", [&] { NewCommander(); }},
        {"Bob (client 4, unique identifier BobUID=, in Lobby) writes \"Hi Gate\" to the gate's client",
         [&] { Host("event text_message 2 1 7 4 Bob BobUID= \"Hi Gate\""); }},
        {"Bob starts talking", [&] { Host("event talk_status 2 1 0 4"); }},
        {"Bob stops talking", [&] { Host("event talk_status 2 0 0 4"); }},
        {"a second Commander connects while the first is served",
         [&] {
             second_ = CommanderClient::Connect(Sim().Port(), kAnswer);
             ASSERT_TRUE(second_);
         }},
        {"the link closes the second Commander's connection",
         [&] { EXPECT_TRUE(second_->IsClosedByPeer(kAnswer)) << testkit::Printable(second_->Buffered()); }},
        {"the Commander closes its connection and connects again",
         [&] {
             // Closed explicitly because NewCommander connects before the assignment destroys the
             // old client; otherwise the new connection would arrive while the first is still open
             // and count as a second Commander.
             commander_->Close();
             NewCommander();
         }},
        {"the voice client unloads the plug-in",
         [&] {
             // The requests reached the voice client as the reference says.
             const std::vector<std::string> connects = CallsOf("guiConnect");
             // Exactly one call of each kind is wanted, so a request carried out twice fails here
             // even when the bytes sent to the Commander were right.
             ASSERT_EQ(connects.size(), 1u);
             EXPECT_NE(connects[0].find("\"alpha.example:9987\""), std::string::npos) << connects[0];
             const std::vector<std::string> messages = CallsOf("requestSendPrivateTextMsg");
             ASSERT_EQ(messages.size(), 1u);
             EXPECT_NE(messages[0].find("\"Meeting at 10\", 4"), std::string::npos) << messages[0];
             Sim().CloseInput();
         }},
        {"the link closes the Commander's connection",
         [&] { EXPECT_TRUE(commander_->IsClosedByPeer(kShutdown)) << testkit::Printable(commander_->Buffered()); }},
    };
    // The port and the API number depend on the run, while the document shows fixed ones. The
    // trailing space makes the replacement match the whole field and not the beginning of a longer
    // number.
    const std::string port = "PORT=" + std::to_string(Sim().Port()) + " ";
    const std::string api = "API=" + std::to_string(testkit::SimPluginApi()) + " ";

    for (const std::string& line : transcript) {
        SCOPED_TRACE(line);
        if (line.rfind("-- ", 0) == 0) {
            // What the transcript quoted so far must have arrived before the next event is caused;
            // otherwise bytes that the event itself triggers could pass for the earlier ones.
            ReadPending();
            const auto step = steps.find(line.substr(3));
            ASSERT_NE(step, steps.end()) << "a narrative line this test has no step for";
            // An ASSERT inside a step returns only from its lambda, so the loop has to be stopped
            // here.
            ASSERT_NO_FATAL_FAILURE(step->second());
        } else if (line.rfind("C: ", 0) == 0) {
            ReadPending();
            ASSERT_TRUE(commander_);
            ASSERT_TRUE(commander_->Send(Unescape(line.substr(3))));
        } else if (line.rfind("L: ", 0) == 0) {
            Expect(false, Replace(Replace(Unescape(line.substr(3)), "PORT=26001 ", port), "API=21 ", api));
        } else if (line.rfind("L2: ", 0) == 0) {
            Expect(true, Unescape(line.substr(4)));
        } else {
            ADD_FAILURE() << "a transcript line is neither a request (C:), bytes (L:, L2:) nor a narrative (--)";
        }
    }
    ReadPending();
    ASSERT_TRUE(commander_);
    EXPECT_EQ(testkit::Printable(commander_->Buffered()), "") << "bytes the transcript does not show";
    const auto status = Sim().WaitExit(kShutdown);
    // The transcript's own unload step has already closed the simulator's input, so only the exit
    // is awaited. If there is none in time, -1 stands in and fails the comparison.
    EXPECT_EQ(status.value_or(-1), 0);
}

}  // namespace
}  // namespace norvane::e2e
