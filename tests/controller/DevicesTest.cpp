// Device list, nicknames and hot plug against simulated devices.
#include <gtest/gtest.h>

#include "HostWindow.h"
#include "controller/DeviceNames.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Edit.h"
#include "platform/Settings.h"
#include "sim/Sim.h"

namespace ctltest {
namespace {

// Registers simulated units, opens the host window and compares the global device lists that
// EqualizerManager fills with the items the btn_devices combo shows. Units are added before
// OpenHost, and UpdateDeviceList runs before a test selects or renames, because both work on the
// list it builds. The selected path, name and nickname are globals too, so they are read straight
// after the call under test.
sim::DeviceConfig Unit(const char* path, const wchar_t* product = L"DSP Simulator") {
    sim::DeviceConfig c;
    c.path = path;
    c.product = product;
    return c;
}

class DevicesTest : public ControllerTest {
protected:
    kit::Combo* Combo() { return dynamic_cast<kit::Combo*>(Find("btn_devices")); }
    EqualizerManager& M() { return *host->mgr; }
};

TEST_F(DevicesTest, ListShowsNicknamesAndNamesItemsByDevice) {
    // The padded product name comes back trimmed, so the nickname is stored under "Amp One". A
    // unit with an empty product takes its path as name and nickname.
    sim::Simulator::Add(Unit("sim:a", L"  Amp One "));
    sim::Simulator::Add(Unit("sim:b", L""));
    OpenHost();
    EqualizerManager::SetDeviceNickName("Amp One", "Front amp");
    M().UpdateDeviceList();

    ASSERT_EQ(gDevicePaths, (std::vector<std::string>{"sim:a", "sim:b"}));
    EXPECT_EQ(gDeviceNames, (std::vector<std::string>{"Amp One", "sim:b"}));
    EXPECT_EQ(gDeviceNickNames, (std::vector<std::string>{"Front amp", "sim:b"}));
    ASSERT_EQ(Combo()->GetCount(), 2);
    EXPECT_EQ(Combo()->GetItemAt(0)->GetName(), "Amp One");
    EXPECT_EQ(Combo()->GetItemAt(0)->GetText(), "Front amp");
    EXPECT_EQ(Combo()->GetItemAt(0)->GetFixedHeight(), 26);

    // Selection is by path, without regard to case, and silent.
    EXPECT_EQ(M().SelectDevice("SIM:B"), 1);
    EXPECT_EQ(gSelectedDevicePath, "sim:b");
    EXPECT_EQ(Combo()->GetCurSel(), 1);
    // An unknown path returns -1 and clears the selection instead of keeping sim:b.
    EXPECT_EQ(M().SelectDevice("sim:none"), -1);
    EXPECT_TRUE(gSelectedDevicePath.empty());
    EXPECT_FALSE(M().IsSelectedDeviceInList());
    M().SelectFirstDevice();
    EXPECT_EQ(gSelectedDeviceName, "Amp One");
    EXPECT_TRUE(M().IsSelectedDeviceInList());
}

TEST_F(DevicesTest, RenameTrimsAndAnEmptyNicknameRestoresTheName) {
    sim::Simulator::Add(Unit("sim:a", L"ab"));
    OpenHost();
    M().UpdateDeviceList();
    M().SelectFirstDevice();
    const std::string ini = platform::SettingsFilePath();
    // The cases run in order on one device: the blank entry has to remove "Rear" from the case
    // before, and the last nickname stays for the settings checks.
    struct Case {
        const char* typed;
        const char* nickname;
    } cases[] = {{"  Rear  ", "Rear"}, {"   ", "ab"}, {"", "ab"}, {"Two\nlines", "Two\nlines"}};
    for (const Case& c : cases) {
        M().EditDeviceName();
        auto* edit = dynamic_cast<kit::Edit*>(Find("edit_device_name"));
        ASSERT_TRUE(edit && edit->IsVisible());
        EXPECT_FALSE(Combo()->IsVisible());
        edit->SetText(c.typed);
        M().CommitDeviceName();
        driver->Pump();
        EXPECT_FALSE(edit->IsVisible());
        EXPECT_TRUE(Combo()->IsVisible());
        EXPECT_EQ(gSelectedDeviceNickName, c.nickname);
        EXPECT_EQ(Combo()->GetItemAt(0)->GetText(), c.nickname);
    }
    // The settings file holds one line per key whatever was typed.
    EXPECT_EQ(platform::ReadProfileString(ini, "DeviceNickNames", "dev_00000c21"), "Two lines");
    EXPECT_EQ(platform::ReadProfileString(ini, "DeviceMappings", "dev_00000c21"), "ab|Two lines");
    EXPECT_EQ(EqualizerManager::GetDeviceNickName("ab"), "Two lines");
}

TEST_F(DevicesTest, RenameIsDroppedWhenTheSelectionChangedMeanwhile) {
    sim::Simulator::Add(Unit("sim:a", L"one"));
    sim::Simulator::Add(Unit("sim:b", L"two"));
    OpenHost();
    M().UpdateDeviceList();
    M().SelectFirstDevice();
    M().EditDeviceName();
    // The edit was opened for sim:a. Applying its text now would rename sim:b, which the user was
    // not editing.
    M().SelectDevice("sim:b");
    M().RenameSelectedDevice("changed");
    EXPECT_EQ(gSelectedDeviceNickName, "two");
    EXPECT_EQ(EqualizerManager::GetDeviceNickName("two"), "two");
}

}  // namespace
}  // namespace ctltest
