/*
 * Builds a fresh skin, language and recording window for each controls test, takes them down
 * again, and filters the recorded log by notification type.
 */
#include "ControlsTestUtil.h"

#include <cstdlib>

namespace kctest {

Log Only(const Log& log, std::initializer_list<const char*> types) {
    Log out;
    for (const std::string& line : log) {
        // "btn:click" yields "click". A line without a colon is compared whole, because npos + 1
        // wraps to 0.
        const std::string type = line.substr(line.find(':') + 1);
        for (const char* t : types)
            if (type == t) out.push_back(line);
    }
    return out;
}

void ControlsTest::SetUp() {
    kit::TestDriver::EnsureApplication();
    kit::ResetQuit();
    kit::Skin::Reset();
    const char* root = std::getenv("KORVEL_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    kit::Skin::SetResourcePath(std::string(root) + "/tests/kit/controls/skin");
    ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
    kit::Language::Clear();
    ASSERT_TRUE(kit::Language::Load("lan/lan_en.xml", "en"));
    w = std::make_unique<RecordingWindow>();
    ASSERT_NE(w->Create(nullptr, "controlswnd", kit::kStyleOverlapped), 0u);
    d = std::make_unique<kit::TestDriver>(*w);
    d->Open();
    w->log.clear();
}

void ControlsTest::TearDown() {
    // The driver was built on the window, so it goes first.
    d.reset();
    w.reset();
    kit::TestDriver::PumpAll();
    kit::ResetQuit();
    kit::Language::Clear();
    kit::Skin::Reset();
}

}  // namespace kctest
