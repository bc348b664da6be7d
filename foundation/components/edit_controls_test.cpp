// The validated edit and the spin edit: key filters, pastes, leaving and Escape, value
// readers, clamping and the read-only editor.
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"

#include "foundation/base/runtime_numbers.h"
#include "foundation/base/text_utils.h"
#include "foundation/components/component_support.h"
#include "foundation/components/qt_test_app.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

using qvcomptest::App;
using qvcomptest::BeepCount;

namespace
{

class EditTest : public ::testing::Test
{
  protected:
    // The application must exist before any widget is made. Clearing the message log starts
    // BeepCount at zero for each test.
    void SetUp() override
    {
        App();
        qvtest::ClearMessageLog();
    }
};

// Sends the focus event directly, so the edit's entry handling runs without the widget having to
// be shown or to get real focus.
void Enter(QWidget* w)
{
    QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w)
{
    QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

TEST_F(EditTest, UnsignedFloatTakesDigitsAndOneSeparator)
{
    TSEdit e;
    e.EditKind = ekUFloat;
    QTest::keyClicks(&e, "12.5");
    EXPECT_EQ(e.Text(), "12.5");
    EXPECT_EQ(BeepCount(), 0);
    // Each refused key adds exactly one beep and leaves the text as it was: here a second
    // separator, then a sign and then a letter.
    QTest::keyClicks(&e, ".");
    EXPECT_EQ(e.Text(), "12.5");
    EXPECT_EQ(BeepCount(), 1);
    QTest::keyClicks(&e, "-");
    EXPECT_EQ(e.Text(), "12.5");
    EXPECT_EQ(BeepCount(), 2);
    QTest::keyClicks(&e, "x");
    EXPECT_EQ(BeepCount(), 3);
    EXPECT_DOUBLE_EQ(e.GetAsDouble(), 12.5);
}

TEST_F(EditTest, SignedFloatTakesMinusOnlyAtTheLeftEdge)
{
    TSEdit e;
    e.EditKind = ekFloat;
    QTest::keyClicks(&e, "-3");
    EXPECT_EQ(e.Text(), "-3");
    EXPECT_EQ(BeepCount(), 0);
    QTest::keyClicks(&e, "-");
    EXPECT_EQ(e.Text(), "-3");
    EXPECT_EQ(BeepCount(), 1);

    // The minus is judged by where it lands: at caret 0 it goes in front of the digit.
    e.SetText("7");
    e.setCursorPosition(0);
    QTest::keyClicks(&e, "-");
    EXPECT_EQ(e.Text(), "-7");
}

TEST_F(EditTest, IntegerMinusReplacesAWholeSelection)
{
    TSEdit e;
    e.EditKind = ekInt;
    e.SetText("42");
    e.selectAll();
    // The whole selection starts at the left edge, so the minus that replaces it counts as a
    // leading sign.
    QTest::keyClicks(&e, "-");
    EXPECT_EQ(e.Text(), "-");
    EXPECT_EQ(BeepCount(), 0);
    // Backspace over a selection removes only the selection.
    e.SetText("123");
    // Selects the single character at index 1, the 2.
    e.setSelection(1, 1);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.Text(), "13");
}

TEST_F(EditTest, TypingOverASelectionIsJudgedOnTheTextItLeaves)
{
    // The keys replace the selection (start, length; a negative length leaves the caret at its
    // start); a refused key keeps the text and the selection.
    struct Case {
        TEditKind kind;
        const char* text;
        int start, length;
        const char* keys;
        const char* after;
        int beeps;
    };
    // Each case is judged on the text left after the selection is replaced. For "12.5" with "12"
    // selected, a minus makes "-.5", which has one sign at the left edge and one separator.
    const Case cases[] = {
        {ekFloat, "0.5", 0, 3, "-0.2", "-0.2", 0},  // a new signed value over the old one
        {ekFloat, "0.5", 3, -3, "-0.2", "-0.2", 0}, // selected from the right
        {ekFloat, "12.5", 0, 2, "-", "-.5", 0},     // the selection starts at the left edge
        {ekFloat, "-3", 1, 1, "-", "-3", 1},        // a minus after the sign
        {ekFloat, "-0.1", 0, 0, "-", "-0.1", 1},    // and before it: two signs
        {ekFloat, "-0.1", 0, 1, "-", "-0.1", 0},    // the sign replaced by itself
        {ekFloat, "3.25", 1, 3, ".5", "3.5", 0},    // the separator replaced
        {ekFloat, "1.5", 0, 1, ".", "1.5", 1},      // the separator stays: a second one
        {ekFloat, "7", 0, 1, "x", "7", 1},          //
        {ekUFloat, "0.75", 0, 4, ".5", ".5", 0},    //
        {ekUFloat, "1.5", 1, 2, ".25", "1.25", 0},  // the separator replaced
        {ekUFloat, "0.75", 0, 4, "-", "0.75", 1},   // no sign in an unsigned field
        {ekInt, "42", 0, 2, "-7", "-7", 0},         //
        {ekInt, "42", 0, 2, "x", "42", 1},          // a refused key deletes nothing
        {ekInt, "42", 1, 1, "-", "42", 1},          //
        {ekInt, "-42", 0, 0, "-", "-42", 1},        //
        {ekUInt, "42", 0, 2, "-", "42", 1},         //
    };
    for (const Case& c : cases) {
        qvtest::ClearMessageLog();
        TSEdit e;
        e.EditKind = c.kind;
        e.SetText(c.text);
        // A negative length selects leftward from start, so start 3 with length -3 covers all of
        // "0.5".
        e.setSelection(c.start, c.length);
        const QString selected = e.selectedText();
        QTest::keyClicks(&e, c.keys);
        const std::string what =
            std::string(c.text) + " [" + selected.toStdString() + "] " + c.keys;
        EXPECT_EQ(e.Text(), c.after) << what;
        EXPECT_EQ(BeepCount(), c.beeps) << what;
        // A refused key must also keep the selection, so the same keys can be retyped over it.
        if (c.beeps > 0 && e.Text() == c.text) {
            EXPECT_EQ(e.selectedText(), selected) << what;
        }
    }
}

TEST_F(EditTest, UnsignedIntegerAndFileNameFilters)
{
    TSEdit u;
    u.EditKind = ekUInt;
    // The minus and the letter are refused, each with a beep; the digits pass.
    QTest::keyClicks(&u, "4-2a");
    EXPECT_EQ(u.Text(), "42");
    EXPECT_EQ(BeepCount(), 2);

    qvtest::ClearMessageLog();
    TSEdit f;
    f.EditKind = ekFileName;
    // The semicolon, bar and colon are refused, three beeps; letters and the dot pass.
    QTest::keyClicks(&f, "a;b|c:d.txt");
    EXPECT_EQ(f.Text(), "abcd.txt");
    EXPECT_EQ(BeepCount(), 3);
}

TEST_F(EditTest, LeavingANumericFieldClearsALoneSignOrSeparator)
{
    struct Case {
        TEditKind kind;
        const char* text;
        const char* after;
    };
    // Only a lone sign or a lone separator in a numeric field is cleared on leaving. A sign
    // followed by a separator stays, and the general and file-name kinds keep such text.
    const Case cases[] = {
        {ekFloat, "-", ""},    {ekUFloat, ".", ""}, {ekInt, "-", ""},
        {ekFloat, "-.", "-."}, {ekCmn, "-", "-"},   {ekFileName, ".", "."},
    };
    for (const Case& c : cases) {
        TSEdit e;
        e.EditKind = c.kind;
        // The edit is entered before its text is set, so leaving has an entry to compare with.
        Enter(&e);
        e.SetText(c.text);
        Leave(&e);
        EXPECT_EQ(e.Text(), c.after) << c.text << " kind " << c.kind;
    }
}

TEST_F(EditTest, EscapeRestoresTheTextOfEntry)
{
    TSEdit e;
    e.EditKind = ekUInt;
    e.SetText("7");
    Enter(&e);
    // The caret goes to the end without selecting, so the typed digits append.
    e.end(false);
    QTest::keyClicks(&e, "89");
    EXPECT_EQ(e.Text(), "789");
    // Escape brings back the text the edit had when it was entered, here "7".
    QTest::keyClick(&e, Qt::Key_Escape);
    EXPECT_EQ(e.Text(), "7");

    TSEdit off;
    // With Escape switched off, the key leaves the typed text in place.
    off.Escape = false;
    off.SetText("1");
    Enter(&off);
    off.end(false);
    QTest::keyClicks(&off, "2");
    QTest::keyClick(&off, Qt::Key_Escape);
    EXPECT_EQ(off.Text(), "12");
}

TEST_F(EditTest, PastesPassTheFieldsRules)
{
    struct Case {
        TEditKind kind;
        const char* before;
        const char* clip;
        const char* after;
        bool beeps;
    };
    // A paste is judged as a whole: either all of the clipboard text goes in, or nothing does and
    // there is one beep. Exponents, "inf", signs in unsigned fields and a slash in a file name are
    // refused.
    const Case cases[] = {
        {ekUFloat, "", "1e5", "", true},
        {ekUFloat, "", "2.5", "2.5", false},
        {ekUFloat, "", "-2.5", "", true},
        {ekFloat, "", "-2.5", "-2.5", false},
        {ekFloat, "", "inf", "", true},
        {ekUInt, "", "-3", "", true},
        {ekUInt, "1", "23", "123", false},
        {ekInt, "", "-3", "-3", false},
        {ekInt, "", "3.5", "", true},
        {ekFileName, "", "a/b", "", true},
        {ekCmn, "x", "any: text;", "xany: text;", false},
    };
    for (const Case& c : cases) {
        qvtest::ClearMessageLog();
        // The clipboard is set for each case, so every paste reads this case's text.
        QGuiApplication::clipboard()->setText(c.clip);
        TSEdit e;
        e.EditKind = c.kind;
        e.SetText(c.before);
        QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e.Text(), c.after) << c.clip;
        EXPECT_EQ(BeepCount(), c.beeps ? 1 : 0) << c.clip;

        // Shift+Insert follows the same rule.
        qvtest::ClearMessageLog();
        // The text is reset so the second shortcut starts from the same state as the first.
        e.SetText(c.before);
        QTest::keyClick(&e, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(e.Text(), c.after) << c.clip;
        EXPECT_EQ(BeepCount(), c.beeps ? 1 : 0) << c.clip;
    }

    // A paste lands between the text left and right of it, a selection replaced.
    struct Within {
        const char* text;
        int start, length;
        const char* clip;
        const char* after;
        bool beeps;
    };
    // A paste is judged with the text on both sides of it. Pasting "2." in front of "1.5" would
    // give "2.1.5", with two separators. Pasting "25" over the "1" of "-1.5" gives "-25.5".
    const Within within[] = {
        {"1.5", 0, 0, "2.", "1.5", true},     // a second separator right of it
        {"-1.5", 1, 1, "25", "-25.5", false}, //
        {"-1.5", 0, 0, "-", "-1.5", true},    // a second sign
    };
    for (const Within& c : within) {
        qvtest::ClearMessageLog();
        QGuiApplication::clipboard()->setText(c.clip);
        TSEdit e;
        e.EditKind = ekFloat;
        e.SetText(c.text);
        e.setSelection(c.start, c.length);
        QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e.Text(), c.after) << c.text << " " << c.clip;
        EXPECT_EQ(BeepCount(), c.beeps ? 1 : 0) << c.text << " " << c.clip;
    }
}

