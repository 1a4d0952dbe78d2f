// An idle plug-in sleeps: with a silent Commander connected its threads wake
// only for the supervision pass every ten seconds, not to look for a stop.
#include <dirent.h>

#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

// Voluntary context switches of all threads of a process.
long VoluntarySwitches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    long total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            const std::string key = "voluntary_ctxt_switches:";
            if (line.rfind(key, 0) == 0) total += std::stol(line.substr(key.size()));
        }
    }
    ::closedir(dir);
    return total;
}

class IdleWakeupsTest : public E2eTest {};

TEST_F(IdleWakeupsTest, WithASilentCommanderConnectedThePluginsThreadsSleep) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's own background thread wakes regularly";
#endif
    ASSERT_NO_FATAL_FAILURE(StartSim());
    auto commander = ConnectCommander();
    ASSERT_TRUE(commander);
    ExpectAnswer(*commander, "PING settle\r", "PONG settle\r\r");
    const long before = VoluntarySwitches(Sim().Pid());
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(Ms(3000));
    const long woken = VoluntarySwitches(Sim().Pid()) - before;
    std::cout << "[ measured ] " << woken << " voluntary wake-ups in 3 idle seconds\n";
    // At most one supervision pass falls into the window; a thread polling for
    // the stop would add thirty wake-ups or more.
    EXPECT_LE(woken, 8);
}

}  // namespace
}  // namespace norvane::e2e
