/*
 * Checks how a channel's other clients and their talkers are counted, and which number of speakers
 * is reported for a talk event. The count walks a 0-terminated id list and asks a callback for
 * talk flags, leaving out the own client and the client the event is about. The report then adds
 * that client back by its status, using a fresh count if there is one and the stored count
 * otherwise.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "state/channel_counts.h"

namespace {

using norvane::ChannelCounts;
using norvane::CountChannel;
using norvane::ReportSpeakers;

struct CountCase {
    const char* name;
    std::vector<anyID> list;  // without the terminating 0
    std::int32_t self;
    std::int32_t talker;
    std::set<anyID> talking;
    std::int32_t users;
    std::int32_t speakers;
};

TEST(ChannelCounts, OthersAndTheirTalkers) {
    const CountCase cases[] = {
        {"Empty", {}, 7, 7, {}, 0, 0},
        {"OnlyTheOwnClient", {7}, 7, 7, {7}, 0, 0},
        // Own client 7 with 4, 5 and 6; 5 talks by its flag; 4 reports.
        {"TalkerLeftOutOfTheFlags", {4, 5, 6, 7}, 7, 4, {4, 5}, 3, 1},
        {"NoTalkerLeftOut", {4, 5, 6, 7}, 7, 7, {4, 5}, 3, 2},
        {"TalkerNotInTheList", {4, 5, 7}, 7, 10, {5, 10}, 2, 1},
        {"OwnClientUnknown", {4, 5}, 0, 0, {4}, 2, 1},
        {"HighestIds", {65535, 1}, 1, 1, {65535}, 1, 1},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<anyID> list = c.list;
        list.push_back(0);
        std::vector<anyID> asked;
        // Notes each id asked about, so the test can also prove which flags were not read. In
        // TalkerLeftOutOfTheFlags 4 and 5 both talk, but 4 is the talker, so speakers is 1.
        const ChannelCounts counts = CountChannel(list.data(), c.self, c.talker, [&](anyID id) {
            asked.push_back(id);
            return c.talking.count(id) != 0;
        });
        EXPECT_EQ(c.users, counts.users);
        EXPECT_EQ(c.speakers, counts.speakers);
        for (const anyID id : asked) {
            EXPECT_NE(id, c.self) << "the own client's flag is never asked";
            EXPECT_NE(id, c.talker) << "the talker counts by its status";
        }
    }
    EXPECT_EQ(0, CountChannel(nullptr, 7, 7, [](anyID) { return true; }).users);
}

TEST(ChannelCounts, ReportedSpeakersNeverDriftWithoutAList) {
    // With a recount: the recount, plus 1 for status 1 only; stored.
    EXPECT_EQ(2, ReportSpeakers(true, 1, 9, 1).speakers);
    EXPECT_EQ(1, ReportSpeakers(true, 1, 9, 0).speakers);
    EXPECT_EQ(1, ReportSpeakers(true, 1, 9, 2).speakers);
    EXPECT_TRUE(ReportSpeakers(true, 1, 9, 1).store);
    // Without: the stored count plus 1, and nothing stored, however often.
    std::int32_t stored = 2;
    // Three events each report 2 + 1 = 3. If a report were stored, they would climb 3, 4, 5.
    for (int event = 0; event < 3; ++event) {
        const auto report = ReportSpeakers(false, 0, stored, 1);
        EXPECT_EQ(3, report.speakers);
        if (report.store) stored = report.speakers;
    }
    EXPECT_EQ(2, stored);
}

}  // namespace
