// The conversion-coefficient dialog: OK only for a value above 0.001, Enter only when OK is
// enabled, and the value given back only on OK.
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "workers/forwardsolver/conv_coef_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

TEST(TConvCoefDlg, OkOnlyAboveTheSmallestCoefficient)
{
    qvcomptest::App();
    TConvCoefDlg dialog(nullptr, 2, 0.6f);
    EXPECT_EQ(dialog.windowTitle(), "Conversion Coefficient  (CC)");
    EXPECT_EQ(dialog.p_labID->text(), "2");
    EXPECT_EQ(dialog.p_edCC->Text(), "0.600");
    EXPECT_EQ(dialog.p_labForm->text(), QString::fromUtf8("CC \u00B7 V ( X, Z )"));
    EXPECT_EQ(dialog.p_edCC->maxLength(), 6);
    EXPECT_EQ(dialog.p_edCC->EditKind, ekUFloat);
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"", false},       {"0", false},    {"0.001", false}, {"0.0011", true},
                 {"0.002", true},   {".5", true},    {"1.25", true},   {".", false},
                 {"0.0009", false}, {"12.345", true}};
    for (const auto& c : cases) {
        // Each SetText must update OK through the text-changed connection, so the button is read
        // right after it.
        dialog.p_edCC->SetText(c.text);
        EXPECT_EQ(dialog.p_bnOk->isEnabled(), c.ok) << c.text;
    }
}

TEST(TConvCoefDlg, EnterPressesOkOnlyWhenItIsEnabled)
{
    qvcomptest::App();
    // A fresh dialog on each pass, so the result of one pass cannot leak into the next.
    for (const bool enabled : {false, true}) {
        TConvCoefDlg dialog(nullptr, 1, 0.234f);
        dialog.show();
        dialog.p_edCC->SetText(enabled ? "0.75" : "0.001");
        // With OK disabled ("0.001") the key is swallowed. result() then keeps its starting
        // Rejected value and the dialog stays shown.
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), enabled ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.isVisible(), !enabled);
        if (enabled) {
            EXPECT_FLOAT_EQ(dialog.Value(), 0.75f);
        }
        dialog.hide();
    }
    // A modifier with Enter does nothing.
    TConvCoefDlg dialog(nullptr, 1, 0.5f);
    dialog.show();
    // Shift is not masked, so the base handler gets the key and the dialog stays open.
    QTest::keyClick(&dialog, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(TConvCoefDlg, ChangeConvCoefGivesTheValueOnlyOnOk)
{
    qvcomptest::App();
    for (const bool ok : {true, false}) {
        float cc = 0.5f;
        // A zero timer fires only once exec's modal loop is running. The dialog is then the active
        // modal widget and can be edited and closed from inside the loop.
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<TConvCoefDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            d->p_edCC->SetText("0.8");
            (ok ? d->p_bnOk : d->p_bnCancel)->click();
        });
        EXPECT_EQ(ChangeConvCoef(nullptr, 3, cc), ok);
        // On Cancel the 0.8 typed into the edit never reaches cc.
        EXPECT_FLOAT_EQ(cc, ok ? 0.8f : 0.5f);
    }
}

} // namespace
