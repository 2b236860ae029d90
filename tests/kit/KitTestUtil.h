#pragma once
// Shared pieces of the kit tests: a probe control that records what reaches it, a
// window that records its notifications and messages, and a fixture with the
// application and the test skin in place.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/Application.h"
#include "kit/Builder.h"
#include "kit/Container.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"

namespace kittest {

// A shared, ordered record of what happened ("event:<name>:<kind>", "notify:<name>:<type>").
using Log = std::vector<std::string>;

inline const char* EventName(kit::EventType t) {
    switch (t) {
    case kit::EventType::MouseMove: return "move";
    case kit::EventType::MouseEnter: return "enter";
    case kit::EventType::MouseLeave: return "leave";
    case kit::EventType::ButtonDown: return "down";
    case kit::EventType::ButtonUp: return "up";
    case kit::EventType::DoubleClick: return "dblclick";
    case kit::EventType::RightButtonDown: return "rdown";
    case kit::EventType::RightButtonUp: return "rup";
    case kit::EventType::ContextMenu: return "menu";
    case kit::EventType::ScrollWheel: return "wheel";
    case kit::EventType::KeyDown: return "key";
    case kit::EventType::KeyUp: return "keyup";
    case kit::EventType::Char: return "char";
    case kit::EventType::SetFocus: return "setfocus";
    case kit::EventType::KillFocus: return "killfocus";
    case kit::EventType::SetCursor: return "cursor";
    case kit::EventType::Timer: return "timer";
    }
    return "?";
}

// Records presses, releases, focus, keys and timers (moves only while `logMoves`); a
// release inside it sends "click" like a button.
class Probe : public kit::Control {
public:
    std::string_view GetClass() const override { return "Probe"; }
    std::uint32_t GetControlFlags() const override { return kit::kFlagTabStop; }
    void DoEvent(kit::Event& e) override {
        if (log && (e.type != kit::EventType::MouseMove || logMoves) && e.type != kit::EventType::SetCursor &&
            e.type != kit::EventType::KeyUp) {
            std::string line = "event:" + GetName() + ":" + EventName(e.type);
            if (e.type == kit::EventType::KeyDown) line += ":" + std::to_string(e.key);
            if (e.type == kit::EventType::Char) line += ":" + std::string(1, static_cast<char>(e.ch));
            if (e.type == kit::EventType::ScrollWheel) line += ":" + std::to_string(e.wheelDelta);
            if (e.type == kit::EventType::MouseMove || e.type == kit::EventType::ButtonUp)
                line += ":" + std::to_string(e.ptMouse.x) + "," + std::to_string(e.ptMouse.y);
            log->push_back(line);
        }
        if (e.type == kit::EventType::ButtonUp && GetPos().Contains(e.ptMouse)) {
            kit::Control::DoEvent(e);
            SendNotify("click");
            Invalidate();  // like a button repainting itself after the handler ran
            return;
        }
        kit::Control::DoEvent(e);
    }
    Log* log = nullptr;
    bool logMoves = false;
};

// A window on a layout of the test skin (or a given XML text) with "Probe" as custom tag.
class TestWindow : public kit::WindowBase {
public:
    explicit TestWindow(std::string skin = "XML_MAIN", Log* log = nullptr) : mSkin(std::move(skin)), log(log) {}
    std::string GetWindowClassName() const override { return "KitTestWnd"; }
    std::string GetSkinFile() override { return mSkin; }
    kit::Control* CreateControl(std::string_view tag) override {
        if (kit::EqualsNoCase(tag, "Probe")) {
            auto* p = new Probe;
            p->log = log;
            return p;
        }
        return nullptr;
    }
    void InitWindow() override {
        ++initCalls;
        initSawControls = FindControl("confirm_btn") != nullptr;
        if (onInit) onInit();
    }
    void Notify(kit::NotifyMsg& msg) override {
        if (log) log->push_back("notify:" + (msg.sender ? msg.sender->GetName() : std::string()) + ":" + msg.type);
        if (onNotify && onNotify(msg)) return;
        kit::WindowBase::Notify(msg);
    }
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override {
        if (onMessage) return onMessage(msg, wParam, lParam, payload, handled);
        return 0;
    }
    void OnFinalMessage() override { ++finalCalls; }

    std::string mSkin;
    Log* log;
    int initCalls = 0, finalCalls = 0;
    bool initSawControls = false;
    std::function<void()> onInit;
    std::function<bool(kit::NotifyMsg&)> onNotify;
    std::function<std::intptr_t(std::uint32_t, std::uintptr_t, std::intptr_t, platform::Payload*, bool&)> onMessage;
};

std::vector<std::uint8_t> TestSkinZip();  // the embedded test archive
const char* TestSkinPassword();

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::TestDriver::EnsureApplication();
        kit::ResetQuit();
        kit::Skin::Reset();
        ASSERT_TRUE(kit::Skin::SetZip(TestSkinZip(), TestSkinPassword()));
        ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
        kit::Language::Clear();
        ASSERT_TRUE(kit::Language::Load("lan/lan_en.xml", "en"));
    }
    void TearDown() override {
        kit::TestDriver::PumpAll();
        kit::ResetQuit();
        kit::Language::Clear();
        kit::Skin::Reset();
    }
};

}  // namespace kittest
