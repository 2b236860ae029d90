/*
 * Shows a text box that paints itself while idle and lays a native QLineEdit over itself while it
 * has the focus. StartEditing creates that child and StopEditing cuts it loose; mLine is set just
 * between the two. Typed text flows from the child into mText and out as "textchanged", while text
 * set by the program flows the other way with mSettingText muting the echo. A key makes a round
 * trip: the child hands it to the window, the window's kit events reach DoEvent, and from there it
 * is fed back to the child at most once, tracked by mPendingKey and mPendingFed.
 */
#include "kit/controls/Edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QWheelEvent>

#include "kit/Container.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"

namespace kit {

// The native edit: its keys go through the window first (so the window and the box see
// them as kit keys), and Tab never walks Qt's focus chain.
class EditLine final : public QLineEdit {
public:
    EditLine(Edit* owner, QWidget* parent) : QLineEdit(parent), owner(owner) { setFrame(false); }
    // Calls the base handler directly. Going through keyPressEvent would send the key to the
    // window again and never end.
    void FeedKey(QKeyEvent* e) { QLineEdit::keyPressEvent(e); }
    // Set to null by StopEditing, since the child lives on until its deferred deletion; from then
    // on it handles keys as a plain QLineEdit.
    Edit* owner;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // QWidget's own event handling would use Tab to move the focus before keyPressEvent
            // saw it, so it is passed there by hand.
            if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
                keyPressEvent(k);
                return true;
            }
        }
        return QLineEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (owner) owner->OnLineKey(e);
        else QLineEdit::keyPressEvent(e);
    }
    // The wheel belongs to the box ("valuechangedup/down"): handed to the window in its
    // coordinates, since Qt passes only spontaneous wheel events on to parents.
    void wheelEvent(QWheelEvent* e) override {
        QWidget* window = parentWidget();
        if (!window) {
            e->ignore();
            return;
        }
        const QPointF at = mapTo(window, e->position().toPoint());
        QWheelEvent forwarded(at, e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(),
                              e->modifiers(), e->phase(), e->inverted());
        QApplication::sendEvent(window, &forwarded);
        e->accept();
    }
};

namespace {

// The length is passed because a string_view need not end in a null character.
QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Keys the child must not get even if the window ignores them. Left and Right are among them, so
// the arrows report "valuechanged..." instead of moving the caret; Home and End still move it.
bool IsSwallowed(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return true;
    default: return false;
    }
}

}  // namespace

Edit::Edit() { mTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT; }

// Cuts the child's links to this object, its owner pointer and the textChanged handler, before the
// object is gone.
Edit::~Edit() { StopEditing(); }

std::string_view Edit::GetClass() const { return "Edit"; }

void* Edit::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Edit")) return this;
    return Label::GetInterface(name);
}

std::uint32_t Edit::GetControlFlags() const { return IsEnabled() ? kFlagTabStop | kFlagSetCursor : 0; }

bool Edit::IsEditing() const { return !mLine.isNull(); }

QLineEdit* Edit::GetLineEdit() const { return mLine.data(); }

QWidget* Edit::GetNativeFocusWidget() const { return mLine.data(); }

void Edit::SetText(std::string_view text) {
    Label::SetText(text);
    if (mLine) {
        const QString q = ToQ(GetResolvedText());
        // Setting equal text would still move the caret to the end and drop the undo history, so
        // it is skipped. The flag keeps the handler from writing the resolved text back into mText
        // and reporting the program's change as typing.
        if (mLine->text() != q) {
            mSettingText = true;
            mLine->setText(q);
            mSettingText = false;
        }
    }
}

void Edit::SetEnabled(bool enabled) {
    Label::SetEnabled(enabled);
    if (!enabled) StopEditing();
}

void Edit::SetReadOnly(bool on) {
    mReadOnly = on;
    SetStateBits(kStateReadOnly, on);
    if (mLine) mLine->setReadOnly(on);
}

