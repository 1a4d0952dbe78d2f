// The query commands byte for byte: profiles and bookmarks, channels, channel
// paths and speakers, with the bounds of their lists and walks.
#include <cstdio>

#include "e2e_fixture.h"

namespace norvane::e2e {
namespace {

struct QueryCase {
    const char* name;
    std::string send;
    std::string expected;  // empty: no answer
};

// StartControlled builds the world and returns the served Commander; Run then sends a table of
// requests over that one connection, in order. A late or surplus answer to one request can
// therefore show up in a later case.
class QueryCommandsTest : public E2eTest {
protected:
    // Gate on handler 2 (own client 7) in Lobby (12), inside "Sector A" (11).
    std::unique_ptr<CommanderClient> StartControlled(std::vector<std::string> extra) {
        // Put ahead of the test's own lines, so that these can already use channels 11 and 12 as
        // parents or as places for clients.
        extra.insert(extra.begin(), {"world channel 11 0 \"Sector A\"", "world channel 12 11 Lobby"});
        return StartWithControlledGate(extra);
    }

    void Run(CommanderClient& commander, const std::vector<QueryCase>& cases) {
        for (const QueryCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Silence is a result of its own: requests that the link ignores are listed with an
            // empty expected text.
            if (c.expected.empty()) {
                ExpectNoAnswer(commander, c.send);
            } else {
                ExpectAnswer(commander, c.send, c.expected);
            }
        }
    }
};

TEST_F(QueryCommandsTest, ProfilesAndTopLevelBookmarksWithNestedFolders) {
    // The bar in Head|set must come back as ^p, because a bare bar separates the items of a list.
    // The bookmarks cover a folder at the top, a folder inside it, and entries on each of the
    // three levels.
    auto commander = StartControlled({
        "world profile 0 Head|set 1",
        "world profile 1 Speakers",
        "world bookmark_folder Servers/Old",
        "world bookmark u-1 \"Alpha Base\"",
        "world bookmark u-2 Beta \"\" \"\" Servers",
        "world bookmark u-3 Gamma/2",
        "world bookmark u-4 Delta \"\" \"\" Servers/Old",
    });
    ASSERT_TRUE(commander);
    const std::size_t from = Sim().LineCount();
    // In items, default is a position counted from 0: 1 points at Head^pset. The bookmark count of
    // 3 is Servers, Alpha Base and Gamma/2, the top level alone, so it can be larger than the
    // number of items listed.
    ExpectAnswer(*commander, "GETPROFILES\r",
                 "PROFILES type=0 default=1 items=Default|Head^pset\r"
                 "PROFILES type=1 default=0 items=Default|Speakers\r"
                 "PROFILES type=4 default=0 items=Default\r"
                 // The folder counts; neither it nor what it holds is listed.
                 "PROFILES type=10 count=3 items=Alpha^sBase|Gamma^c2 uids=u-1|u-3\r");
    // The whole tree comes back from a single call, folders and their contents included. The link
    // has to pass over the nested entries itself, and must release them as well.
    EXPECT_EQ(CallsOf("getBookmarkList", from),
              std::vector<std::string>{"CALL: getBookmarkList() = 0 -> [{\"Servers\", folder [{\"Old\", folder "
                                       "[{\"Delta\", \"u-4\"}]}, {\"Beta\", \"u-2\"}]}, {\"Alpha Base\", \"u-1\"}, "
                                       "{\"Gamma/2\", \"u-3\"}]"});
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0) << "each profile list and the bookmark tree released once";
}

TEST_F(QueryCommandsTest, ProfileKindsTheHostCannotListAreLeftOut) {
    // Clearing kind 4 leaves a list that exists but is empty. It still gets its line, with nothing
    // after items=, unlike a kind whose list call fails, which gets no line at all.
    auto commander = StartControlled({"world clear_profiles 4", "world bookmark u-1 Alpha"});
    ASSERT_TRUE(commander);
    const std::string capture = "PROFILES type=0 default=0 items=Default\r";
    const std::string playback = "PROFILES type=1 default=0 items=Default\r";
    const std::string identity = "PROFILES type=4 default=0 items=\r";  // an empty list
    const std::string bookmarks = "PROFILES type=10 count=1 items=Alpha uids=u-1\r";
    struct Missing {
        const char* setup;
        const char* undo;
        std::string expected;
    };
    // Each case breaks one of the four lists and expects the other three, unchanged and in the
    // usual order.
    const std::vector<Missing> cases = {
        {"world profile_error 0 0x602", "world profile_error 0 0", playback + identity + bookmarks},
        {"world profile_error 1 0x602", "world profile_error 1 0", capture + identity + bookmarks},
        {"world profile_error 4 0x602", "world profile_error 4 0", capture + playback + bookmarks},
        {"fail getBookmarkList once", "unfail getBookmarkList", capture + playback + identity},
    };
    for (const Missing& c : cases) {
        SCOPED_TRACE(c.setup);
        ASSERT_TRUE(Sim().Send(c.setup));
        ASSERT_TRUE(Sim().Sync());
        ExpectAnswer(*commander, "GETPROFILES\r", c.expected);
        // Restores the list before the next case breaks another, so that exactly one is missing
        // each time. The Sync at the top of the next round covers this line too.
        ASSERT_TRUE(Sim().Send(c.undo));
    }
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0) << "a failed call's list is not released, a good one once";
}

