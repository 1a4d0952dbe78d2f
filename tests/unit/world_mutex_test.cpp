// The simulator's world lock: readers on different threads hold it at once,
// and a writer excludes every one of them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sim/world_mutex.h"

namespace {
using sim::WorldLock;
using sim::WorldMutex;
using sim::WorldReadLock;
using namespace std::chrono_literals;

// Waits for flag, at most a few seconds.
bool Eventually(const std::atomic<bool>& flag) {
    for (int i = 0; i < 5000 && !flag.load(); ++i) std::this_thread::sleep_for(1ms);
    return flag.load();
}

TEST(WorldMutexTest, ReadersOnTwoThreadsHoldItAtOnce) {
    WorldMutex mutex;
    std::atomic<bool> firstHolds{false}, secondHolds{false};
    bool secondSeen = false;
    std::thread first([&] {
        WorldReadLock lock(mutex);
        firstHolds = true;
        secondSeen = Eventually(secondHolds);  // never, if the second reader waits for us
    });
    ASSERT_TRUE(Eventually(firstHolds));
    std::thread second([&] {
        WorldReadLock lock(mutex);
        secondHolds = true;
    });
    first.join();
    second.join();
    EXPECT_TRUE(secondSeen);
}

TEST(WorldMutexTest, AWriterExcludesEveryReaderAndWriter) {
    WorldMutex mutex;
    // Written in two steps by writers; readers must never see them differ.
    long a = 0, b = 0;
    std::atomic<long> torn{0};
    constexpr int kThreads = 8, kRounds = 20000, kWriteEvery = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if ((i + t) % kWriteEvery == 0) {
                    WorldLock lock(mutex);
                    ++a;
                    std::this_thread::yield();
                    ++b;
                } else {
                    WorldReadLock lock(mutex);
                    if (a != b) ++torn;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(a, long{kThreads} * kRounds / kWriteEvery);
    EXPECT_EQ(b, a);
}

}  // namespace
