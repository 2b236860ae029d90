// An edit box being edited in the product skin: the native edit shows the box's own dark
// background and light text (and the accent selection), at DPI 96 and 144; the main
// layout around it has its design size and a visible edge. With
// KORVEL_SCREENSHOT_DIR set, the grabs are written there as PNG files for a look by eye.
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <cmath>
#include <cstdlib>

#include "ControlsTestUtil.h"
#include "kit/Builder.h"
#include "kit/Container.h"
#include "kit/controls/Edit.h"

namespace kctest {
namespace {

// WCAG 2 contrast ratio of two opaque colours.
double Luminance(QRgb c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The caption and the box, enough to judge it by eye.
QImage Shot(const QImage& img, const QRect& box) {
    return img.copy(0, 0, std::min(img.width(), box.right() + box.height() * 4), box.bottom() + box.height() * 2);
}

class ProductEditWindow : public RecordingWindow {
public:
    ProductEditWindow() : RecordingWindow("XML_MAIN") {
        onInit = [this] {
            // The main layout's caption and edge, and below the caption only the box.
            auto* root = static_cast<kit::Container*>(GetPaintManager().GetRoot()->GetInterface("Container"));
            ASSERT_NE(root, nullptr);
            for (int i = 1; i < root->GetCount(); ++i) root->GetItemAt(i)->SetVisible(false);
            ASSERT_NE(kit::Builder::BuildFromText(
                          "<Edit name=\"look_edit\" float=\"true\" pos=\"16,72,176,100\" text=\"1250\""
                          " textpadding=\"8,0,8,0\" bkcolor=\"#FF1E252D\" bordersize=\"1\" bordercolor=\"#FF66727F\""
                          " focusbordercolor=\"#FFE0A040\" textcolor=\"#FFE6E9ED\"/>",
                          this, &GetPaintManager(), root),
                      nullptr);
        };
    }
};

class EditLookTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        kit::TestDriver::EnsureApplication();
        kit::ResetQuit();
        kit::Skin::Reset();
        const char* root = std::getenv("KORVEL_SOURCE_DIR");
        ASSERT_NE(root, nullptr);
        kit::Skin::SetResourcePath(std::string(root) + "/skin/KorvelPralin_skin2_Vantrel");
        ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
    }
    void TearDown() override {
        kit::TestDriver::PumpAll();
        kit::Skin::Reset();
    }
};

TEST_P(EditLookTest, TheEditBeingEditedKeepsTheSkinsColours) {
    const int dpi = GetParam();
    ProductEditWindow w;
    ASSERT_NE(w.Create(nullptr, "look", kit::kStyleOverlapped), 0u);
    kit::TestDriver d(w);
    d.Open(dpi);
    auto* e = static_cast<kit::Edit*>(w.FindControl("look_edit"));
    ASSERT_NE(e, nullptr);
    d.Click(e);
    ASSERT_TRUE(e->IsEditing());
    d.Type(".5");
    QLineEdit* line = e->GetLineEdit();
    ASSERT_NE(line, nullptr);
    const QRect r = line->geometry();
    const QRgb raised = 0xFF1E252D, text = 0xFFE6E9ED, accent = 0xFFE0A040;

    const auto check = [&](const char* what, QRgb want, double minContrast) {
        SCOPED_TRACE(what);
        const QImage img = d.Grab().convertToFormat(QImage::Format_RGB32);
        if (const char* dir = std::getenv("KORVEL_SCREENSHOT_DIR"))
            Shot(img, r).save(QDir(dir).filePath(QString("edit-%1-%2.png").arg(what).arg(dpi)));
        // The base under the text is the box's own (its right end holds no text).
        EXPECT_EQ(img.pixel(r.right() - 2, r.center().y()) | 0xFF000000, want);
        // The strongest stroke of the text stands out from it.
        double best = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < r.left() + r.width() / 2; ++x)
                best = std::max(best, Contrast(img.pixel(x, y), want));
        EXPECT_GE(best, minContrast);
    };
    EXPECT_EQ(e->GetText(), "1250.5");
    check("editing", raised, 7.0);

    // The main layout's design size follows the DPI, and its edge shows over its children.
    const QSize client = w.GetWidget()->size();
    EXPECT_EQ(client, QSize(1536 * dpi / 96, 760 * dpi / 96));
    kit::Control* root = w.GetPaintManager().GetRoot();
    ASSERT_NE(root->GetBorderColor() >> 24, 0u);
    const QImage whole = d.Grab().convertToFormat(QImage::Format_RGB32);
    for (const QPoint at : {QPoint(0, client.height() / 2), QPoint(client.width() - 1, client.height() / 2),
                            QPoint(client.width() / 2, 0), QPoint(client.width() / 2, client.height() - 1)})
        EXPECT_EQ(whole.pixel(at) | 0xFF000000, root->GetBorderColor() | 0xFF000000) << at.x() << "," << at.y();
    EXPECT_EQ(line->palette().color(QPalette::Text).rgb(), text);  // the caret's colour too

    line->selectAll();
    const QImage img = d.Grab().convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("KORVEL_SCREENSHOT_DIR"))
        Shot(img, r).save(QDir(dir).filePath(QString("edit-selected-%1.png").arg(dpi)));
    // The selection is the accent; its text is the base colour on it.
    bool accentSeen = false;
    for (int x = r.left(); x < r.left() + r.width() / 2 && !accentSeen; ++x)
        accentSeen = (img.pixel(x, r.center().y()) | 0xFF000000) == accent;
    EXPECT_TRUE(accentSeen);
}

INSTANTIATE_TEST_SUITE_P(Dpi, EditLookTest, ::testing::Values(96, 144));

}  // namespace
}  // namespace kctest
