// A thousand Commander connections one after another: the plug-in's open
// descriptors and resident memory stay flat (printed before, at 500, at 1000).
#include <dirent.h>

#include <fstream>
#include <iostream>
#include <thread>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

constexpr int kConnections = 1000;

struct Footprint {
    long descriptors = -1;
    long residentKb = -1;
};

Footprint FootprintOf(pid_t pid) {
    Footprint f;
    const std::string proc = "/proc/" + std::to_string(pid);
    if (DIR* dir = ::opendir((proc + "/fd").c_str())) {
        f.descriptors = 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') ++f.descriptors;
        }
        ::closedir(dir);
    }
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) f.residentKb = std::stol(line.substr(6));
    }
    return f;
}

class ReconnectSoakTest : public E2eTest {
protected:
    // One Commander: greeting, one command answered, gone.
    void OneConnection(int n) {
        auto commander = ConnectReplacementCommander();
        ASSERT_TRUE(commander) << "connection " << n;
        const std::string id = std::to_string(n);
        ASSERT_TRUE(commander->Send("PING " + id + "\r"));
        const std::string expected = "PONG " + id + "\r\r";
        const auto answer = commander->ReadExactly(expected.size(), kAnswer);
        ASSERT_EQ(testkit::Printable(answer.value_or(commander->Buffered())), testkit::Printable(expected))
            << "connection " << n;
    }

    // After the last Commander left and the link took that in.
    Footprint Settled() {
        std::this_thread::sleep_for(Ms(300));
        return FootprintOf(Sim().Pid());
    }
};

TEST_F(ReconnectSoakTest, AThousandConnectionsLeaveDescriptorsAndMemoryFlat) {
    ASSERT_NO_FATAL_FAILURE(StartSim(AlphaWorld()));
    ASSERT_NO_FATAL_FAILURE(OneConnection(0));  // what a first Commander sets up once
    const Footprint before = Settled();
    Footprint at500;
    for (int n = 1; n <= kConnections; ++n) {
        ASSERT_NO_FATAL_FAILURE(OneConnection(n));
        if (n == kConnections / 2) at500 = Settled();
    }
    const Footprint at1000 = Settled();

    std::cout << "reconnect soak: descriptors " << before.descriptors << " / " << at500.descriptors << " / "
              << at1000.descriptors << ", resident kB " << before.residentKb << " / " << at500.residentKb << " / "
              << at1000.residentKb << " (before / at 500 / at 1000)\n";
    RecordProperty("descriptors", std::to_string(before.descriptors) + "/" + std::to_string(at500.descriptors) + "/" +
                                      std::to_string(at1000.descriptors));
    RecordProperty("resident_kb", std::to_string(before.residentKb) + "/" + std::to_string(at500.residentKb) + "/" +
                                      std::to_string(at1000.residentKb));
    ASSERT_GT(before.descriptors, 0);
    EXPECT_EQ(at500.descriptors, before.descriptors);
    EXPECT_EQ(at1000.descriptors, before.descriptors);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers keep freed memory in quarantine or shadow it, so only the
    // plain build says anything about growth.
    EXPECT_LT(at1000.residentKb - at500.residentKb, 256) << "resident memory grows with connections";
    EXPECT_LT(at1000.residentKb - before.residentKb, 1024) << "resident memory grows with connections";
#endif
}

}  // namespace
}  // namespace norvane::e2e