TEST_F(QueryCommandsTest, BookmarkListsOfFoldersOnlyOrNoneAndOnesThatOverflowStayPaired) {
    // Both top-level entries are folders, A and B; C lies inside B and is not counted. That gives
    // count=2 with both lists empty.
    auto commander = StartControlled({"world bookmark_folder A", "world bookmark_folder B/C"});
    ASSERT_TRUE(commander);
    const std::string profiles =
        "PROFILES type=0 default=0 items=Default\rPROFILES type=1 default=0 items=Default\r"
        "PROFILES type=4 default=0 items=Default\r";
    ExpectAnswer(*commander, "GETPROFILES\r", profiles + "PROFILES type=10 count=2 items= uids=\r");

    // Names of 20 bytes, ids of 40: the id list fills its 1023 bytes after 24
    // ids, and the names stop with them.
    std::string names;
    std::string uids;
    for (int i = 0; i < 40; ++i) {
        char name[32];
        char uid[48];
        std::snprintf(name, sizeof name, "Mark-%02d-aaaaaaaaaaaa", i);
        std::snprintf(uid, sizeof uid, "uid-%02d-bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", i);
        ASSERT_TRUE(Sim().Send(std::string("world bookmark ") + uid + " " + name));
        // 24 ids of 40 bytes with 23 separators make 983 bytes; a 25th with its separator would
        // make 1024, one more than fits. The names take only 503 bytes by then and would have room
        // for more, but a name without its id would shift the pairs.
        if (i < 24) {
            names += (i ? "|" : "") + std::string(name);
            uids += (i ? "|" : "") + std::string(uid);
        }
    }
    ASSERT_TRUE(Sim().Sync());
    // Guards the arithmetic above: if the format strings change length, this fails here and not in
    // a confusing comparison of long lines.
    ASSERT_EQ(uids.size(), 24u * 41 - 1);
    // The count stays at 42, the 40 bookmarks and the two folders, although only 24 are listed. A
    // Commander can tell from it that the lists were cut.
    ExpectAnswer(*commander, "GETPROFILES\r",
                 profiles + "PROFILES type=10 count=42 items=" + names + " uids=" + uids + "\r");
}

