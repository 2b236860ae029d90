/*
 * Drives EnsureCarriedFonts through a FontSystem made of three lambdas, so no font of the machine
 * is looked up or installed. A test sets what is installed, which resources exist and whether
 * installing fails, then makes the call. It checks the result in the recorded questions, the
 * recorded installations and the log lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "frame/Fonts.h"
#include "platform/Clock.h"
#include "tests/frame/LogCapture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class CarriedFonts : public ::testing::Test {
protected:
    CarriedFonts() {
        // A copy, so switching the need on doesn't change the shared table that the first test
        // reads.
        model = gModelCfg[0];
        model.mNEED_NIMBUS_FONT = true;
        resources["IDR_FONT_NIMBUS"] = Bytes("regular-otf");
        resources["IDR_FONT_NIMBUS_EXTD"] = Bytes("extended-otf");
        sys.isFontInstalled = [this](std::string_view face) {
            // Recorded in order, because the tests also check which faces are not asked about.
            asked.emplace_back(face);
            return installed.count(std::string(face)) > 0;
        };
        sys.resource = [this](std::string_view name) -> std::optional<std::span<const std::byte>> {
            auto it = resources.find(std::string(name));
            if (it == resources.end()) return std::nullopt;
            // The span points into the map's own bytes, so the entry must not be changed or erased
            // while it is in use.
            return std::span<const std::byte>(it->second);
        };
        sys.install = [this](std::string_view fileName, std::span<const std::byte> bytes) {
            // Fails before anything is recorded, so a failed installation leaves written and
            // registered empty.
            if (failInstall) return false;
            // Copies the bytes, as the span is only borrowed for the call.
            written[std::string(fileName)] = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            registered.emplace_back(fileName);
            return true;
        };
    }
    static std::vector<std::byte> Bytes(std::string_view s) {
        std::vector<std::byte> v;
        for (char c : s) v.push_back(static_cast<std::byte>(c));
        return v;
    }

    platform::ScopedFakeClock clock;
    ModelCfg model;
    FontSystem sys;
    std::set<std::string> installed;
    std::map<std::string, std::vector<std::byte>> resources;
    std::map<std::string, std::string> written;
    std::vector<std::string> asked, registered;
    bool failInstall = false;
};

TEST_F(CarriedFonts, ModelWithoutTheNeedChecksNothing) {
    LogCapture log;
    // Passes the table entry itself, not the fixture's changed copy. The test holds only while
    // that entry doesn't ask for the fonts.
    EnsureCarriedFonts(gModelCfg[0], sys);  // this build's model
    EXPECT_THAT(asked, IsEmpty());
    EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(CarriedFonts, BothInstalledLeavesThemAlone) {
    installed = {"NimbusSan", "NimbusSanExt"};
    LogCapture log;
    EnsureCarriedFonts(model, sys);
    EXPECT_THAT(asked, ElementsAre("NimbusSan", "NimbusSanExt"));
    EXPECT_THAT(registered, IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre("NimbusSan & Ext installed"));
}

TEST_F(CarriedFonts, MissingFaceInstallsBothForTheUser) {
    // The extended face is present, yet both are installed: one missing face is enough, and the
    // search stops at the first.
    installed = {"NimbusSanExt"};
    LogCapture log;
    EnsureCarriedFonts(model, sys);
    EXPECT_THAT(asked, ElementsAre("NimbusSan"));  // the second is asked only after the first
    EXPECT_EQ(written["nimbus-sans-regular.otf"], "regular-otf");
    EXPECT_EQ(written["nimbus-sans-extd.otf"], "extended-otf");
    EXPECT_THAT(registered, ElementsAre("nimbus-sans-regular.otf", "nimbus-sans-extd.otf"));
    EXPECT_THAT(log.Lines(), ElementsAre("NimbusSan & Ext not installed", "running as admin and install font"));
}

TEST_F(CarriedFonts, MissingResourceIsSaidAndTheOtherStillInstalled) {
    // Erased before the call, so the lookup returns nullopt. The missing font costs one log line
    // and doesn't stop the second.
    resources.erase("IDR_FONT_NIMBUS");
    LogCapture log;
    EnsureCarriedFonts(model, sys);
    EXPECT_THAT(registered, ElementsAre("nimbus-sans-extd.otf"));
    EXPECT_THAT(log.Lines(), ElementsAre("NimbusSan & Ext not installed", "running as admin and install font",
                                         "font resource IDR_FONT_NIMBUS missing"));
}

TEST_F(CarriedFonts, FailedInstallationIsSaid) {
    // Both resources are found here, so the messages come from the install step. The second font
    // is still tried after the first fails, and each message names its face and its file.
    failInstall = true;
    LogCapture log;
    EnsureCarriedFonts(model, sys);
    EXPECT_THAT(log.Lines(), ElementsAre("NimbusSan & Ext not installed", "running as admin and install font",
                                         "install font NimbusSan failed: cannot write nimbus-sans-regular.otf",
                                         "install font NimbusSanExt failed: cannot write nimbus-sans-extd.otf"));
}

}  // namespace
