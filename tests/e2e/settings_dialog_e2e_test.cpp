// The settings dialog as the voice client opens it: ts3plugin_configure on the
// host's user-interface thread (the simulator's, offscreen), typed into, saved.
// A save changes the file only; the running link keeps its port.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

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
    EXPECT_NE(lines[1].find(" field \"" + port +
                            "\" label \"Link-Port:\" label \"IMPORTANT: After saving the Plugin "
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

// Ports the link cannot use are refused with the range line, also a
// hand-edited number too long for the field, which shows as the file has it.
TEST_F(SettingsDialogE2eTest, PortsOutOfRangeAreRefusedAndTheDialogStaysOpen) {
    if (!OwnLibraryWithDialog()) GTEST_SKIP() << "the library under test has no dialog";
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::string before = "[LINKSettings]\r\nPORT=" + std::to_string(Sim().Port()) + "\r\n";
    for (const char* typed : {"0", "-1", "65536", "-0"}) {
        SCOPED_TRACE(typed);
        const std::vector<std::string> lines = Configure(std::string("configure ") + typed);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_NE(lines[2].find("field \"" + std::string(typed) +
                                "\" label \"Link-Port:\" label \"ERROR: Port 1-65535 only!!\""),
                  std::string::npos)
            << lines[2];
        EXPECT_EQ(lines[3], "SIM: dialog closed after Escape");
        EXPECT_EQ(SettingsFile(), before);
    }
    std::ofstream(Sim().Dir() + "/Norvane[LINK].ini", std::ios::binary | std::ios::trunc)
        << "[LINKSettings]\r\nPORT=99999999999\r\n";
    // The field shows it and, widened to it, takes it typed again.
    const std::vector<std::string> lines = Configure("configure 99999999999");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_NE(lines[1].find(" field \"99999999999\" "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("field \"99999999999\" label \"Link-Port:\" label \"ERROR: Port 1-65535 only!!\""),
              std::string::npos)
        << lines[2];
    EXPECT_EQ(SettingsFile(), "[LINKSettings]\r\nPORT=99999999999\r\n");
}

// The file as an editor leaves it: the dialog shows its port and a save
// keeps its encoding and mark and adds no second section.
TEST_F(SettingsDialogE2eTest, SaveKeepsTheFilesEncodingAndMark) {
    if (!OwnLibraryWithDialog()) GTEST_SKIP() << "the library under test has no dialog";
    const std::string mark = "\xFF\xFE";
    const auto utf16 = [&](const std::string& text) {
        std::string out = mark;
        for (const char c : text) out += std::string{c, '\0'};
        return out;
    };
    SimOptions options;
    options.settingsBytes = utf16;
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    const std::string port = std::to_string(Sim().Port());
    std::vector<std::string> lines = Configure("configure 27000");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[1].find(" field \"" + port + "\" "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "SIM: dialog closed after Enter");
    EXPECT_EQ(testkit::Printable(SettingsFile()), testkit::Printable(utf16("[LINKSettings]\r\nPORT=27000\r\n")));

    std::ofstream(Sim().Dir() + "/Norvane[LINK].ini", std::ios::binary | std::ios::trunc)
        << "\xEF\xBB\xBF[linksettings]\r\nport=27001\r\n";
    lines = Configure("configure 27002");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[1].find(" field \"27001\" "), std::string::npos) << lines[1];
    EXPECT_EQ(SettingsFile(), "\xEF\xBB\xBF[linksettings]\r\nport=27002\r\n");
}

// A file marked read-only: the error line says which file and why, and the
// dialog stays open; the file is as it was.
TEST_F(SettingsDialogE2eTest, AReadOnlyFileIsRefusedWithItsPathAndTheReason) {
    if (!OwnLibraryWithDialog()) GTEST_SKIP() << "the library under test has no dialog";
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::string file = Sim().Dir() + "/Norvane[LINK].ini";
    const std::string before = SettingsFile();
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const std::vector<std::string> lines = Configure("configure 27000");
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    ASSERT_GE(lines.size(), 5u);
    const std::string error = "label \"ERROR: could not write the settings file\\n";
    const std::size_t at = lines[2].find(error);
    ASSERT_NE(at, std::string::npos) << lines[2];
    const std::string reason = "\\n" + std::make_error_code(std::errc::permission_denied).message() + "\"";
    EXPECT_NE(lines[2].find("Norvane[LINK].ini" + reason, at), std::string::npos) << lines[2];
    if (std::getenv("NORVANE_SIM_COMMAND") == nullptr) {
        EXPECT_NE(lines[2].find(error + file + reason), std::string::npos) << "the file's full path: " << lines[2];
    }
    EXPECT_EQ(lines[3], "SIM: dialog closed after Escape");
    EXPECT_EQ(SettingsFile(), before);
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