TEST_F(EditTest, ValueReaders)
{
    TSEdit e;
    // The largest unsigned 32-bit value fits both readers; one more overflows GetAsUInt below.
    e.SetText("4294967295");
    EXPECT_EQ(e.GetAsUInt(), 4294967295u);
    EXPECT_EQ(e.GetAsInt64(), 4294967295LL);
    e.SetText("-1");
    try {
        e.GetAsUInt();
        ADD_FAILURE() << "no error";
    } catch (const qvbase::EConvertError& x) {
        // The message text is checked word for word.
        EXPECT_STREQ(x.what(), "-1 is not valid unsigned integer");
    }
    e.SetText("4294967296");
    EXPECT_THROW(e.GetAsUInt(), qvbase::EConvertError);
    // GetAsInt64 reaches the smallest 64-bit value, but not its positive magnitude.
    e.SetText("-9223372036854775808");
    EXPECT_EQ(e.GetAsInt64(), INT64_MIN);
    e.SetText("9223372036854775808");
    EXPECT_THROW(e.GetAsInt64(), qvbase::EConvertError);
    e.SetText("12x");
    EXPECT_THROW(e.GetAsInteger(), qvbase::EConvertError);
    EXPECT_THROW(e.GetAsFloat(), qvbase::EConvertError);
    // 1e300 fits a double but not a float, so only GetAsFloat throws.
    e.SetText("1e300");
    EXPECT_DOUBLE_EQ(e.GetAsDouble(), 1e300);
    EXPECT_THROW(e.GetAsFloat(), qvbase::EConvertError);
    e.SetText("-2.25");
    EXPECT_FLOAT_EQ(e.GetAsFloat(), -2.25f);
}

