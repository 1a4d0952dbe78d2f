// Lines at a bounded rate, on a clock the test moves.
#include <gtest/gtest.h>

#include "link/rate_limited_log.h"

namespace {

using norvane::RateLimitedLog;
using std::chrono::milliseconds;

const norvane::SteadyTime t0{};

TEST(RateLimitedLog, TheFirstLineAtOnceThenOneEachIntervalWithTheCountSinceTheLast) {
    RateLimitedLog log(milliseconds(5000));
    EXPECT_EQ(log.Note(0, "refused A", t0), "refused A");
    EXPECT_FALSE(log.NextDue()) << "nothing held";
    for (int i = 1; i <= 1000; ++i) EXPECT_EQ(log.Note(0, "refused " + std::to_string(i), t0 + milliseconds(i)), "");
    EXPECT_EQ(log.NextDue(), t0 + milliseconds(5000));
    EXPECT_TRUE(log.Due(t0 + milliseconds(4999)).empty());
    EXPECT_EQ(log.Due(t0 + milliseconds(5000)),
              std::vector<std::string>{"refused 1000 (and 999 more like it since the last such line)"});
    EXPECT_FALSE(log.NextDue());
    // Within the interval of that line: held; a lone one is written plain.
    EXPECT_EQ(log.Note(0, "refused B", t0 + milliseconds(6000)), "");
    EXPECT_EQ(log.Due(t0 + milliseconds(10000)), std::vector<std::string>{"refused B"});
    // After a quiet interval: at once again.
    EXPECT_EQ(log.Note(0, "refused C", t0 + milliseconds(15000)), "refused C");
}

TEST(RateLimitedLog, KindsAreBoundedApartAndTheHeldCountsAreWrittenAtTheEnd) {
    RateLimitedLog log(milliseconds(5000));
    EXPECT_EQ(log.Note(0, "other", t0), "other");
    EXPECT_EQ(log.Note(1, "closed", t0), "closed") << "a kind of its own";
    EXPECT_EQ(log.Note(0, "other", t0 + milliseconds(1)), "");
    EXPECT_EQ(log.Note(1, "closed", t0 + milliseconds(2)), "");
    EXPECT_EQ(log.Note(1, "closed", t0 + milliseconds(3)), "");
    EXPECT_EQ(log.Note(0, "other late", t0 + milliseconds(5000)),
              "other late (and 1 more like it since the last such line)")
        << "an event after the interval writes what was held with it";
    EXPECT_EQ(log.Due(t0 + milliseconds(10), true),
              std::vector<std::string>{"closed (and 1 more like it since the last such line)"});
    EXPECT_TRUE(log.Due(t0 + milliseconds(20000), true).empty());
}

}  // namespace