TEST_F(QueryCommandsTest, ChannelNamesAndAtMost151ChannelIds) {
    std::vector<std::string> extra;
    std::string ids = "1|12|11";  // in the order the host made them
    for (int id = 1001; id <= 1197; ++id) {
        extra.push_back("world channel " + std::to_string(id) + " 0 C" + std::to_string(id));
        // 1001 to 1148 are 148 ids, which with the three channels before them make 151. The
        // remaining 49 exist only to go past the bound.
        if (id <= 1148) ids += "|" + std::to_string(id);
    }
    auto commander = StartControlled(extra);  // 200 channels
    ASSERT_TRUE(commander);
    // The two types treat the handler differently: info answers for handler 5, which is not under
    // control, while ids for the unknown handler 9 stays silent. The type is compared with its
    // letter case, so INFO is as good as no type.
    Run(*commander, {
                        {"the first 151 ids", "GETCHANNELS scHandler=2 type=ids\r",
                         "CHANNELS scHandler=2 type=ids ids=" + ids + "\r"},
                        {"a channel's name", "GETCHANNELS scHandler=2 type=info chID=11\r",
                         "CHANNELS scHandler=2 type=info chID=11 chName=Sector^sA\r"},
                        {"no handler test", "GETCHANNELS scHandler=5 type=info chID=12\r",
                         "CHANNELS scHandler=5 type=info chID=12 chName=Lobby\r"},
                        {"unknown channel", "GETCHANNELS scHandler=2 type=info chID=99\r", ""},
                        {"type in other letter case", "GETCHANNELS scHandler=2 type=INFO chID=11\r", ""},
                        {"no type", "GETCHANNELS scHandler=2 chID=11\r", ""},
                        {"unknown handler", "GETCHANNELS scHandler=9 type=ids\r", ""},
                    });
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0);
}

TEST_F(QueryCommandsTest, ChannelPathsStayWithinTheirBoundsAlsoThroughParentCycles) {
    std::vector<std::string> extra;
    // 25 levels: L101 at the top down to L125.
    for (int id = 101; id <= 125; ++id) {
        // Each channel's parent is the one before it, and 101 has parent 0, the top. A walk from
        // 125 would pass 25 names.
        extra.push_back("world channel " + std::to_string(id) + " " + (id == 101 ? "0" : std::to_string(id - 1)) +
                        " L" + std::to_string(id));
    }
    extra.push_back("world channel 201 202 C1");  // parents in a cycle
    extra.push_back("world channel 202 201 C2");
    // Three nested names of 400 bytes: the inner two with ^c between them take 802 bytes, and the
    // third would bring the path to 1204. The path is filled from the inside, so the outermost
    // name is the one that goes.
    extra.push_back("world channel 301 0 " + std::string(400, 'A'));
    extra.push_back("world channel 302 301 " + std::string(400, 'B'));
    extra.push_back("world channel 303 302 " + std::string(400, 'C'));
    // An empty name above X shows that the separator is written only between names that have text;
    // the path must be X and not ^cX.
    extra.push_back("world channel 401 0 \"\"");
    extra.push_back("world channel 402 401 X");
    auto commander = StartControlled(extra);
    ASSERT_TRUE(commander);

    std::string deep;
    // 107 to 125 are the 19 names nearest to the channel asked for; L101 to L106 fall off the
    // outer end.
    for (int id = 107; id <= 125; ++id) deep += (id > 107 ? "^c" : "") + ("L" + std::to_string(id));
    std::string cycle;
    // From 201 the walk alternates between C1 and C2 until the bound of 19 names ends it. As 19 is
    // odd, the outermost name is C1 again, like the innermost.
    for (int i = 0; i < 19; ++i) cycle += std::string(i ? "^c" : "") + (i % 2 == 0 ? "C1" : "C2");
    // A missing channel and channel 0 both mean the own channel, and the answer names its real id,
    // 12. save is echoed as a number, so abc comes back as 0. A channel whose name cannot be read
    // gives an ERROR line carrying the channel's id, whereas a handler that is not under control
    // gets no answer.
    Run(*commander,
        {
            {"the worked example", "GETCHANPATH scHandler=2 channel=12 save=1\r",
             "CHANNELPATH scHandler=2 path=Sector^sA^cLobby channelID=12 save=1\r"},
            {"no channel: the own one", "GETCHANPATH scHandler=2\r",
             "CHANNELPATH scHandler=2 path=Sector^sA^cLobby channelID=12 save=0\r"},
            {"channel 0: the own one; save read as a number", "GETCHANPATH scHandler=2 channel=0 save=abc\r",
             "CHANNELPATH scHandler=2 path=Sector^sA^cLobby channelID=12 save=0\r"},
            {"a top-level channel", "GETCHANPATH scHandler=2 channel=11 save=7\r",
             "CHANNELPATH scHandler=2 path=Sector^sA channelID=11 save=7\r"},
            {"25 levels deep: the 19 innermost names", "GETCHANPATH scHandler=2 channel=125\r",
             "CHANNELPATH scHandler=2 path=" + deep + " channelID=125 save=0\r"},
            {"a parent cycle ends at the bound", "GETCHANPATH scHandler=2 channel=201\r",
             "CHANNELPATH scHandler=2 path=" + cycle + " channelID=201 save=0\r"},
            {"outer names that overflow the path are dropped whole", "GETCHANPATH scHandler=2 channel=303\r",
             "CHANNELPATH scHandler=2 path=" + std::string(400, 'B') + "^c" + std::string(400, 'C') +
                 " channelID=303 save=0\r"},
            {"an empty name brings no separator", "GETCHANPATH scHandler=2 channel=402\r",
             "CHANNELPATH scHandler=2 path=X channelID=402 save=0\r"},
            {"a channel without a name", "GETCHANPATH scHandler=2 channel=999\r", "ERROR scHandler=2 error=999\r"},
            {"a handler not under control", "GETCHANPATH scHandler=5 channel=12\r", ""},
        });
    EXPECT_EQ(ShutDown(), 0);
    EXPECT_EQ(UnreleasedHostBlocks(), 0) << "every name read is released";
}

