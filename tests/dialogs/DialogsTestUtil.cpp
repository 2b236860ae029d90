/*
 * Loads the product's skin and languages and gives each dialog test an open owner window. SetUp
 * loads the skin before creating the owner, whose layout comes from it, and TearDown destroys the
 * owner before unloading. DriveNext queues the code that will operate a dialog before the test
 * opens it.
 */
#include "DialogsTestUtil.h"

#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Resources.h"

namespace dlgtest {

void LoadProductSkin() {
    kit::Skin::Reset();
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    ASSERT_FALSE(zip.empty());
    // The archive must be set before the resource list is read out of it. A failed assertion
    // leaves only this function, and the caller carries on.
    ASSERT_TRUE(kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")));
    ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
    kit::Language::Clear();
    ASSERT_TRUE(kit::Language::Load("lan/lan_cn.xml", "cn_zh"));
    ASSERT_TRUE(kit::Language::Load("lan/lan_ru.xml", "ru"));
    ASSERT_TRUE(kit::Language::Load("lan/lan_de.xml", "de"));
    ASSERT_TRUE(kit::Language::Load("lan/lan_en.xml", "en"));
}

void UnloadProductSkin() {
    kit::Language::Clear();
    kit::Skin::Reset();
}

kit::WindowBase* FindDialog(const char* name) {
    auto found = kit::FindWindowsByName(name);
    return found.empty() ? nullptr : found.front();
}

void DialogsTest::SetUp() {
    kit::TestDriver::EnsureApplication();
    kit::ResetQuit();
    LoadProductSkin();
    owner = std::make_unique<OwnerWindow>();
    ASSERT_NE(owner->Create(nullptr, "ownerwnd", kit::kStyleOverlapped, 0, 0, 800, 600), 0u);
    kit::TestDriver(*owner).Open();
}

void DialogsTest::TearDown() {
    owner.reset();
    // Handles what the destroyed owner left queued, before the quit state and the skin are reset.
    kit::TestDriver::PumpAll();
    kit::ResetQuit();
    UnloadProductSkin();
}

// Does not close the dialog: `drive` must do so, or the modal call never returns. Locals it
// captures by reference must live until then.
void DialogsTest::DriveNext(const char* name, std::function<void(kit::WindowBase&, kit::TestDriver&)> drive) {
    const std::string wanted = name;
    ASSERT_TRUE(kit::PostCall(Owner(), [wanted, drive] {
        kit::WindowBase* w = FindDialog(wanted.c_str());
        ASSERT_NE(w, nullptr) << wanted << " is not open";
        kit::TestDriver d(*w);
        d.Pump();
        drive(*w, d);
    }));
}

}  // namespace dlgtest
