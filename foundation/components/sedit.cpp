/*
 * Provides a line edit that filters each typed character by its EditKind, tests pastes, drops and
 * middle-button pastes against the whole text they would produce, and converts its text to
 * numbers. keyPressEvent first calls KeyDown, which handles Escape, the paste keys and the
 * OnKeyDown hook, and then turns the character into one byte. The OnKeyPress hook may change or
 * drop that byte, and Accepts then hands it to the validator for the kind. The validators use
 * WhereTyped to see the text before and after the caret or selection. focusInEvent saves the text
 * when the field is really entered, which Escape restores. The GetAs methods throw EConvertError,
 * which NValid and NNZValid catch.
 */
#include "foundation/components/sedit.h"

#include "foundation/base/runtime_numbers.h"
#include "foundation/base/text_utils.h"
#include "foundation/components/component_support.h"
#include "platform/os/messages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

// These are the characters that file-name fields refuse.
const char* const kFileNameSet = "\\/:*?\"<>|;";

namespace
{

constexpr char kCtrlV = 22;

bool IsNumericKind(TEditKind k)
{
    return k >= ekUInt && k <= ekFloat;
}

bool InFileNameSet(char c)
{
    // The 0 check is needed because strchr finds the string's terminator when asked for 0.
    return c != 0 && std::strchr(kFileNameSet, c) != nullptr;
}

// A character outside ASCII is passed to the filters as one byte of 128 or above: the
// numeric filters refuse it and the file-name filter accepts it, as they did with 8-bit text.
char FilterByte(QChar q)
{
    // For example 'é' is passed on as 0xFF.
    return q.unicode() < 128 ? static_cast<char>(q.unicode()) : static_cast<char>(0xFF);
}

double FiniteDouble(const std::string& s)
{
    const double v = qvbase::StrToFloat(s);
    // "inf" and "nan" are no numbers a user can mean in a field.
    if (!std::isfinite(v))
        throw qvbase::EConvertError("'" + s + "' is not a valid floating point value");
    return v;
}

// A minus typed before the sign the field holds would leave two signs, never a number.
bool SecondSign(char c, const TSEdit::TypedAt& at)
{
    // For example, with the field holding "-5" and the caret at 0, typing '-' beeps and is
    // refused.
    if (c != '-' || at.after.empty() || at.after[0] != '-')
        return false;
    qvos::Beep();
    return true;
}

} // namespace

int CaretX(const QLineEdit* edit)
{
    return CaretX(edit, edit->cursorPosition());
}

int CaretX(const QLineEdit* edit, int position)
{
    const QString shown = edit->displayText().left(position);
    // The displayed text is measured, so a masked field is measured as it is shown; the result is
    // the caret's x in pixels, plus 1.
    return 1 + edit->fontMetrics().horizontalAdvance(shown);
}

TSEdit::TSEdit(QWidget* parent) : QLineEdit(parent) {}

int TSEdit::GetAsInteger() const
{
    return qvbase::StrToInt(Text());
}

std::int64_t TSEdit::GetAsInt64() const
{
    return qvcomp::StrToInt64(Text());
}

unsigned TSEdit::GetAsUInt() const
{
    const std::string s = Text();
    // The text is parsed as 64-bit, so "-1" and "4294967296" are refused and not wrapped.
    const std::int64_t v = qvcomp::StrToInt64(s);
    if (v < 0 || v > std::int64_t{std::numeric_limits<std::uint32_t>::max()})
        throw qvbase::EConvertError(s + " is not valid unsigned integer");
    return static_cast<unsigned>(v);
}

double TSEdit::GetAsDouble() const
{
    return FiniteDouble(Text());
}

float TSEdit::GetAsFloat() const
{
    const std::string s = Text();
    const double v = FiniteDouble(s);
    // A value that is finite as a double but too large for a float, such as "1e39", is refused.
    if (std::fabs(v) > FLT_MAX)
        throw qvbase::EConvertError("'" + s + "' is not a valid floating point value");
    return static_cast<float>(v);
}

bool TSEdit::NValid() const
{
    try {
        switch (EditKind) {
        case ekUInt:
            GetAsUInt();
            return true;
        case ekInt:
            GetAsInteger();
            return true;
        case ekUFloat:
        case ekFloat:
            GetAsDouble();
            return true;
        default:
            // ekCmn and ekFileName hold no number, so they are never valid here.
            return false;
        }
    } catch (const qvbase::EConvertError&) {
        return false;
    }
}

