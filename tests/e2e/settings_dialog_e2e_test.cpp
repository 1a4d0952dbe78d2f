// The settings dialog as the voice client opens it: ts3plugin_configure on the
// host's user-interface thread (the simulator's, offscreen), typed into, saved.
// A save changes the file only; the running link keeps its port.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

class SettingsDialogE2eTest : public E2eTest {
protected:
    std::string SettingsFile() {
        std::ifstream in(Sim().Dir() + "/Norvane[LINK].ini", std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Runs one configure line; the lines it printed, up to its end.
    std::vector<std::string> Configure(const std::string& line) {
        const std::size_t from = Sim().LineCount();
        EXPECT_TRUE(Sim().Send(line));
        EXPECT_TRUE(Sim().WaitForLine(Equals("SIM: configure returned"), kAnswer, from).has_value());
        std::vector<std::string> lines;
        for (const std::string& l : Sim().LinesFrom(from)) {
            lines.push_back(l);
            if (l == "SIM: configure returned") break;
        }
        return lines;
    }
};

// A Windows library has its native dialog; under wine it needs an X screen.
bool WindowsLibraryUnderTest() {
    const char* plugin = std::getenv("NORVANE_SIM_PLUGIN");
    const std::string path = plugin != nullptr ? plugin : "";
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".dll") == 0;
}
bool ScreenAtHand() { return std::getenv("DISPLAY") != nullptr; }

// Which library is under test decides what configure must do: this build's own
// (with or without Qt, as it was configured), a Windows library (its native
// dialog), or the portable Linux library (built without the dialog).
bool OwnLibraryWithDialog() {
    if (WindowsLibraryUnderTest()) return ScreenAtHand();
#if defined(NORVANE_WITH_QT_DIALOG)
    return std::getenv("NORVANE_SIM_PLUGIN") == nullptr && std::getenv("NORVANE_SIM_COMMAND") == nullptr;
#else
    return false;
#endif
}

TEST_F(SettingsDialogE2eTest, SaveWritesThePortAndTheLinkKeepsItsOwn) {
    if (!OwnLibraryWithDialog()) GTEST_SKIP() << "the library under test has no dialog (see the next test)";
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::string port = std::to_string(Sim().Port());
    const std::string before = "[LINKSettings]\r\nPORT=" + port + "\r\n";
    ASSERT_EQ(SettingsFile(), before);
    const std::string shows = "SIM: dialog shows \"Norvane_LINK\" ";

    // Not a number: the error line, the dialog stays until Escape, nothing written.
    std::vector<std::string> lines = Configure("configure 80a");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1].rfind(shows, 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" field \"" + port + "\" label \"Link-Port:\" label \"IMPORTANT: After saving the Plugin "
                            "restart...\""),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("field \"80a\" label \"Link-Port:\" label \"ERROR: Numbers only!!\""), std::string::npos)
        << lines[2];
    EXPECT_EQ(lines[3], "SIM: dialog closed after Escape");
    EXPECT_EQ(SettingsFile(), before);

    // A sixth character cannot be typed; Enter saves the five and closes.
    lines = Configure("configure 270001");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "SIM: dialog closed after Enter");
    EXPECT_EQ(SettingsFile(), "[LINKSettings]\r\nPORT=27000\r\n");

    // The next dialog reads the file again; the link still listens on its port.
    lines = Configure("configure");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[1].find(" field \"27000\" "), std::string::npos) << lines[1];
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
}

TEST_F(SettingsDialogE2eTest, WithoutTheDialogTheLogSaysWhereThePortIsSet) {
    if (OwnLibraryWithDialog()) GTEST_SKIP() << "this build has the dialog (see the previous test)";
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::vector<std::string> lines = Configure("configure 27000");
    ASSERT_GE(lines.size(), 3u);
    const std::string prefix =
        WindowsLibraryUnderTest()
            ? "LOG: 2 Norvane[LINK] 0 The settings dialog could not be opened; the link port is set in "
            : "LOG: 4 Norvane[LINK] 0 The settings dialog is not part of this build; the link port is set in ";
    const std::string suffix = "Norvane[LINK].ini ([LINKSettings] PORT=" + std::to_string(Sim().Port()) + ")";
    std::string log;
    for (const std::string& line : lines) {
        if (line.rfind("LOG: ", 0) == 0) log = line;
    }
    EXPECT_EQ(log.rfind(prefix, 0), 0u) << log;
    ASSERT_GE(log.size(), suffix.size()) << log;
    EXPECT_EQ(log.substr(log.size() - suffix.size()), suffix) << log;
    if (std::getenv("NORVANE_SIM_COMMAND") == nullptr) {
        EXPECT_EQ(log, prefix + Sim().Dir() + "/" + suffix) << "the absolute path of the file in use";
    }
    EXPECT_EQ(SettingsFile(), "[LINKSettings]\r\nPORT=" + std::to_string(Sim().Port()) + "\r\n");
}

}  // namespace
}  // namespace norvane::e2e
