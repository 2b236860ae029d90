// The embedded, password-protected skin archive, images, the language table, and what a
// window built from the archive looks like.
#include <QColor>
#include <filesystem>
#include <QImage>

#include "KitTestUtil.h"
#include "kit/Image.h"
#include "tests/support/TempDir.h"

namespace kittest {
namespace {

using kit::TestDriver;

// Each test starts with the archive, its resource list and the English table loaded; a test that
// needs another state resets the skin first.
class SkinTest : public KitTest {};

TEST_F(SkinTest, EmbeddedArchiveOpensWithItsPasswordOnly) {
    const auto zip = TestSkinZip();
    // Without this stop, a missing resource would make the size comparison below pass as 0 == 0.
    ASSERT_FALSE(zip.empty());
    EXPECT_TRUE(kit::FindResource("zipres", "idr_kittest").size() == zip.size());  // names without case
    EXPECT_TRUE(kit::FindResource("ZIPRES", "IDR_None").empty());
    EXPECT_EQ(std::string(TestSkinPassword()), "kit-test-pass-01");
    // A plain file, embedded as it is, equals its copy inside the archive.
    const auto dot = kit::FindResource("BIN", "KIT_TEST_DOT");
    const auto packed = kit::Skin::ReadFile("img/dot.png");
    ASSERT_TRUE(packed.has_value());
    // The form with both end iterators also compares the lengths, so a shortened copy does not
    // pass.
    EXPECT_TRUE(std::equal(dot.begin(), dot.end(), packed->begin(), packed->end()));
    // Right password: layout list, backslashes and case in names.
    auto bytes = kit::Skin::ReadFile(".\\XML\\Main.xml");
    // The stored name is reached despite the leading dot, the backslashes and the different case.
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(kit::Skin::ResolveLayout("XML_MSG"), "xml/msg.xml");
    TestWindow good;
    good.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    EXPECT_NE(good.FindControl("confirm_btn"), nullptr);
    // Shared declarations of the resource list: a font and a kind's default attributes.
    EXPECT_EQ(good.GetPaintManager().GetFont(1).pixelSize(), 16);
    EXPECT_TRUE(good.GetPaintManager().GetFont(1).bold());
    EXPECT_EQ(good.FindControl("left")->GetToolTip(), "probe");
    // Wrong password: nothing can be read, and a window comes up empty.
    kit::Skin::Reset();
    // Taking the archive succeeds even with a wrong password; the mistake only shows when an entry
    // is read. A true result from SetZip therefore says nothing about the password.
    ASSERT_TRUE(kit::Skin::SetZip(zip, "not-the-password"));
    EXPECT_FALSE(kit::Skin::ReadFile("xml/main.xml").has_value());
    EXPECT_FALSE(kit::Skin::LoadResourceList("xml\\res.xml"));
    TestWindow bad;
    // A window handle is still returned, so callers cannot take it as a sign that the layout was
    // loaded.
    EXPECT_NE(bad.Create(nullptr, "mainwnd", kit::kStyleOverlapped), 0u);
    EXPECT_EQ(bad.FindControl("confirm_btn"), nullptr);
    // The kit keeps its own copy of the bytes.
    kit::Skin::Reset();
    {
        std::vector<std::uint8_t> copy = zip;
        ASSERT_TRUE(kit::Skin::SetZip(copy, TestSkinPassword()));
        // Overwrites the caller's bytes, and the vector itself goes at the closing brace. The read
        // below would fail if the kit had kept only a view of them.
        std::fill(copy.begin(), copy.end(), 0);
    }
    EXPECT_TRUE(kit::Skin::ReadFile("lan/lan_en.xml").has_value());
    // Not a zip at all.
    const std::uint8_t junk[] = {1, 2, 3, 4};
    // Bytes that are no archive are refused at once, unlike a wrong password.
    EXPECT_FALSE(kit::Skin::SetZip(junk, "x"));
}

TEST_F(SkinTest, WithoutAnArchiveTheSkinFolderServes) {
    kit::Skin::Reset();
    kit::Skin::SetResourcePath(std::string(KIT_TEST_SKIN_DIR) + "\\");
    // Makes sure the files below come from the folder and not from the archive the fixture had
    // set.
    EXPECT_FALSE(kit::Skin::HasZip());
    // Loaded again after the reset, because "XML_MSG" is a name that the resource list maps to a
    // layout file.
    ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
    TestWindow w("XML_MSG");
    w.Create(nullptr, "msgwnd", kit::kStylePopup);
    EXPECT_NE(w.FindControl("MessageText"), nullptr);
}

TEST_F(SkinTest, ImagesDecodeFromTheArchive) {
    const kit::ImageData* dot = kit::LoadSkinImage("img\\dot.png");
    ASSERT_NE(dot, nullptr);
    // The size is checked before a pixel is read at (12, 4), which has to lie inside the image.
    EXPECT_EQ(dot->width, 16);
    EXPECT_EQ(dot->height, 8);
    EXPECT_EQ(QColor(dot->image.pixel(12, 4)), QColor(0, 0, 255));
    // A missing or undecodable image is said once per name, also across rebuilds.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kit::LoadSkinImage("img/none.png"), nullptr);
    // Differs from the name above only in case and slash, so it counts as the same image and adds
    // no second message.
    EXPECT_EQ(kit::LoadSkinImage("IMG\\none.png"), nullptr);
    // Even this call does not forget which names have been reported, so the next load of the
    // missing image stays silent.
    kit::Skin::Term();
    EXPECT_EQ(kit::LoadSkinImage("img/none.png"), nullptr);
    // This entry exists and can be read but does not decode, so its message gives another reason
    // than a missing one.
    EXPECT_EQ(kit::LoadSkinImage("xml/main.xml"), nullptr);  // not an image
    const std::string said = testing::internal::GetCapturedStderr();
    // Four failed loads give two lines, one for each distinct name.
    EXPECT_EQ(said,
              "kit: image \"img/none.png\" could not be loaded: \"img/none.png\" is not in the skin archive\n"
              "kit: image \"xml/main.xml\" could not be loaded: not a PNG, JPEG or BMP image\n");
}

// A window whose layout cannot be had comes up empty and says why.
TEST_F(SkinTest, AnUnloadableLayoutIsSaidWithItsReason) {
    testsupport::TempDir dir;
    const std::string folder = dir.Path().string();
    std::filesystem::create_directories(dir / "xml");
    dir.Write("xml/bad.xml", "<Window size=\"10,10\">\n<VerticalLayout>\n<Control>\n</VerticalLayout>\n</Window>\n");
    struct Case {
        const char* what;
        bool archive;
        const char* password;  // null: the right one
        const char* layout;
        // Only the reason; the opening words, common to all cases, are added in the comparison
        // below.
        std::string said;
    };
    const Case cases[] = {
        {"wrong archive password", true, "not-the-password", "xml/main.xml",
         "\"xml/main.xml\" in the skin archive does not open with the archive password"},
        {"entry missing from the archive", true, nullptr, "xml/none.xml", "\"xml/none.xml\" is not in the skin archive"},
        // The line of the element left open.
        {"XML error", false, nullptr, "xml/bad.xml", "xml/bad.xml, line 3: XML_ERROR_MISMATCHED_ELEMENT"},
        {"file missing from the folder", false, nullptr, "xml/none.xml",
         "cannot open \"" + folder + "/xml/none.xml\": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous round set, so that a folder case is not served from the archive
        // of the round before.
        kit::Skin::Reset();
        // The ASSERT macros may stand alone as a branch, so the else below still belongs to this
        // if.
        if (c.archive) ASSERT_TRUE(kit::Skin::SetZip(TestSkinZip(), c.password ? c.password : TestSkinPassword()));
        else kit::Skin::SetResourcePath(folder);
        // Capturing starts after the skin is set, so the text compared holds only what creating
        // the window writes.
        testing::internal::CaptureStderr();
        TestWindow w(c.layout);
        EXPECT_NE(w.Create(nullptr, "x", kit::kStylePopup), 0u);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "kit: layout \"" + std::string(c.layout) + "\" of KitTestWnd could not be loaded: " + c.said + "\n");
        // The builder keeps the bare reason, without the words the window puts around it.
        EXPECT_EQ(kit::Builder::LastError(), c.said);
    }
    // The resource list says why too.
    kit::Skin::Reset();
    ASSERT_TRUE(kit::Skin::SetZip(TestSkinZip(), "not-the-password"));
    EXPECT_FALSE(kit::Skin::LoadResourceList("xml\\res.xml"));
    // The message shows the name with a forward slash although it was asked for with a backslash.
    EXPECT_EQ(kit::Skin::LastError(), "\"xml/res.xml\" in the skin archive does not open with the archive password");
}

TEST_F(SkinTest, ImageDescriptionsParse) {
    kit::ImageDescription d;
    // A bare file name is the short form, and the spaces around it are dropped.
    ASSERT_TRUE(kit::ParseImageDescription(" a.png ", d));
    EXPECT_EQ(d.file, "a.png");
    // Parses into the same object again, so the new file has to replace "a.png". Single and double
    // quotes may be mixed in one description.
    ASSERT_TRUE(kit::ParseImageDescription("res='b.png' restype='PNG' source='0,0,8,8' dest=\"1,2,3,4\" corner='2,2,2,2' fade='128'", d));
    EXPECT_EQ(d.file, "b.png");
    EXPECT_EQ(d.source, (kit::Rect{0, 0, 8, 8}));
    EXPECT_EQ(d.dest, (kit::Rect{1, 2, 3, 4}));
    EXPECT_EQ(d.corner, (kit::Rect{2, 2, 2, 2}));
    EXPECT_EQ(d.fade, 128);
    // A source rectangle without a file is no image, however well formed it is.
    EXPECT_FALSE(kit::ParseImageDescription("source='0,0,1,1'", d));
    EXPECT_FALSE(kit::ParseImageDescription("", d));
}

TEST_F(SkinTest, LanguageSwitchReresolvesKeyTexts) {
    ASSERT_TRUE(kit::Language::Load("lan/lan_cn.xml", "cn_zh"));
    EXPECT_EQ(kit::Language::CurrentName(), "cn_zh");  // the last loaded
    TestWindow w;
    w.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
    kit::Control* title = w.FindControl("title");
    // The control keeps the key itself and looks the text up when asked, which is why a language
    // switch needs no new SetText.
    EXPECT_EQ(title->GetText(), "${title}");
    EXPECT_EQ(title->GetResolvedText(), "测试");
    TestDriver d(w);
    d.Open();
    EXPECT_TRUE(kit::Language::Select("en"));
    EXPECT_TRUE(w.GetPaintManager().IsLayoutPending());  // relayout on change
    EXPECT_EQ(title->GetResolvedText(), "Kit test");
    EXPECT_FALSE(kit::Language::Select("de"));  // not loaded: the current one stays
    EXPECT_EQ(kit::Language::CurrentName(), "en");
    // An unknown key and an unfinished "${" are copied through as they stand, so a gap in a table
    // shows on screen instead of leaving a blank.
    EXPECT_EQ(kit::Language::Resolve("[${confirm}|${nokey}|${cancel}] ${"), "[OK|${nokey}|Cancel] ${");
    EXPECT_EQ(kit::Language::GetText("tips"), "Tips");
    EXPECT_EQ(kit::Language::GetText("nokey"), "${nokey}");
    // Four languages at most.
    EXPECT_TRUE(kit::Language::LoadFromText("<Language/>", "ru"));
    EXPECT_TRUE(kit::Language::LoadFromText("<Language/>", "de"));
    // English from the fixture, cn_zh, ru and de fill the four places, so a fifth name is refused.
    EXPECT_FALSE(kit::Language::LoadFromText("<Language/>", "fr"));
    EXPECT_FALSE(kit::Language::LoadFromText("<Language", "en"));  // malformed keeps the table
    // Selected again so that the lookup below reads the table that the malformed load was aimed
    // at.
    EXPECT_TRUE(kit::Language::Select("en"));
    EXPECT_EQ(kit::Language::GetText("tips"), "Tips");
}

TEST_F(SkinTest, FormatCheckedFormatsOnlyMatchingConversions) {
    using A = std::vector<kit::FormatArg>;
    // An expected text equal to the format means the call was refused: nothing is filled in
    // partly.
    struct Case {
        const char* format;
        A args;
        const char* expected;
    };
    // Kept in a named string because the cases below hold pointers into it.
    const std::string fw = kit::Language::GetText("fw_tips");
    // In the mixed case, 2.25 lies exactly halfway and rounds to the even digit, giving 2.2 padded
    // to five places; 7 is filled on the right to three, 10 in hex becomes 00a, and "abc" is cut
    // to two characters. %n and a * width are refused even though arguments are given, and %% uses
    // up none.
    const Case cases[] = {
        {fw.c_str(), A{1LL, 20LL, std::string("now")}, "Firmware v1.20 found, update now?"},
        {fw.c_str(), A{1LL, 20LL}, fw.c_str()},                       // too few
        {fw.c_str(), A{1LL, std::string("x"), std::string("y")}, fw.c_str()},  // wrong kind
        {"%d%%", A{50LL}, "50%"},
        {"%5.1f|%-3d|%03x|%.2s", A{2.25, 7LL, 10LL, std::string("abc")}, "  2.2|7  |00a|ab"},
        {"no conversions", A{}, "no conversions"},
        {"no conversions", A{1LL}, "no conversions"},                // too many
        {"%n", A{1LL}, "%n"},
        {"%*d", A{1LL, 2LL}, "%*d"},
        {"%ld and %lu", A{-3LL, 4LL}, "-3 and 4"},
        {"%", A{1LL}, "%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(kit::FormatChecked(c.format, c.args), c.expected);
    }
}

TEST_F(SkinTest, WindowFromTheArchiveLooksRightAtTwoDpis) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        TestWindow w;
        w.Create(nullptr, "mainwnd", kit::kStyleOverlapped);
        TestDriver d(w);
        d.Open(dpi);
        const QImage img = d.Grab();
        img.save(QString("/tmp/kit_test_skin_%1.png").arg(dpi));
        const int s = w.GetPaintManager().GetScale();
        // Points are given as at 96 DPI and scaled here with the fraction dropped: at a scale of
        // 150, (231, 41) reads the pixel (346, 61).
        auto at = [&](int x, int y) { return QColor(img.pixel(x * s / 100, y * s / 100)); };
        // Stops on a wrong size, since the points below are chosen for a window 300 wide, which is
        // 450 at 144 DPI.
        ASSERT_EQ(img.width(), 300 * s / 100);
        EXPECT_EQ(at(150, 5), QColor(0x30, 0x50, 0xA0));   // caption
        EXPECT_EQ(at(15, 45), QColor(0xE0, 0x40, 0x40));   // "left"
        EXPECT_EQ(at(150, 90), QColor(0x40, 0xA0, 0x40));  // "middle"
        EXPECT_EQ(at(100, 40), QColor(0, 0, 0));           // its 1-pixel border, scaled
        EXPECT_EQ(at(231, 41), QColor(40, 40, 40));        // nine-patch frame of "right"
        EXPECT_EQ(at(260, 90), QColor(250, 250, 180));     // ... and its centre
        EXPECT_EQ(at(285, 15), QColor(255, 200, 0));       // the dot, source and dest
        EXPECT_EQ(at(272, 15), QColor(0x30, 0x50, 0xA0));  // outside its dest
    }
}

}  // namespace
}  // namespace kittest