void Edit::SetPasswordMode(bool on) {
    mPassword = on;
    if (mLine) mLine->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    Invalidate();
}

// Zero or less means 32767, which is QLineEdit's own default.
void Edit::SetMaxChar(int n) {
    mMaxChar = n > 0 ? n : 32767;
    if (mLine) mLine->setMaxLength(mMaxChar);
}

// Without a child the wish is kept for the next StartEditing, which uses it once; SetSelEnd
// withdraws it.
void Edit::SetSelAll() {
    if (mLine) mLine->selectAll();
    else mSelectAllPending = true;
}

void Edit::SetSelEnd() {
    mSelectAllPending = false;
    if (mLine) mLine->end(false);
}

void Edit::SetAttribute(std::string_view name, std::string_view value) {
    Color c = 0;
    // Colours are parsed into a local first, so a malformed value leaves the old colour in place.
    if (EqualsNoCase(name, "password")) SetPasswordMode(ParseBool(value));
    else if (EqualsNoCase(name, "readonly")) SetReadOnly(ParseBool(value));
    else if (EqualsNoCase(name, "maxchar")) SetMaxChar(ParseInt(value, 255));
    else if (EqualsNoCase(name, "nativebkcolor")) { if (ParseColor(value, c)) mNativeBkColor = c; }
    else if (EqualsNoCase(name, "selbkcolor")) { if (ParseColor(value, c)) mSelBkColor = c; }
    else if (EqualsNoCase(name, "seltextcolor")) { if (ParseColor(value, c)) mSelTextColor = c; }
    else Label::SetAttribute(name, value);
}

void Edit::SetPos(const Rect& rc, bool needInvalidate) {
    Label::SetPos(rc, needInvalidate);
    // The native child has its own geometry and must be moved along with the box.
    PlaceLine();
}

void Edit::PlaceLine() {
    if (!mLine) return;
    // Inside the border too: the focus outline stays visible while editing.
    const int b = std::max(0, GetBorderSize());
    // Border 1 and padding 4 take 5 from each side, so a box 100 wide gets a child 90 wide. The
    // max below keeps at least one pixel when the insets eat up the whole box.
    const Rect r = mPos.Deflate({b, b, b, b}).Deflate(GetTextPadding());
    mLine->setGeometry(r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height()));
}

// Does nothing if a child exists, the box has no window or it is disabled, so it may be called
// repeatedly.
void Edit::StartEditing() {
    QWidget* parent = mManager ? mManager->GetWidget() : nullptr;
    if (mLine || !parent || !IsEnabled()) return;
    auto* line = new EditLine(this, parent);
    mLine = line;
    if (mManager) line->setFont(mManager->GetFont(mFont));
    ApplyLook(*line);
    // Set before the text, so the limit also applies to the text the child starts with.
    line->setMaxLength(mMaxChar);
    line->setReadOnly(mReadOnly);
    line->setEchoMode(mPassword ? QLineEdit::Password : QLineEdit::Normal);
    line->setAlignment((mTextStyle & DT_CENTER) ? Qt::AlignHCenter : (mTextStyle & DT_RIGHT) ? Qt::AlignRight
                                                                                               : Qt::AlignLeft);
    mSettingText = true;
    line->setText(ToQ(GetResolvedText()));
    mSettingText = false;
    // Connected after the first setText, and bound to the child, so the connection ends with it.
    // mText is updated before the notification so that a handler reads the new text.
    QObject::connect(line, &QLineEdit::textChanged, line, [this](const QString& s) {
        if (mSettingText) return;
        mText = s.toStdString();
        SendNotify("textchanged");
    });
    PlaceLine();
    line->show();
    line->setFocus(Qt::OtherFocusReason);
    if (mSelectAllPending) line->selectAll();
    else line->end(false);
    mSelectAllPending = false;
    Invalidate();
}

