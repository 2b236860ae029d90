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
        model = gModelCfg[0];
        model.mNEED_NIMBUS_FONT = true;
        resources["IDR_FONT_NIMBUS"] = Bytes("regular-otf");
        resources["IDR_FONT_NIMBUS_EXTD"] = Bytes("extended-otf");
        sys.isFontInstalled = [this](std::string_view face) {
            asked.emplace_back(face);
            return installed.count(std::string(face)) > 0;
        };
        sys.resource = [this](std::string_view name) -> std::optional<std::span<const std::byte>> {
            auto it = resources.find(std::string(name));
            if (it == resources.end()) return std::nullopt;
            return std::span<const std::byte>(it->second);
        };
        sys.userFontDir = [this] { return fontDir.path / "fonts"; };
        sys.registerFont = [this](const std::filesystem::path& p) { registered.push_back(p.filename().string()); };
    }
    static std::vector<std::byte> Bytes(std::string_view s) {
        std::vector<std::byte> v;
        for (char c : s) v.push_back(static_cast<std::byte>(c));
        return v;
    }

    platform::ScopedFakeClock clock;
    TempDir fontDir;
    ModelCfg model;
    FontSystem sys;
    std::set<std::string> installed;
    std::map<std::string, std::vector<std::byte>> resources;
    std::vector<std::string> asked, registered;
};

TEST_F(CarriedFonts, ModelWithoutTheNeedChecksNothing) {
    LogCapture log;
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
    installed = {"NimbusSanExt"};
    LogCapture log;
    EnsureCarriedFonts(model, sys);
    EXPECT_THAT(asked, ElementsAre("NimbusSan"));  // the second is asked only after the first
    EXPECT_EQ(ReadBytes(fontDir.path / "fonts/nimbus-sans-regular.otf"), "regular-otf");
    EXPECT_EQ(ReadBytes(fontDir.path / "fonts/nimbus-sans-extd.otf"), "extended-otf");
    EXPECT_THAT(registered, ElementsAre("nimbus-sans-regular.otf", "nimbus-sans-extd.otf"));
    EXPECT_THAT(log.Lines(), ElementsAre("NimbusSan & Ext not installed", "running as admin and install font"));
    // No temporary files are left beside the fonts.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(fontDir.path / "fonts")) ++files;
    EXPECT_EQ(files, 2);
}

TEST_F(CarriedFonts, MissingResourceIsSaidAndTheOtherStillInstalled) {
    resources.erase("IDR_FONT_NIMBUS");
    LogCapture log;
    EnsureCarriedFonts(model, sys);
    EXPECT_THAT(registered, ElementsAre("nimbus-sans-extd.otf"));
    EXPECT_THAT(log.Lines(), ElementsAre("NimbusSan & Ext not installed", "running as admin and install font",
                                         "font resource IDR_FONT_NIMBUS missing"));
}

TEST_F(CarriedFonts, UnwritableFolderFailsCleanly) {
    fontDir.Touch("blocker");  // a file where the font folder would go
    sys.userFontDir = [this] { return fontDir.path / "blocker" / "fonts"; };
    LogCapture log;
    EXPECT_FALSE(InstallFontFile(sys, "NimbusSan", "nimbus-sans-regular.otf", resources["IDR_FONT_NIMBUS"]));
    EXPECT_THAT(registered, IsEmpty());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_THAT(log.Lines()[0], ::testing::StartsWith("install font NimbusSan failed"));
}

}  // namespace
