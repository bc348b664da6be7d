/*
 * TCSpinEdit keeps integer limits and a step on a QAbstractSpinBox whose line edit holds the value
 * as text. Each text change runs the virtual Change, which repaints the arrows and emits OnChange.
 * TMSpinEdit filters keys and mouse events on that line edit and refuses pastes and drops. In its
 * Change it puts back the text saved before the last key press when the field becomes empty or a
 * lone minus sign, and otherwise clamps to the limits. keyPressEvent saves that text before the
 * key edits it, so Change depends on that order.
 */
#include "foundation/components/spin_edit.h"

#include "foundation/base/runtime_numbers.h"
#include "foundation/components/sedit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <memory>

TCSpinEdit::TCSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    lineEdit()->setText("0");
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { Change(); });
}

void TCSpinEdit::SetMinValue(int v)
{
    min_ = v;
    update();
}

void TCSpinEdit::SetMaxValue(int v)
{
    max_ = v;
    update();
}

void TCSpinEdit::SetEditorEnabled(bool on)
{
    editorEnabled_ = on;
    // A read-only editor shows no caret and takes no typing; the arrows still step.
    lineEdit()->setReadOnly(!on);
}

int TCSpinEdit::CheckValue(int v) const
{
    // Equal limits, both 0 by default, mean no limits, so the value passes unchanged.
    if (max_ != min_) {
        if (v < min_)
            return min_;
        if (v > max_)
            return max_;
    }
    return v;
}

int TCSpinEdit::Value() const
{
    try {
        return qvbase::StrToInt(Text());
    } catch (const qvbase::EConvertError&) {
        // Empty text, a lone minus or any non-number reads as MinValue, so stepping from such text
        // starts there.
        return min_;
    }
}

void TCSpinEdit::SetValue(int v)
{
    lineEdit()->setText(QString::number(CheckValue(v)));
}

std::string TCSpinEdit::Text() const
{
    return lineEdit()->text().toStdString();
}

void TCSpinEdit::SetText(const std::string& s)
{
    lineEdit()->setText(QString::fromStdString(s));
}

void TCSpinEdit::stepBy(int steps)
{
    // With value 5, increment 2 and two steps down, this sets 5 - 4 = 1, which CheckValue then
    // clamps.
    SetValue(Value() + steps * increment_);
}

QValidator::State TCSpinEdit::validate(QString&, int&) const
{
    // The text is checked by the key filters and the change handling, not by Qt.
    return QValidator::Acceptable;
}

void TCSpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled TCSpinEdit::stepEnabled() const
{
    if (!isEnabled())
        return StepNone;
    // Without limits both arrows stay enabled whatever the value.
    if (max_ == min_)
        return StepUpEnabled | StepDownEnabled;
    const int v = Value();
    StepEnabled e = StepNone;
    if (v < max_)
        e |= StepUpEnabled;
    if (v > min_)
        e |= StepDownEnabled;
    return e;
}

void TCSpinEdit::Change()
{
    update(); // the arrows' enabled look follows the value
    emit OnChange();
}

TMSpinEdit::TMSpinEdit(QWidget* parent) : TCSpinEdit(parent)
{
    lineEdit()->installEventFilter(this);
}

bool TMSpinEdit::SpinValid(char c) const
{
    if (!EditorEnabled())
        return false;
    if (c >= '0' && c <= '9')
        return true;
    // A minus is allowed only at the text's start, where savedCaretX_ (taken before the key) is 1,
    // and only when MinValue allows negatives.
    return c == '-' && savedCaretX_ <= 1 && MinValue() < 0;
}

void TMSpinEdit::Change()
{
    const QString t = lineEdit()->text();
    if (EditorEnabled() && (t.isEmpty() || t == "-")) {
        // savedText_ is cleared before setText, because setText re-enters Change through
        // textChanged; a nested empty text then restores an empty string and stops.
        const QString back = savedText_;
        savedText_.clear();
        lineEdit()->setText(back);
    } else if (MinValue() != 0 || MaxValue() != 0) {
        int v = Value();
        if (v > MaxValue())
            v = MaxValue();
        if (v < MinValue())
            v = MinValue();
        if (v != Value())
            lineEdit()->setText(QString::number(v));
    }
    TCSpinEdit::Change();
}

void TMSpinEdit::HideCaret()
{
    lineEdit()->deselect();
}

void TMSpinEdit::keyPressEvent(QKeyEvent* e)
{
    if (!EditorEnabled()) {
        // Not even the arrow keys spin: only the buttons change the value.
        HideCaret();
        e->accept();
        return;
    }
    // Saved before the key takes effect, for Change's restore and for SpinValid's caret test.
    savedText_ = lineEdit()->text();
    savedCaretX_ = CaretX(lineEdit());
    // No pasting by any key: a pasted text would pass no filter.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Insert && mods == Qt::ShiftModifier) ||
        e->matches(QKeySequence::Paste)) {
        e->accept();
        return;
    }
    const QString t = e->text();
    if (t.size() == 1) {
        const char16_t code = t[0].unicode();
        if (code >= 32 && code != 127) {
            // Characters above ASCII map to 0xFF, which SpinValid refuses; control characters and
            // DEL skip the filter so editing keys still work.
            const char c = code < 128 ? static_cast<char>(code) : static_cast<char>(0xFF);
            if (!SpinValid(c)) {
                e->accept();
                return;
            }
        }
    }
    TCSpinEdit::keyPressEvent(e);
}

void TMSpinEdit::focusInEvent(QFocusEvent* e)
{
    TCSpinEdit::focusInEvent(e);
    // Text is selected only when focus does not come from a left click, so a click keeps its own
    // caret placement.
    if (!EditorEnabled())
        HideCaret();
    else if (!(QApplication::mouseButtons() & Qt::LeftButton))
        lineEdit()->selectAll();
}

void TMSpinEdit::contextMenuEvent(QContextMenuEvent* e)
{
    // This is the standard menu with Paste disabled; unique_ptr deletes it when exec returns.
    std::unique_ptr<QMenu> menu(lineEdit()->createStandardContextMenu());
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste"))
            a->setEnabled(false);
    menu->exec(e->globalPos());
}

bool TMSpinEdit::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lineEdit()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // With the editor disabled, clicks and drags neither place a caret nor select.
            if (!EditorEnabled()) {
                HideCaret();
                return true;
            }
            // The middle button would paste the desktop's selection.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton)
                return true;
            break;
        case QEvent::MouseMove:
            if (!EditorEnabled()) {
                HideCaret();
                return true;
            }
            break;
        case QEvent::Drop:
        // Drops and drag entries are consumed, so no text arrives unfiltered.
        case QEvent::DragEnter:
            return true;
        default:
            break;
        }
    }
    return TCSpinEdit::eventFilter(watched, e);
}
