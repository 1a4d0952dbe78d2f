// A settings file that is there but cannot be used: the link listens on 26001
// and says so once, in the chat tab and in the log, with the file's full path
// and what was wrong.
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "e2e_fixture.h"
#include "testkit/ports.h"

namespace norvane::e2e {
namespace {

class SettingsFileE2eTest : public E2eTest {};

TEST_F(SettingsFileE2eTest, AnUnusableFileGivesPort26001AndOneNotice) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"header without ]", [](const std::string&) { return std::string("[LINKSettings\r\nPORT=27000\r\n"); },
         "the section header on line 1 does not end with \"]\""},
        {"NUL before the section",
         [](const std::string& text) { return std::string("\0\0", 2) + text; },
         "it holds NUL bytes (line 1) where section [LINKSettings] is looked for"},
        {"over the size limit", [](const std::string& text) { return text + std::string(1 << 20, ';'); },
         "File too large ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimOptions options;
        options.settingsBytes = c.bytes;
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
        const std::string head = "*PORT* The settings file ";
        const std::string file = std::getenv("NORVANE_SIM_COMMAND") == nullptr ? Sim().Dir() + "/Norvane[LINK].ini"
                                                                               : "Norvane[LINK].ini";
        const std::string tail = "; the link listens on 26001";
        ASSERT_EQ(notices.size(), 2u) << "once in the chat tab, once in the log";
        EXPECT_EQ(notices[0].rfind("CHAT: " + head, 0), 0u) << notices[0];
        EXPECT_EQ(notices[1].rfind("LOG: 2 Norvane[LINK] 100 " + head, 0), 0u) << notices[1];
        for (const std::string& notice : notices) {
            EXPECT_NE(notice.find(file + " cannot be used: " + c.reason), std::string::npos) << notice;
            ASSERT_GE(notice.size(), tail.size());
            EXPECT_EQ(notice.substr(notice.size() - tail.size()), tail) << notice;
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
}

}  // namespace
}  // namespace norvane::e2e