TEST_F(EditTest, ValidityAndEmptiness)
{
    struct Case {
        TEditKind kind;
        const char* text;
        bool valid;
        bool nonZero;
        bool emptyOrZero;
    };
    // NValid holds only for numeric kinds with a well-formed value, so "12" in a general field is
    // not valid. Empty text and a lone minus count as empty-or-zero without being valid, and "nan"
    // is neither.
    const Case cases[] = {
        {ekUInt, "0", true, false, true},      {ekUInt, "-5", false, false, false},
        {ekInt, "-5", true, true, false},      {ekUFloat, "0.000", true, false, true},
        {ekFloat, "-0.5", true, true, false},  {ekFloat, "", false, false, true},
        {ekFloat, "-", false, false, true},    {ekCmn, "12", false, false, false},
        {ekFloat, "nan", false, false, false},
    };
    for (const Case& c : cases) {
        TSEdit e;
        e.EditKind = c.kind;
        e.SetText(c.text);
        EXPECT_EQ(e.NValid(), c.valid) << c.text;
        EXPECT_EQ(e.NNZValid(), c.nonZero) << c.text;
        EXPECT_EQ(e.IsEditEmptyOrZero(), c.emptyOrZero) << c.text;
    }
    TSEdit blank;
    // A blank is not trimmed, so a single space is not empty.
    blank.SetText(" ");
    EXPECT_FALSE(blank.IsEditEmpty());
    blank.SetText("");
    EXPECT_TRUE(blank.IsEditEmpty());
}

