/*
 * Connects the Qt widgets to the hooks of the base library and supplies the number and key
 * conversions the components share. A static object calls InitComponents when the library is
 * loaded. InitComponents gives the base library CaretOfFocus as its caret source, and RectOf,
 * PrimaryScreen and MoveWindow as its window-placement hooks. The caret source reads an edit and a
 * position kept in two globals, which CaretScope sets for its lifetime and restores afterwards.
 * With no edit set, the caret source falls back to the focused QLineEdit. StrToInt64 and
 * VirtualKeyOf keep no state.
 */
#include "foundation/components/component_support.h"

#include "foundation/base/programs.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/text_utils.h"
#include "foundation/components/sedit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include <limits>

namespace qvcomp
{

namespace
{

const QLineEdit* g_caretEdit = nullptr;
// -1 means the scoped edit's own caret is used; a value of 0 or more is a character position in
// its text, and the caret before that character is reported.
int g_caretPosition = -1;

[[noreturn]] void ThrowNotInteger(std::string_view s)
{
    throw qvbase::EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

int CaretOfFocus()
{
    const QLineEdit* edit = g_caretEdit;
    if (edit && g_caretPosition >= 0)
        return CaretX(edit, g_caretPosition);
    // A position set without an edit is ignored here. A focused widget that is not a QLineEdit, or
    // no application at all, gives caret 0.
    if (!edit && qApp)
        edit = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
    return edit ? CaretX(edit) : 0;
}

QWidget* WidgetOf(qvbase::WindowRef ref)
{
    // The reference is taken to be a QWidget pointer, so a null reference gives null and the hooks
    // below return nothing or false.
    return static_cast<QWidget*>(ref);
}

std::optional<qvbase::ScreenRect> RectOf(qvbase::WindowRef ref)
{
    QWidget* w = WidgetOf(ref);
    if (!w)
        return std::nullopt;
    w = w->window();
    QRect r = w->frameGeometry();
    // A window not shown yet has no frame; it will get the frame its owner window has.
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (!w->isVisible() && owner && owner->isVisible()) {
        const QRect of = owner->frameGeometry();
        const QRect og = owner->geometry();
        // Only the size changes, growing by the owner's frame margins. For example, an owner
        // framed at 402x332 around a 400x300 client adds 2x32 to the hidden window's size.
        r = QRect(r.topLeft(), r.size() + (of.size() - og.size()));
    }
    return qvbase::ScreenRect{r.left(), r.top(), r.width(), r.height()};
}

qvbase::ScreenRect PrimaryScreen()
{
    // Without a GUI application or a primary screen, the hooks get an all-zero rectangle.
    const QScreen* s = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    if (!s)
        return {0, 0, 0, 0};
    const QRect r = s->geometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

bool MoveWindow(qvbase::WindowRef ref, int x, int y)
{
    QWidget* w = WidgetOf(ref);
    if (!w)
        return false;
    // The top-level window is moved, even when the reference names a child widget.
    w->window()->move(x, y);
    return true;
}

struct LoadTimeInit {
    // Constructed during static initialisation of the library, so programs need not call
    // InitComponents themselves.
    LoadTimeInit() { InitComponents(); }
} g_loadTimeInit;

} // namespace

std::int64_t StrToInt64(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // An empty string, blanks only or a bare sign all throw. A blank after the digits throws in
    // the loop below, since only leading blanks are skipped.
    if (i == s.size())
        ThrowNotInteger(s);
    // Accumulated as a negative number, whose range holds the smallest 64-bit value too.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            ThrowNotInteger(s);
        const int d = s[i] - '0';
        // Stops value*10 - d from going past the 64-bit minimum; the division truncates toward
        // zero. For "-9223372036854775808", the last step has value -922337203685477580, which
        // equals (kMin + 8) / 10, so it passes and the result is exactly kMin.
        if (value < (kMin + d) / 10)
            ThrowNotInteger(s);
        value = value * 10 - d;
    }
    if (!negative) {
        // The magnitude 9223372036854775808 has no positive counterpart, so it is accepted only
        // with a minus sign.
        if (value == kMin)
            ThrowNotInteger(s);
        value = -value;
    }
    return value;
}

int VirtualKeyOf(int qtKey)
{
    struct Pair {
        int qt;
        int vk;
    };
    static constexpr Pair kKeys[] = {
        {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},      {Qt::Key_Return, 13},   {Qt::Key_Enter, 13},
        {Qt::Key_Shift, 16},    {Qt::Key_Control, 17}, {Qt::Key_Alt, 18},      {Qt::Key_Escape, 27},
        {Qt::Key_Space, 32},    {Qt::Key_PageUp, 33},  {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},
        {Qt::Key_Home, 36},     {Qt::Key_Left, 37},    {Qt::Key_Up, 38},       {Qt::Key_Right, 39},
        {Qt::Key_Down, 40},     {Qt::Key_Insert, 45},  {Qt::Key_Delete, 46},
    };
    // Return and Enter both map to 13, so the table is searched linearly rather than inverted.
    for (const Pair& p : kKeys)
        if (p.qt == qtKey)
            return p.vk;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    return qtKey; // digits and letters are their ASCII codes already
}

CaretScope::CaretScope(const QLineEdit* edit, int position)
    : previous_(g_caretEdit), previousPosition_(g_caretPosition)
{
    g_caretEdit = edit;
    g_caretPosition = position;
}

CaretScope::~CaretScope()
{
    g_caretEdit = previous_;
    g_caretPosition = previousPosition_;
}

void InitComponents()
{
    // Calling again only installs the same functions once more.
    qvbase::SetCaretXSource(CaretOfFocus);
    qvbase::SetWindowPlacementHooks({RectOf, PrimaryScreen, MoveWindow});
}

} // namespace qvcomp
