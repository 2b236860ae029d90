#pragma once
// The product skin from the program's own archive, the four languages, and an owner
// window for the dialogs under test. A dialog an opener runs modally is driven from a
// call posted before it (DriveNext).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/TestDriver.h"
#include "kit/Window.h"

namespace dlgtest {

class OwnerWindow : public kit::WindowBase {
public:
    std::string GetWindowClassName() const override { return "DialogsTestOwner"; }
    std::string GetSkinFile() override { return "XML_MAIN"; }
};

// Loads the product skin and its languages; false with a test failure when it cannot.
void LoadProductSkin();
void UnloadProductSkin();

// The most recent live window created under `name`, or null.
kit::WindowBase* FindDialog(const char* name);

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    kit::WindowHandle Owner() const { return owner ? owner->GetHandle() : 0; }
    // Runs `drive` with the newest window named `name` and a driver for it, once the
    // dialog the caller opens next is running.
    void DriveNext(const char* name, std::function<void(kit::WindowBase&, kit::TestDriver&)> drive);

    std::unique_ptr<OwnerWindow> owner;
};

}  // namespace dlgtest