bool TSEdit::NNZValid() const
{
    if (!NValid())
        return false;
    switch (EditKind) {
    case ekUInt:
        return GetAsUInt() != 0;
    case ekInt:
        return GetAsInteger() != 0;
    // Only the float kinds reach this branch, because NValid has already returned false for the
    // others.
    default:
        return GetAsDouble() != 0.0;
    }
}

// One sign and the first separator are removed, and the rest must be all zeros or empty: "-0.00"
// becomes "000" and is true, while "0.0.0" keeps a separator and is false. The number is not
// checked for validity.
bool TSEdit::IsEditEmptyOrZero() const
{
    std::string s = qvbase::TrimControl(Text());
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        s.erase(0, 1);
    const auto sep = s.find(qvbase::DecimalSeparator());
    if (sep != std::string::npos)
        s.erase(sep, 1);
    return s.find_first_not_of('0') == std::string::npos;
}

bool TSEdit::FNValid(char c) const
{
    if (!InFileNameSet(c))
        return true;
    qvos::Beep();
    return false;
}

bool TSEdit::UIValid(char c) const
{
    return S_ValidUINT(c);
}

TSEdit::TypedAt TSEdit::WhereTyped() const
{
    const QString t = text();
    // A typed character replaces the selection. For example, "12345" with "34" selected gives
    // before "12", after "5" and at 2.
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    const int len = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
    return {t.left(from).toStdString(), t.mid(from + len).toStdString(), from};
}

bool TSEdit::IValid(char c) const
{
    const TypedAt at = WhereTyped();
    if (SecondSign(c, at))
        return false;
    qvcomp::CaretScope caret(this, at.at);
    return S_ValidInt(c, 1);
}

bool TSEdit::UFValid(char c) const
{
    // An empty field takes the separator as well: ".5" is a number, and a lone separator is
    // cleared when the field is left.
    const char sep = qvbase::DecimalSeparator();
    const TypedAt at = WhereTyped();
    const std::string rest = at.before + at.after;
    if (c == sep && rest.empty())
        return true;
    // This differs from FValid in passing true as the last argument and in not checking for a
    // second sign.
    return S_ValidFloat(c, rest, sep, true);
}

bool TSEdit::FValid(char c) const
{
    const char sep = qvbase::DecimalSeparator();
    const TypedAt at = WhereTyped();
    const std::string rest = at.before + at.after;
    if (c == sep && rest.empty())
        return true;
    if (SecondSign(c, at))
        return false;
    qvcomp::CaretScope caret(this, at.at);
    return S_ValidFloat(c, rest, sep, false);
}

bool TSEdit::Accepts(char& c)
{
    switch (EditKind) {
    case ekCmn:
        return true;
    case ekFileName:
        return FNValid(c);
    case ekUInt:
        return UIValid(c);
    case ekInt:
        return IValid(c);
    case ekUFloat:
        return UFValid(c);
    case ekFloat:
        return FValid(c);
    }
    return true;
}

bool TSEdit::WouldAccept(const QString& pasted) const
{
    if (EditKind == ekCmn)
        return true;
    const TypedAt at = WhereTyped();
    // The text is built as the paste would leave it, replacing any selection. For example, pasting
    // "-3" at the end of "12" in an ekUInt field gives "12-3", which fails to parse.
    const std::string would = at.before + pasted.toStdString() + at.after;
    try {
        switch (EditKind) {
        case ekFileName:
            for (char c : would)
                if (InFileNameSet(c))
                    return false;
            return true;
        case ekUInt:
            return qvcomp::StrToInt64(would) >= 0;
        case ekInt:
            qvbase::StrToInt(would);
            return true;
        case ekUFloat:
        case ekFloat:
            // Exponents are refused, even though the parse would take them.
            if (would.find_first_of("eE") != std::string::npos)
                return false;
            // ekUFloat refuses negative values, while ekFloat takes any finite one.
            return FiniteDouble(would) >= 0 || EditKind == ekFloat;
        case ekCmn:
            break;
        }
    } catch (const qvbase::EConvertError&) {
        return false;
    }
    return true;
}

