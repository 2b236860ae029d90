/*
 * Checks how findModel looks up a record by model id and how changeModel moves modelIndex to
 * another record, asking for a rebuild when the skin folder differs. A recording poster stands in
 * for the platform's message queue and notes the shared globals at the instant of each post, so
 * the order of the writes can be checked afterwards. The fixture prepares two copies of the
 * built-in record, but a test sees the second one only after calling UseTwoRecords. LogCapture
 * supplies the logged lines for comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include "frame/ModelCfg.h"
#include "platform/Clock.h"
#include "platform/Post.h"
#include "tests/frame/LogCapture.h"

using ::testing::ElementsAre;

namespace {

struct Posted {
    platform::WindowHandle target;
    std::uint32_t message;
    std::uintptr_t wParam;
    // Only the presence of a payload is kept, because Post owns the payload and destroys it on
    // return.
    bool hadPayload;
    // What a handler woken by this message would read.
    std::int32_t indexSeen;
    bool reloadSeen;
};

class RecordingPoster : public platform::MessagePoster {
public:
    bool Post(platform::WindowHandle target, std::uint32_t message, std::uintptr_t wParam,
              std::unique_ptr<platform::Payload> payload) override {
        std::lock_guard<std::mutex> g(lock);
        // Reading both globals here, not after changeModel returns, is what exposes a post made
        // before the index or flag was stored.
        posts.push_back({target, message, wParam, payload != nullptr, modelIndex.load(), gNeedReload.load()});
        return target != 0;
    }
    std::mutex lock;
    std::vector<Posted> posts;
};

constexpr platform::WindowHandle kMainWnd = 42;

class ModelChange : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetPoster(&poster);
        records[0] = gModelCfg[0];
        records[1] = gModelCfg[0];
        records[1].mFwModelID = 96;
    }
    void TearDown() override {
        SetModelTableForTest({});
        SetMainWindowHandle(0);
        platform::SetPoster(nullptr);
    }
    void UseTwoRecords(const char16_t* secondSkin) {
        std::u16string_view skin(secondSkin);
        // Clearing the whole array first keeps a shorter path terminated, with no tail of the
        // built-in one behind it. The new path must be shorter than mSkinPath.
        std::fill(std::begin(records[1].mSkinPath), std::end(records[1].mSkinPath), u'\0');
        std::copy(skin.begin(), skin.end(), records[1].mSkinPath);
        SetModelTableForTest(records);
    }

    platform::ScopedFakeClock clock;
    RecordingPoster poster;
    ModelCfg records[2];
};

TEST_F(ModelChange, FindModelProbesInOrderAndLogsEachProbe) {
    {
        LogCapture log;
        EXPECT_EQ(findModel(95), 0);
        EXPECT_THAT(log.Lines(), ElementsAre("gModelCfg[0].MODEL_ID = 95"));
    }
    {
        LogCapture log;
        // With one record installed, a miss ends after a single probe.
        EXPECT_EQ(findModel(96), -1);
        EXPECT_THAT(log.Lines(), ElementsAre("gModelCfg[0].MODEL_ID = 95"));
    }
    UseTwoRecords(u"skin\\Other\\");
    LogCapture log;
    // The hit on 96 and the miss on 7 each probe both records, giving four lines in total.
    EXPECT_EQ(findModel(96), 1);
    EXPECT_EQ(findModel(7), -1);
    EXPECT_THAT(log.Lines(), ElementsAre("gModelCfg[0].MODEL_ID = 95", "gModelCfg[1].MODEL_ID = 96",
                                         "gModelCfg[0].MODEL_ID = 95", "gModelCfg[1].MODEL_ID = 96"));
}

TEST_F(ModelChange, RefusedIndexesChangeNothing) {
    LogCapture log;
    // Index 0 is already current, -1 is negative, and 1 lies past the single installed record.
    for (std::int32_t index : {0, -1, 1, kModelCfgCount}) {
        EXPECT_FALSE(changeModel(index, kMainWnd)) << index;
    }
    EXPECT_EQ(modelIndex.load(), 0);
    EXPECT_FALSE(gNeedReload.load());
    EXPECT_TRUE(poster.posts.empty());
    EXPECT_TRUE(log.Echo().empty());
}

TEST_F(ModelChange, SameSkinFolderSwitchesIndexWithoutRebuild) {
    UseTwoRecords(gModelCfg[0].mSkinPath);
    LogCapture log;
    // False here means that no rebuild is needed, the same value a refused index gives, so the
    // index checks below tell the two apart.
    EXPECT_FALSE(changeModel(1, kMainWnd));
    EXPECT_EQ(modelIndex.load(), 1);
    EXPECT_EQ(CurModelCfg().mFwModelID, 96);
    EXPECT_FALSE(gNeedReload.load());
    EXPECT_TRUE(poster.posts.empty());
    EXPECT_THAT(log.Lines(), ElementsAre("changeModel 0 => 1"));
}

TEST_F(ModelChange, OtherSkinFolderAsksForRebuild) {
    // Differs from the built-in folder only in letter case: the comparison is exact.
    UseTwoRecords(u"skin\\korvelpralin_skin2_vantrel\\");
    LogCapture log;
    EXPECT_TRUE(changeModel(1, kMainWnd));
    EXPECT_EQ(modelIndex.load(), 1);
    EXPECT_TRUE(gNeedReload.load());
    ASSERT_EQ(poster.posts.size(), 1u);
    const Posted& p = poster.posts[0];
    EXPECT_EQ(p.target, kMainWnd);
    EXPECT_EQ(p.message, 0x0010u);  // WM_CLOSE
    EXPECT_EQ(p.wParam, 1u);
    EXPECT_FALSE(p.hadPayload);
    // The close is posted only once index and flag are in place.
    EXPECT_EQ(p.indexSeen, 1);
    EXPECT_TRUE(p.reloadSeen);
    EXPECT_THAT(log.Lines(), ElementsAre("changeModel 0 => 1", "PostMessage WM_CLOSE with 1"));

    // And back again, through the handle the main window registered.
    SetMainWindowHandle(77);
    // Without a handle argument the post goes to the registered window, 77, not to the 42 passed
    // earlier. Record 0 still has the built-in folder, so going back needs a second rebuild.
    EXPECT_TRUE(changeModel(0));
    ASSERT_EQ(poster.posts.size(), 2u);
    EXPECT_EQ(poster.posts[1].target, 77u);
    EXPECT_EQ(modelIndex.load(), 0);
}

}  // namespace
