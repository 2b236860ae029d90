// The selected-state button and the circular progress on a small skin folder of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include "kit/Application.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"
#include "ui/controls/CircleProgress.h"
#include "ui/controls/SButton.h"

namespace {

namespace fs = std::filesystem;

// Skin for the whole fixture: SetUp writes it next to a generated image, a window loads both, and
// the tests change control state and then read getters or grabbed pixels. Pixel checks depend on
// these sizes. "sb" covers x 0 to 90 and "plain" x 90 to 180 in the top 40 px, so x = 95 is 5 px
// inside "plain", and the ring starts at y = 40. Moving or resizing a row or control here means
// updating those coordinates.
constexpr const char* kLayout = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" defaultfontcolor="#FFE6E9ED">
  <VerticalLayout name="root" bkcolor="#FF101418">
    <HorizontalLayout height="40">
      <SButton name="sb" width="90" height="40" bkcolor="#FFFF0000" selectedstatecount="3"
               selectedstateimage="file='cells.png' dest='0,0,90,40'"/>
      <SButton name="plain" width="90" height="40" bkcolor="#FFFF0000" normalimage="cells.png" text="x"/>
      <Control/>
    </HorizontalLayout>
    <HorizontalLayout height="100">
      <CircleProgress name="ring" width="100" height="100" min="0" max="100" value="25"
                      bkcolor="#FF0000FF" forecolor="#FF00FF00"/>
      <Control/>
    </HorizontalLayout>
    <Control/>
  </VerticalLayout>
</Window>)";

// Builds the two control classes under test for their tags and keeps clicks as "name:type", for
// example "sb:click". Messages still go on to the base class after logging.
class Wnd : public kit::WindowBase {
public:
    std::string GetWindowClassName() const override { return "UiControlsTestWnd"; }
    std::string GetSkinFile() override { return "ctl.xml"; }
    kit::Control* CreateControl(std::string_view tag) override {
        if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI;
        if (kit::EqualsNoCase(tag, "CircleProgress")) return new CCircleProgressUI;
        return nullptr;
    }
    void Notify(kit::NotifyMsg& msg) override {
        if (msg.sender && msg.type == "click") log.push_back(msg.sender->GetName() + ":" + msg.type);
        kit::WindowBase::Notify(msg);
    }
    std::vector<std::string> log;
};

class UiControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::TestDriver::EnsureApplication(); }
    void SetUp() override {
        // The process id keeps parallel test processes apart. Tests within one process reuse the
        // same folder name, so TearDown has to remove it.
        dir = fs::temp_directory_path() / ("ui_controls_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The temporary stream closes at the end of this statement, so the layout is fully on disk
        // before the window is created.
        std::ofstream(dir / "ctl.xml") << kLayout;
        // Three cells of 30 px: red, green, blue.
        QImage cells(90, 10, QImage::Format_ARGB32);
        for (int x = 0; x < 90; ++x)
            for (int y = 0; y < 10; ++y)
                cells.setPixelColor(x, y, x < 30 ? QColor(255, 0, 0) : x < 60 ? QColor(0, 255, 0) : QColor(0, 0, 255));
        ASSERT_TRUE(cells.save(QString::fromStdString((dir / "cells.png").string())));
        kit::Skin::Reset();
        kit::Skin::SetResourcePath(dir.string() + "/");
        wnd = std::make_unique<Wnd>();
        ASSERT_NE(wnd->Create(nullptr, "uictl", kit::kStylePopup, 0, 0, 300, 200), 0u);
        driver = std::make_unique<kit::TestDriver>(*wnd);
        // At 96 DPI one skin unit is one pixel, which lets the tests use layout numbers as pixel
        // positions.
        driver->Open(96);
    }
    void TearDown() override {
        // The driver was built on a reference to the window, so it goes first; the folder goes
        // last, once window and skin are done with it.
        driver.reset();
        wnd.reset();
        kit::Skin::Reset();
        fs::remove_all(dir);
    }
    // `name` must exist in kLayout as an SButton, because the lookup result is used unchecked.
    CSButtonUI* Button(const char* name) { return static_cast<CSButtonUI*>(wnd->FindControl(name)->GetInterface("SButton")); }
    // Grabs a new picture on each call, so a state change made just before is part of what is
    // read.
    QColor PixelAt(int x, int y) { return driver->Grab().pixelColor(x, y); }

    fs::path dir;
    std::unique_ptr<Wnd> wnd;
    std::unique_ptr<kit::TestDriver> driver;
};

TEST_F(UiControls, AClickSendsClickAndLeavesTheSelectedStateAsItWas) {
    for (bool selected : {false, true}) {
        CSButtonUI* b = Button("sb");
        b->SetSelected(selected);
        wnd->log.clear();
        driver->Click(b);
        driver->Pump();
        // Comparing the whole log means a missing click fails as well as a doubled one.
        EXPECT_EQ(wnd->log, (std::vector<std::string>{"sb:click"})) << selected;
        EXPECT_EQ(b->IsSelected(), selected);
        EXPECT_EQ((b->GetState() & kit::kStateSelected) != 0, selected);
    }
}

