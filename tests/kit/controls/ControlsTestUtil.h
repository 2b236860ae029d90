#pragma once
// A window on the controls test skin that records its notifications ("name:type") and
// the messages the program sees, with the application and the skin in place.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"

namespace kctest {

using Log = std::vector<std::string>;

class RecordingWindow : public kit::WindowBase {
public:
    explicit RecordingWindow(std::string skin = "XML_CONTROLS") : mSkin(std::move(skin)) {}
    std::string GetWindowClassName() const override { return "KitControlsTestWnd"; }
    std::string GetSkinFile() override { return mSkin; }
    void InitWindow() override {
        if (onInit) onInit();
    }
    void Notify(kit::NotifyMsg& msg) override {
        const std::string name = msg.sender ? msg.sender->GetName() : std::string();
        // Hover and layout noise is not what these tests look at.
        if (msg.type != "windowsize") log.push_back(name + ":" + msg.type);
        if (onNotify) onNotify(msg);
        kit::WindowBase::Notify(msg);
    }
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override {
        if (onMessage) return onMessage(msg, wParam, lParam, payload, handled);
        return 0;
    }
    std::string mSkin;
    Log log;
    std::function<void(kit::NotifyMsg&)> onNotify;
    std::function<void()> onInit;
    std::function<std::intptr_t(std::uint32_t, std::uintptr_t, std::intptr_t, platform::Payload*, bool&)> onMessage;
};

// Only the entries of `log` with one of the given notification types.
Log Only(const Log& log, std::initializer_list<const char*> types);

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    template <class T>
    T* Get(const char* name) {
        kit::Control* c = w->FindControl(name);
        EXPECT_NE(c, nullptr) << name;
        return c ? dynamic_cast<T*>(c) : nullptr;
    }
    std::unique_ptr<RecordingWindow> w;
    std::unique_ptr<kit::TestDriver> d;
};

}  // namespace kctest