TEST_F(EditTest, FormKeyHandlersRunBeforeTheFilter)
{
    TSEdit e;
    e.EditKind = ekUFloat;
    // The form's handler sees each key first and may change it. Setting it to 0 drops the key
    // without the filter seeing it, so there is no beep.
    e.OnKeyPress = [](char& c) {
        if (c == ',')
            c = '.';
        if (c == 'q')
            c = 0;
    };
    // The comma becomes a separator the unsigned float filter takes, and the q vanishes silently.
    QTest::keyClicks(&e, "1,5q");
    EXPECT_EQ(e.Text(), "1.5");
    EXPECT_EQ(BeepCount(), 0);
}

TEST_F(EditTest, SpinEditClampsTypedValuesWhenLimitsAreSet)
{
    TMSpinEdit s;
    s.SetMinValue(1);
    s.SetMaxValue(10);
    s.SetValue(3);
    s.Editor()->selectAll();
    // Typing "25" over the selected text exceeds the maximum, so the value is clamped to 10.
    QTest::keyClicks(&s, "25");
    EXPECT_EQ(s.Text(), "10");
    EXPECT_EQ(s.Value(), 10);

    // With no limits set, the same typing keeps 25.
    TMSpinEdit free;
    free.Editor()->selectAll();
    QTest::keyClicks(&free, "25");
    EXPECT_EQ(free.Value(), 25);
}

TEST_F(EditTest, SpinEditBringsBackTheTextWhenEmptied)
{
    TMSpinEdit s;
    s.SetValue(5);
    s.Editor()->selectAll();
    // Deleting all of the text does not leave the spin edit empty: its previous value comes back.
    QTest::keyClick(&s, Qt::Key_Delete);
    EXPECT_EQ(s.Text(), "5");
    // Letters and a minus without negative limits are refused; arrows step.
    s.Editor()->end(false);
    QTest::keyClicks(&s, "a-");
    EXPECT_EQ(s.Text(), "5");
    // Up steps the value by one from 5.
    QTest::keyClick(&s, Qt::Key_Up);
    EXPECT_EQ(s.Value(), 6);

    TMSpinEdit neg;
    neg.SetMinValue(-10);
    neg.SetMaxValue(10);
    neg.SetValue(4);
    // Once the minimum is negative, a minus at the left edge is taken and negates the value.
    neg.Editor()->setCursorPosition(0);
    QTest::keyClicks(&neg, "-");
    EXPECT_EQ(neg.Value(), -4);
}

TEST_F(EditTest, SpinEditWithDisabledEditorTakesNoKeys)
{
    TMSpinEdit s;
    s.SetMinValue(5);
    s.SetMaxValue(95);
    s.SetIncrement(2);
    // With the editor disabled, every key and the paste below are ignored and the text stays "50".
    s.SetEditorEnabled(false);
    s.SetValue(50);
    for (Qt::Key k :
         {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_7, Qt::Key_Backspace, Qt::Key_Delete})
        QTest::keyClick(&s, k);
    QGuiApplication::clipboard()->setText("3");
    QTest::keyClick(&s, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(s.Text(), "50");
    // The buttons still step, within the limits.
    s.stepUp();
    EXPECT_EQ(s.Value(), 52);
    s.SetValue(94);
    s.stepUp();
    EXPECT_EQ(s.Value(), 95);
    s.SetValue(200);
    EXPECT_EQ(s.Value(), 95);
}

} // namespace

namespace
{

TEST_F(EditTest, BaseKeyFiltersTakeTheCaretOfTheEditAtHand)
{
    QLineEdit plain;
    plain.setText("123");
    // The scope makes the base library's filters read this plain edit's caret rather than the
    // focused widget's.
    qvcomp::CaretScope caret(&plain);
    plain.setCursorPosition(3);
    // With the caret after "123", a minus is refused and beeps; at the left edge it is allowed.
    EXPECT_FALSE(S_ValidInt('-', 1));
    EXPECT_EQ(BeepCount(), 1);
    plain.setCursorPosition(0);
    EXPECT_TRUE(S_ValidInt('-', 1));
    // CaretX counts from one, so cursor position 0 reads as 1.
    EXPECT_EQ(CaretX(&plain), 1);
}

} // namespace
