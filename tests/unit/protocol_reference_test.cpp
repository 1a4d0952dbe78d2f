// docs/protocol.md keeps up with the code: every keyword of the dispatch table,
// and every keyword of a line the plug-in sends on its own (event, supervision
// and goodbye lines, found in the sources), has an entry: a heading that names
// it in backticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
    for (const char* dir : {"plugin", "state", "settings", "link", "commands", "events", "ui"}) {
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
        EXPECT_EQ(documented.count(keyword), 1u)
            << "docs/protocol.md has no heading for the command `" << keyword << "`";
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


// The text of each command's entry: from its heading (or the run of headings
// it shares) to the next heading.
std::map<std::string, std::string> CommandEntries() {
    std::map<std::string, std::string> entries;
    std::istringstream lines(ReadFile(kSource / "docs" / "protocol.md"));
    const std::regex heading("^#+ `([^`]+)`\\s*$");
    std::vector<std::string> current;
    std::string text;
    bool inHeadings = false;
    const auto close = [&] {
        for (const std::string& keyword : current) entries[keyword] = text;
        current.clear();
        text.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line.rfind("#", 0) == 0) {
            const bool isEntry = std::regex_match(line, match, heading);
            if (!(isEntry && inHeadings)) close();
            if (isEntry) current.push_back(match[1]);
            inHeadings = isEntry;
            continue;
        }
        inHeadings = false;
        text += line + "\n";
    }
    close();
    return entries;
}

// Words in backticks, up to a "=" they carry (`type=bookmark` names type).
std::set<std::string> QuotedNames(const std::string& text) {
    std::set<std::string> names;
    const std::regex quoted("`([^`=]+)[^`]*`");
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

// The keys an entry lists: the names quoted in its sentence that begins with
// "Key" or "Keys" (or "key" after a semicolon), up to that sentence's end.
std::set<std::string> ListedKeys(const std::string& entry) {
    const std::regex sentence(R"re((?:^|[.;]\s+|\n)[Kk]eys?\b[^.]*)re");
    std::set<std::string> keys;
    for (std::sregex_iterator it(entry.begin(), entry.end(), sentence), end; it != end; ++it) {
        for (const std::string& name : QuotedNames((*it)[0])) {
            const bool keyword = std::all_of(name.begin(), name.end(), [](char c) { return !std::islower(c); });
            if (!keyword) keys.insert(name);
        }
    }
    return keys;
}

TEST(ProtocolReference, EveryCommandsKeysAndAnswersAreTheDispatchTables) {
    const std::map<std::string, std::string> entries = CommandEntries();
    const std::vector<norvane::CommandSyntax> table = norvane::CommandSyntaxTable();
    for (const norvane::CommandSyntax& command : table) {
        const auto entry = entries.find(command.keyword);
        ASSERT_NE(entry, entries.end()) << command.keyword;
        const std::set<std::string> quoted = QuotedNames(entry->second);
        // An entry several commands share lists the keys of all of them.
        std::set<std::string> tableKeys;
        for (const norvane::CommandSyntax& other : table) {
            if (entries.at(other.keyword) == entry->second) tableKeys.insert(other.keys.begin(), other.keys.end());
        }
        for (const std::string& key : command.keys) {
            EXPECT_EQ(quoted.count(key), 1u) << "the entry of " << command.keyword << " does not name its key " << key;
        }
        for (const std::string& key : ListedKeys(entry->second)) {
            EXPECT_EQ(tableKeys.count(key), 1u)
                << "the entry of " << command.keyword << " lists the key " << key << ", the dispatch table does not";
        }
        for (const std::string& answer : command.answers) {
            // In a code span, or at the start of a line of an example.
            const bool shown = entry->second.find("`" + answer) != std::string::npos ||
                               entry->second.find("\n" + answer) != std::string::npos;
            EXPECT_TRUE(shown) << "the entry of " << command.keyword << " shows no " << answer << " line";
        }
    }
    // The entries that list keys were found, so the check above has teeth.
    EXPECT_EQ(ListedKeys(entries.at("GW_STOP")), (std::set<std::string>{"scHandler", "gateUID"}));
}

}  // namespace