TEST_F(QueryCommandsTest, SpeakersCountTheOtherClientsOfTheOwnChannel) {
    // Bob, Eve and Ida share channel 12 with the own client, and only Bob talks: one speaker among
    // three users. Zed talks in channel 1 and must change neither number.
    auto commander = StartControlled({
        "world client 8 BobUID= Bob 12 1", "world client 9 EveUID= Eve 12 0", "world client 10 IdaUID= Ida 12 0",
        "world client 11 ZedUID= Zed 1 1",  // elsewhere
    });
    ASSERT_TRUE(commander);
    ASSERT_TRUE(Sim().Send("world talking 7 1"));  // the own client talks: never counted
    ASSERT_TRUE(Sim().Sync());
    const std::size_t from = Sim().LineCount();
    // The answer repeats the handler's text, so 02 returns as 02 although it selects handler 2. A
    // missing handler or one without a slot still gets a line, with zeros. The space before the \r
    // belongs to the expected bytes.
    Run(*commander,
        {
            {"the worked example", "GETSPEAKER scHandler=2\r", "SPEAKERS scHandler=2 speakers=1 users=3 status=1 \r"},
            {"the handler echoed as received", "GETSPEAKER scHandler=02\r",
             "SPEAKERS scHandler=02 speakers=1 users=3 status=1 \r"},
            {"no handler", "GETSPEAKER\r", "SPEAKERS scHandler= speakers=0 users=0 status=0 \r"},
            {"a handler without a slot", "GETSPEAKER scHandler=250\r",
             "SPEAKERS scHandler=250 speakers=0 users=0 status=0 \r"},
        });
    for (const std::string& call : CallsOf("getChannelClientList", from)) {
        EXPECT_EQ(call.rfind("CALL: getChannelClientList(2, 12)", 0), 0u)
            << "only the slot's channel is listed: " << call;
    }
    ASSERT_TRUE(Sim().Send("fail getChannelClientList once"));
    ASSERT_TRUE(Sim().Sync());
    // When the host cannot list the channel, the numbers fall back to zero, the status included;
    // the Commander still gets its line.
    ExpectAnswer(*commander, "GETSPEAKER scHandler=2\r", "SPEAKERS scHandler=2 speakers=0 users=0 status=0 \r");
}

}  // namespace
}  // namespace norvane::e2e
