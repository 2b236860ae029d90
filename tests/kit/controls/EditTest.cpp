// The edit box: the native edit while focused, swallowed keys, wheel, focus-loss commit.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

#include "ControlsTestUtil.h"
#include "kit/Messages.h"
#include "kit/controls/Edit.h"

namespace kctest {
namespace {

// Drives the edit box through clicks, keys and wheel turns, then compares the notification log in
// w->log with the text held by the control and by its QLineEdit. Input arrives either through the
// driver d or directly at the native edit by QApplication::sendEvent, and both routes must give
// the same result. Most tests start from Focused(), which opens the native edit and empties the
// log. Handlers placed in w->onNotify run inside a notification, so they can read the text or move
// the focus at that very moment.
class EditTest : public ControlsTest {
protected:
    // Clearing the log drops whatever the opening click reported, so a test can compare the whole
    // log with its own input alone. The check is an EXPECT because a fatal ASSERT cannot be used
    // in a function that returns a value.
    kit::Edit* Focused() {
        auto* e = Get<kit::Edit>("edit");
        d->Click(e);
        EXPECT_TRUE(e->IsEditing());
        w->log.clear();
        return e;
    }
};

TEST_F(EditTest, ArrowsAndReturnNotifyAndNeverMoveTheCaret) {
    kit::Edit* e = Focused();
    QLineEdit* line = e->GetLineEdit();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), "42");
    // Between "4" and "2" the caret has room on both sides, so a left or right key that leaked
    // through to the native edit would show.
    line->setCursorPosition(1);
    // A null note means that the key must leave the log empty, as Tab does here.
    const struct {
        std::uint32_t vk;
        const char* note;
    } keys[] = {{kit::VK_LEFT, "edit:valuechangedleft"},   {kit::VK_RIGHT, "edit:valuechangedright"},
                {kit::VK_UP, "edit:valuechangedup"},       {kit::VK_DOWN, "edit:valuechangeddown"},
                {kit::VK_RETURN, "edit:return"},           {kit::VK_TAB, nullptr}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.vk);
        w->log.clear();
        d->Key(k.vk);
        EXPECT_EQ(w->log, k.note ? Log{k.note} : Log{});
        EXPECT_EQ(line->cursorPosition(), 1);
        EXPECT_EQ(e->GetText(), "42");
    }
    EXPECT_TRUE(e->IsEditing());
}

TEST_F(EditTest, KeysGivenToTheNativeEditTakeTheSameRoute) {
    kit::Edit* e = Focused();
    QLineEdit* line = e->GetLineEdit();
    line->setCursorPosition(1);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(line, &left);
    EXPECT_EQ(line->cursorPosition(), 1);
    // QLineEdit inserts the text carried by the event, not the key code, so "." has to be passed
    // along. From caret position 1, "42" becomes "4.2" and then "4.72".
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, ".");
    QApplication::sendEvent(line, &dot);
    QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
    QApplication::sendEvent(line, &seven);
    // Each typed once, although the window sees the key as well.
    EXPECT_EQ(e->GetText(), "4.72");
    EXPECT_EQ(Only(w->log, {"valuechangedleft", "return"}), Log{"edit:valuechangedleft"});
}

// Return in one box moves on to the next from inside the "return" handler, while the
// native edit's own key handler is still on the stack.
TEST_F(EditTest, AReturnHandlerMovesTheFocusToTheNextBox) {
    kit::Edit* e = Focused();
    auto* next = Get<kit::Edit>("edit2");
    next->SetText("old");
    w->onNotify = [&](kit::NotifyMsg& m) {
        if (m.sender == e && m.type == "return") {
            next->SetFocus();
            // The selection makes the later "5" replace "old"; without it the text would keep the
            // old characters.
            next->SetSelAll();
            w->log.push_back("handler done");
        }
    };
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(e->GetLineEdit(), &ret);
    // "handler done" comes last because SetFocus reports both focus changes before it returns,
    // nested inside the "return" notification.
    EXPECT_EQ(Only(w->log, {"return", "killfocus", "setfocus", "handler done"}),
              (Log{"edit:return", "edit:killfocus", "edit2:setfocus", "handler done"}));
    EXPECT_FALSE(e->IsEditing());
    ASSERT_TRUE(next->IsEditing());
    d->Pump();
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
    QApplication::sendEvent(next->GetLineEdit(), &five);
    EXPECT_EQ(next->GetText(), "5");
    EXPECT_EQ(e->GetText(), "42");
}