void Edit::ApplyLook(QLineEdit& line) const {
    // A light base under a dark skin's light text is unreadable (1.2:1 for #E6E9ED on
    // white): without an explicit colour the box's own background shows through.
    Color base = mNativeBkColor;
    // Climbs from the box through its parents to the first colour whose alpha is not 0: with none
    // set on the box and 0xFF202428 on its parent, the child gets 0xFF202428. White is used if the
    // climb finds nothing.
    for (const Control* c = this; !(base >> 24) && c; c = c->GetParent()) base = c->GetBkColor();
    if (!(base >> 24)) base = 0xFFFFFFFF;
    const Color text = EffectiveTextColor();
    QPalette pal = line.palette();
    // The base is forced opaque, so 0x80203040 becomes 0xFF203040.
    pal.setColor(QPalette::Base, ToQColor(base | 0xFF000000));
    pal.setColor(QPalette::Window, ToQColor(base | 0xFF000000));
    pal.setColor(QPalette::Text, ToQColor(text));
    pal.setColor(QPalette::WindowText, ToQColor(text));
    // A colour of 0 counts as unset. The selection then takes the focus border colour, and its
    // text the base colour; with no selection colour at all the palette's highlight stays.
    const Color sel = mSelBkColor ? mSelBkColor : GetFocusBorderColor();
    if (sel) {
        pal.setColor(QPalette::Highlight, ToQColor(sel));
        pal.setColor(QPalette::HighlightedText, ToQColor(mSelTextColor ? mSelTextColor : base | 0xFF000000));
    } else if (mSelTextColor) {
        pal.setColor(QPalette::HighlightedText, ToQColor(mSelTextColor));
    }
    line.setPalette(pal);
    line.setAutoFillBackground(true);
}

void Edit::StopEditing() {
    if (!mLine) return;
    auto* line = static_cast<EditLine*>(mLine.data());
    // Cleared before anything else, because hiding the child and moving the focus can lead back
    // here; the second call then returns at the top.
    mLine = nullptr;
    line->owner = nullptr;
    QObject::disconnect(line, nullptr, nullptr, nullptr);
    // Has to be read before hide, which takes the focus away. Handing the focus to the window
    // afterwards keeps later keys coming to the kit.
    const bool hadFocus = line->hasFocus();
    line->hide();
    // Later: this may run inside the child's own key handler (a "return" that moves on).
    line->deleteLater();
    if (hadFocus && line->parentWidget()) line->parentWidget()->setFocus(Qt::OtherFocusReason);
    Invalidate();
}

void Edit::OnLineKey(QKeyEvent* e) {
    auto* line = static_cast<EditLine*>(mLine.data());
    QWidget* window = mManager ? mManager->GetWidget() : nullptr;
    if (!line || !window) return;
    // A handler run by sendEvent may destroy this box or end the editing. The weak pointer tells
    // whether members may still be touched, and the guard whether the child is still the same one.
    const std::weak_ptr<int> alive = mAlive;
    QPointer<QLineEdit> guard(line);
    // Saved and put back because a handler may send another key through here before this one is
    // finished.
    QKeyEvent* outer = mPendingKey;
    const bool outerFed = mPendingFed;
    mPendingKey = e;
    mPendingFed = false;
    QApplication::sendEvent(window, e);
    if (alive.expired()) return;
    const bool fed = mPendingFed;
    mPendingKey = outer;
    mPendingFed = outerFed;
    // Keys the window does not turn into kit keys (punctuation without text, ...) still
    // belong to the child; the swallowed ones never do.
    if (!fed && guard && guard == mLine && !IsSwallowed(e->key())) line->FeedKey(e);
    e->accept();
}