bool TSEdit::CanPaste() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return false;
    return WouldAccept(data->text());
}

// Steps of the key before it becomes a character; true when the key is consumed.
bool TSEdit::KeyDown(QKeyEvent* e)
{
    // The keypad modifier is removed, so the modifier comparisons below hold whether or not the
    // key is on the keypad.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (Escape && e->key() == Qt::Key_Escape) {
        // Escape restores the text saved when the field was entered and consumes the key.
        setText(saved_);
        return true;
    }
    if (e->key() == Qt::Key_V && mods == Qt::ControlModifier) {
        if (CanPaste())
            paste();
        else
            qvos::Beep();
        return true;
    }
    if (e->key() == Qt::Key_Insert && mods == Qt::ShiftModifier) {
        if (CanPaste())
            paste();
        else
            qvos::Beep();
        return true;
    }
    // Any other paste key of the desktop is refused like the control character of Ctrl+V.
    if (e->matches(QKeySequence::Paste))
        return true;
    if (OnKeyDown) {
        int key = qvcomp::VirtualKeyOf(e->key());
        OnKeyDown(key, ShiftStateOf(mods, QGuiApplication::mouseButtons()));
        // A handler that sets the key to 0 consumes it.
        if (key == 0)
            return true;
    }
    return false;
}

void TSEdit::keyPressEvent(QKeyEvent* e)
{
    if (KeyDown(e)) {
        e->accept();
        return;
    }
    const QString t = e->text();
    // Keys without exactly one character, such as arrows and Home, go straight to QLineEdit.
    if (t.size() != 1) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    const char typed = FilterByte(t[0]);
    char c = typed;
    // Ctrl+V arrives as control character 22; pastes are already handled in KeyDown, so this one
    // is swallowed.
    if (c == kCtrlV) {
        e->accept();
        return;
    }
    if (OnKeyPress)
        OnKeyPress(c);
    // An OnKeyPress handler may set the character to 0, and then nothing is typed.
    if (c == 0 || !Accepts(c)) {
        e->accept();
        return;
    }
    // An unchanged character goes through QLineEdit so that it types as usual. A replacement is
    // inserted only when it is printable, so a control character put in by the handler is dropped.
    if (c == typed) {
        QLineEdit::keyPressEvent(e);
    } else {
        if (static_cast<unsigned char>(c) >= 32)
            insert(QString(QChar::fromLatin1(c)));
        e->accept();
    }
}

void TSEdit::focusInEvent(QFocusEvent* e)
{
    // Coming back from another window or a popup is no new entry into the field.
    if (!entered_)
        saved_ = text();
    entered_ = true;
    QLineEdit::focusInEvent(e);
}

void TSEdit::focusOutEvent(QFocusEvent* e)
{
    // Focus lost to another window or to a popup does not count as leaving, so entered_ and the
    // text stay as they are.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) {
        entered_ = false;
        if (IsNumericKind(EditKind)) {
            const QString t = text();
            // A lone "-" or separator is a start that was never finished, so it is cleared when
            // the field is left.
            if (t == "-" || t == QString(QChar::fromLatin1(qvbase::DecimalSeparator())))
                clear();
        }
    }
    QLineEdit::focusOutEvent(e);
}

void TSEdit::contextMenuEvent(QContextMenuEvent* e)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste") && a->isEnabled())
            a->setEnabled(CanPaste());
    menu->exec(e->globalPos());
}

void TSEdit::mousePressEvent(QMouseEvent* e)
{
    // The middle button pastes the desktop's selection; it passes the same test.
    if (e->button() == Qt::MiddleButton && EditKind != ekCmn) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        // A selection that would not pass beeps, and the press is swallowed, so neither the paste
        // nor the caret move takes place.
        if (data && data->hasText() && !WouldAccept(data->text())) {
            qvos::Beep();
            e->accept();
            return;
        }
    }
    QLineEdit::mousePressEvent(e);
}

void TSEdit::dropEvent(QDropEvent* e)
{
    // Drops without text are refused in every kind but ekCmn.
    if (EditKind != ekCmn && (!e->mimeData()->hasText() || !WouldAccept(e->mimeData()->text()))) {
        qvos::Beep();
        e->ignore();
        return;
    }
    QLineEdit::dropEvent(e);
}