TEST_F(EditTest, TypedTextIsTheControlsTextAtOnceAndAtFocusLoss) {
    kit::Edit* e = Focused();
    std::string textAtReturn, textAtKill;
    w->onNotify = [&](kit::NotifyMsg& m) {
        if (m.sender != e) return;
        if (m.type == "return") textAtReturn = e->GetText();
        if (m.type == "killfocus") textAtKill = e->GetText();
    };
    // Backspace turns "42" into "4", and the "7" makes it "47".
    d->Key(kit::VK_BACK);
    d->Type("7");
    EXPECT_EQ(e->GetText(), "47");
    d->Key(kit::VK_RETURN);
    EXPECT_EQ(textAtReturn, "47");
    // Return left the box in editing, so this still lands in it and gives "471".
    d->Type("1");
    d->Click("edit2");
    EXPECT_EQ(textAtKill, "471");
    EXPECT_FALSE(e->IsEditing());
    // The native edit exists only while the box is edited, so a pointer from GetLineEdit() must
    // not be kept across a focus loss.
    EXPECT_EQ(e->GetLineEdit(), nullptr);
    EXPECT_EQ(Only(w->log, {"killfocus", "setfocus"}), (Log{"edit:killfocus", "edit2:setfocus"}));
    // One for the backspace, one for "7" and one for "1"; Return and the focus loss add none.
    EXPECT_EQ(Only(w->log, {"textchanged"}).size(), 3u);

    // The program's text is silent and reaches an open native edit.
    w->log.clear();
    e->SetText("9");
    auto* e2 = Get<kit::Edit>("edit2");
    e2->SetText("abc");
    EXPECT_EQ(e2->GetLineEdit()->text().toStdString(), "abc");
    EXPECT_EQ(w->log, Log{});
}

TEST_F(EditTest, TheWheelSteps) {
    auto* e = Get<kit::Edit>("edit");
    d->Wheel(e, 1);
    d->Wheel(e, -1);
    EXPECT_EQ(w->log, (Log{"edit:valuechangedup", "edit:valuechangeddown"}));
    Focused();
    d->Wheel(e, 1);
    EXPECT_EQ(w->log, Log{"edit:valuechangedup"});
    // Turned over the native edit itself: it passes the wheel on to the window.
    w->log.clear();
    QLineEdit* line = e->GetLineEdit();
    const QPointF at(5, 5);
    // An angle delta of -120 is one notch of an ordinary wheel towards the user, hence the step
    // down.
    QWheelEvent wheel(at, line->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(line, &wheel);
    EXPECT_EQ(w->log, Log{"edit:valuechangeddown"});
    w->log.clear();
    e->SetEnabled(false);
    d->Wheel(e, 1);
    // Filtered, so that anything logged by disabling a box in mid-edit does not matter here.
    EXPECT_EQ(Only(w->log, {"valuechangedup"}), Log{});
}

TEST_F(EditTest, ReadOnlyMaximumLengthPasswordAndSelectAll) {
    auto* e = Get<kit::Edit>("edit2");
    e->SetMaxChar(3);
    e->SetPasswordMode(true);
    e->SetText("");
    e->SetFocus();
    ASSERT_TRUE(e->IsEditing());
    EXPECT_EQ(e->GetLineEdit()->echoMode(), QLineEdit::Password);
    d->Type("12345");
    EXPECT_EQ(e->GetText(), "123");
    e->SetSelAll();
    EXPECT_EQ(e->GetLineEdit()->selectedText().toStdString(), "123");
    // Set while the native edit is already open, so it has to take effect there as well: neither
    // the "9" nor the backspace may change "123".
    e->SetReadOnly(true);
    d->Type("9");
    d->Key(kit::VK_BACK);
    EXPECT_EQ(e->GetText(), "123");
    // Select-all asked for before the focus applies when editing starts.
    auto* other = Get<kit::Edit>("edit");
    other->SetSelAll();
    other->SetFocus();
    EXPECT_EQ(other->GetLineEdit()->selectedText().toStdString(), "42");
}

}  // namespace
}  // namespace kctest