// Serves key events that have no Qt event behind them, by building one. Control with 'C' becomes
// Key_A + 2, which is Key_C, with the control modifier; a plain letter yields no key here and is
// typed by the Char event.
void Edit::Feed(std::uint32_t vk, std::uint32_t modifiers) {
    auto* line = static_cast<EditLine*>(mLine.data());
    if (!line) return;
    int key = 0;
    switch (vk) {
    case VK_BACK: key = Qt::Key_Backspace; break;
    case VK_DELETE: key = Qt::Key_Delete; break;
    case VK_HOME: key = Qt::Key_Home; break;
    case VK_END: key = Qt::Key_End; break;
    default:
        // Letters and digits type through WM_CHAR; with Control they are shortcuts.
        if ((modifiers & kModControl) && vk >= 'A' && vk <= 'Z') key = Qt::Key_A + static_cast<int>(vk - 'A');
        break;
    }
    if (!key) return;
    Qt::KeyboardModifiers m;
    if (modifiers & kModShift) m |= Qt::ShiftModifier;
    if (modifiers & kModControl) m |= Qt::ControlModifier;
    QKeyEvent ev(QEvent::KeyPress, key, m);
    line->FeedKey(&ev);
}

void Edit::DoEvent(Event& event) {
    switch (event.type) {
    case EventType::SetFocus:
        Label::DoEvent(event);
        StartEditing();
        return;
    case EventType::KillFocus:
        // The child goes first, so Label handles the loss of focus with the box already painting
        // its own text.
        StopEditing();
        Label::DoEvent(event);
        return;
    case EventType::ScrollWheel:
        if (IsEnabled()) SendNotify(event.wheelDelta > 0 ? "valuechangedup" : "valuechangeddown");
        return;  // nothing behind the box scrolls
    case EventType::SetCursor:
        if (mManager) mManager->SetCursor(IsEnabled() ? Cursor::IBeam : Cursor::Arrow);
        return;
    case EventType::ButtonDown:
    case EventType::DoubleClick:
        // Gaining the focus normally creates the child; this covers a focused box that has none.
        if (!mLine && IsFocused()) StartEditing();
        return;
    case EventType::KeyDown: {
        const char* type = nullptr;
        switch (event.key) {
        case VK_RETURN: type = "return"; break;
        case VK_LEFT: type = "valuechangedleft"; break;
        case VK_UP: type = "valuechangedup"; break;
        case VK_RIGHT: type = "valuechangedright"; break;
        case VK_DOWN: type = "valuechangeddown"; break;
        case VK_TAB: mPendingFed = true; return;
        default: break;
        }
        if (type) {
            // Marked before the notification, because a handler may destroy the box and no member
            // may be touched after it.
            mPendingFed = true;
            SendNotify(type);
            return;
        }
        // The original Qt event is fed, with its text and modifiers intact. If one press of "a"
        // arrives as KeyDown and then Char, the first feeds it and the second finds the flag set,
        // so a single "a" is typed.
        if (mPendingKey) {
            if (!mPendingFed && mLine) {
                mPendingFed = true;
                static_cast<EditLine*>(mLine.data())->FeedKey(mPendingKey);
            }
        } else {
            Feed(event.key, event.modifiers);
        }
        return;
    }
    case EventType::Char:
        if (mPendingKey) {
            if (!mPendingFed && mLine) {
                mPendingFed = true;
                static_cast<EditLine*>(mLine.data())->FeedKey(mPendingKey);
            }
        } else if (mLine && !mReadOnly) {
            const char32_t ch = event.ch;
            mLine->insert(QString::fromUcs4(&ch, 1));
        }
        return;
    default:
        break;
    }
    Label::DoEvent(event);
}

void Edit::PaintText(QPainter& painter) {
    // While the child exists it draws the text itself.
    if (mLine || mText.empty()) return;
    const Rect rc = mPos.Deflate(GetTextPadding());
    std::string shown = GetResolvedText();
    // Counted in QString units rather than UTF-8 bytes, so "é", two bytes long, shows one star.
    if (mPassword) shown = std::string(static_cast<std::size_t>(QString::fromStdString(shown).size()), '*');
    DrawText(painter, mManager, rc, shown, EffectiveTextColor(), mFont, mTextStyle);
}

}  // namespace kit
