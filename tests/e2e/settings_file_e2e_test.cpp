// A settings file that is there but cannot be used: the link listens on 26001
// and says so once, in the chat tab and in the log, with the file's full path
// and what was wrong.
#include <unistd.h>

#include <cstdlib>

#include "e2e_fixture.h"
#include "testkit/ports.h"

namespace norvane::e2e {
namespace {

class SettingsFileE2eTest : public E2eTest {};

// One case of the unit table of unusable files: the link holds port 26001
// against every other simulator of the machine while it runs, so the rows
// are not each started here.
TEST_F(SettingsFileE2eTest, AnUnusableFileGivesPort26001AndOneNotice) {
    SimOptions options;
    options.settingsBytes = [](const std::string&) { return std::string("[LINKSettings\r\nPORT=27000\r\n"); };
    options.fixedPort = 26001;  // held against the kit's other simulators
    options.waitForListener = false;
    ASSERT_NO_FATAL_FAILURE(StartSim(options));
    // The link reads the file as its listener starts, after init has returned.
    ASSERT_TRUE(Sim().WaitForLine(StartsWith("LOG: 2 Norvane[LINK] 100 *PORT*"), kAnswer));
    ASSERT_TRUE(Sim().Sync());
    std::vector<std::string> notices;
    for (const std::string& line : Sim().Lines()) {
        if (line.find("*PORT*") != std::string::npos) notices.push_back(line);
    }
    const std::string what =
        "Norvane[LINK].ini cannot be used: the section header on line 1 does not end with \"]\"; the link listens on "
        "26001";
    ASSERT_EQ(notices.size(), 2u) << "once in the chat tab, once in the log";
    if (std::getenv("NORVANE_SIM_COMMAND") == nullptr) {
        const std::string notice = "*PORT* The settings file " + Sim().Dir() + "/" + what;
        EXPECT_EQ(notices[0], "CHAT: " + notice);
        EXPECT_EQ(notices[1], "LOG: 2 Norvane[LINK] 100 " + notice);
    } else {  // the simulator runs elsewhere, in a folder of its own naming
        EXPECT_EQ(notices[0].rfind("CHAT: *PORT* The settings file ", 0), 0u) << notices[0];
        EXPECT_EQ(notices[1].rfind("LOG: 2 Norvane[LINK] 100 *PORT* The settings file ", 0), 0u) << notices[1];
        for (const std::string& line : notices) EXPECT_NE(line.find(what), std::string::npos) << line;
    }
    // The port it names is the one it listens on, unless another program holds it.
    bool listens = false;
    for (int i = 0; i < 250 && !listens; ++i) {
        if (Sim().WaitForLine(StartsWith("CHAT: *BIND*"), Ms(0))) break;
        listens = testkit::ListensOnLoopback(Sim().Pid(), 26001);
        if (!listens) usleep(20000);
    }
    if (!listens) {
        EXPECT_TRUE(Sim().WaitForLine(StartsWith("CHAT: *BIND*"), Ms(0))) << "neither listens nor says why";
    }
    EXPECT_EQ(ShutDown(), 0);
}

}  // namespace
}  // namespace norvane::e2e