TEST_F(UiControls, AStateImageIsCutIntoSelectedHotAndPushedCellsAndANewOneDropsThem) {
    CSButtonUI* b = Button("sb");
    b->SetSelected(true);
    driver->Grab();  // the first selected paint cuts the cells
    EXPECT_NE(b->GetSelectedImage().find("source='0,0,30,10'"), std::string::npos) << b->GetSelectedImage();
    EXPECT_NE(b->GetSelectedHotImage().find("source='30,0,60,10'"), std::string::npos);
    EXPECT_NE(b->GetSelectedPushedImage().find("source='60,0,90,10'"), std::string::npos);
    // x = 45 would fall in the green cell if the whole strip were stretched over the button.
    EXPECT_EQ(PixelAt(45, 20), QColor(255, 0, 0));  // cell 0 drawn over the whole button

    b->SetSelectedStateCount(1);
    b->SetSelectedStateImage("cells.png");
    EXPECT_TRUE(b->GetSelectedImage().empty());
    EXPECT_TRUE(b->GetSelectedHotImage().empty());
    driver->Grab();
    // With a count of 1 the single cell is the full 90 px width, where a count of 3 gave 90 / 3 =
    // 30.
    EXPECT_NE(b->GetSelectedImage().find("source='0,0,90,10'"), std::string::npos) << b->GetSelectedImage();
}

TEST_F(UiControls, ASelectedButtonWithoutSelectedLooksDrawsNoBackgroundAndNoStatusImage) {
    CSButtonUI* b = Button("plain");
    EXPECT_EQ(PixelAt(95, 2), QColor(255, 0, 0));  // normal image (cell 0 red) at rest
    b->SetSelected(true);
    // This is the root layout's bkcolor, #FF101418, showing through.
    EXPECT_EQ(PixelAt(95, 2), QColor(0x10, 0x14, 0x18));  // neither bkcolor nor normal image
}

TEST_F(UiControls, DisablingLeavesOnlyTheSelectedBit) {
    const std::uint32_t moving = kit::kStateHot | kit::kStatePushed | kit::kStateFocused;
    for (bool selected : {true, false}) {
        CSButtonUI* b = Button("sb");
        // The round before left the button disabled.
        b->SetEnabled(true);
        b->SetSelected(selected);
        b->SetStateBits(kit::kStateHot | kit::kStatePushed, true);
        b->SetEnabled(false);
        EXPECT_EQ(b->GetState() & moving, 0u) << selected;
        EXPECT_EQ((b->GetState() & kit::kStateSelected) != 0, selected);
        EXPECT_TRUE(b->IsSelected() == selected);
    }
}

TEST_F(UiControls, CircleSweepFollowsTheValueAndStaysInsideTheCircle) {
    struct Case {
        int min, max, value, sweep;
    };
    // Expected sweep is 360 * value / (max - min), cut to whole degrees; min counts only through
    // the span. For -100 to 100 and value 50 that is 360 * 50 / 200 = 90, and 33 of 100 gives
    // 118.8, so 118. An empty span gives 0.
    const Case cases[] = {{0, 100, 25, 90},  {0, 100, 0, 0},      {0, 100, 100, 360}, {0, 200, 50, 90},
                          {-100, 100, 50, 90}, {50, 50, 50, 0},  {0, 100, 33, 118}};
    auto* ring = static_cast<CCircleProgressUI*>(wnd->FindControl("ring"));
    for (const Case& c : cases) {
        // Raising max first means the new min is never set above the max left by the previous
        // case.
        ring->SetMaxValue(1000);
        ring->SetMinValue(c.min);
        ring->SetMaxValue(c.max);
        ring->SetValue(c.value);
        EXPECT_EQ(ring->SweepDegrees(), c.sweep) << c.min << " " << c.max << " " << c.value;
    }
}

TEST_F(UiControls, AQuarterRingStartsAtTheBottomAndRunsClockwise) {
    // The ring sits at (0,40)-(100,140): centre (50,90), ring between radius 40 and 50.
    const QColor fore(0, 255, 0), back(0, 0, 255);
    // An offset of 32 both ways is about 45 px from the centre, the middle of the ring, and
    // halfway along the quarter, away from its antialiased ends. Value 25 of 100 fills just this
    // quarter.
    EXPECT_EQ(PixelAt(50 - 32, 90 + 32), fore);  // between 6 and 9 o'clock
    EXPECT_EQ(PixelAt(50 + 32, 90 + 32), back);  // between 3 and 6 o'clock
    EXPECT_EQ(PixelAt(50 - 32, 90 - 32), back);  // between 9 and 12 o'clock
    EXPECT_EQ(PixelAt(50, 90), QColor(255, 255, 255));
}

}  // namespace
