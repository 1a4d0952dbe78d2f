// docs/protocol.md keeps up with the code: every keyword of the dispatch table,
// and every keyword of a line the plug-in sends on its own (event, supervision
// and goodbye lines, found in the sources), has an entry: a heading that names
// it in backticks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "commands/dispatch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = NORVANE_SOURCE_DIR;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keywords named in backticks on the reference's heading lines.
std::set<std::string> DocumentedKeywords() {
    std::set<std::string> keywords;
    std::istringstream lines(ReadFile(kSource / "docs" / "protocol.md"));
    const std::regex quoted("`([^`]+)`");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#", 0) != 0) continue;
        for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it) keywords.insert((*it)[1]);
    }
    return keywords;
}

std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

// The keywords of the lines built by the event reporter, the link and the
// rest of the plug-in outside the command processor (whose answers belong to
// their commands' entries), and of every fixed line handed to SendToSocket.
std::set<std::string> SentKeywords() {
    std::set<std::string> keywords;
    const std::regex built(R"re(LineBuilder\s*(?:\w+\s*)?\(\s*k\w+Line\s*,\s*"([^"]*)")re");
    const std::regex fixed(R"re(SendToSocket\(\s*"([^"]*)")re");
    for (const char* dir : {"plugin", "link", "commands", "events", "ui"}) {
        if (!fs::exists(kSource / dir)) continue;
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(kSource / dir)) {
            const std::string ext = file.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string code = ReadFile(file.path());
            const bool commandAnswers = std::string(dir) == "commands";
            if (!commandAnswers) {
                for (std::sregex_iterator it(code.begin(), code.end(), built), end; it != end; ++it) {
                    keywords.insert(FirstWord((*it)[1]));
                }
            }
            for (std::sregex_iterator it(code.begin(), code.end(), fixed), end; it != end; ++it) {
                keywords.insert(FirstWord((*it)[1]));
            }
        }
    }
    return keywords;
}

TEST(ProtocolReference, EveryCommandHasAnEntry) {
    const std::set<std::string> documented = DocumentedKeywords();
    const std::vector<std::string> commands = norvane::CommandKeywords();
    ASSERT_GE(commands.size(), 14u);
    for (const std::string& keyword : commands) {
        EXPECT_EQ(documented.count(keyword), 1u) << "docs/protocol.md has no heading for the command `" << keyword << "`";
    }
}

TEST(ProtocolReference, EveryLineThePluginSendsOnItsOwnHasAnEntry) {
    const std::set<std::string> sent = SentKeywords();
    // The scan finds the lines it must: if these go missing, lines are built
    // in a way the scan does not see.
    for (const char* known : {"CONNECT", "SERVERINFO", "STATUS", "PING_ERROR", "MOVED", "RXVOICE", "QUIT"}) {
        EXPECT_EQ(sent.count(known), 1u) << "the source scan no longer finds " << known;
    }
    const std::set<std::string> documented = DocumentedKeywords();
    for (const std::string& keyword : sent) {
        EXPECT_EQ(documented.count(keyword), 1u) << "docs/protocol.md has no heading for the line `" << keyword << "`";
    }
}

}  // namespace
