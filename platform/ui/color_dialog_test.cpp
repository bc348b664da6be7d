// The colour request's Qt side: QColorDialog opens at the initial colour with the custom
// colours, and 0x00BBGGRR maps to QColor and back.
#include "platform/ui/color_dialog.h"

#include "platform/os/messages.h"
#include "platform/ui/ui_test_app.h"
#include "platform/ui/vcl_types.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{

// Without the message log, so that the hook shows the dialog; act runs inside its loop.
std::optional<std::uint32_t> AskWithDialog(const qvos::ColorRequest& r,
                                           const std::function<void(QColorDialog*)>& act)
{
    qvuitest::App();
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    ::unsetenv("QUORVEL_MESSAGE_LOG");
    // The zero-delay timer fires once the dialog's modal loop is running, so the active modal
    // widget is the dialog that AskColor opened.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
    const auto chosen = qvos::AskColor(r);
    ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
    return chosen;
}

TEST(ColorDialog, ColoursMapBetweenBGRAndQColor)
{
    struct Case {
        TColor bgr;
        QColor qt;
    };
    // The low byte is red: 0x123456 is red 0x56, green 0x34, blue 0x12, and each case is checked
    // both ways.
    const Case cases[] = {{0x0000FF, QColor(255, 0, 0)},
                          {0x00FF00, QColor(0, 255, 0)},
                          {0xFF0000, QColor(0, 0, 255)},
                          {0x123456, QColor(0x56, 0x34, 0x12)}};
    for (const Case& c : cases) {
        EXPECT_EQ(ToQColor(c.bgr), c.qt) << c.bgr;
        EXPECT_EQ(FromQColor(c.qt), c.bgr) << c.bgr;
    }
}

TEST(ColorDialog, OpensAtTheInitialColourWithTheCustomColours)
{
    QColor current;
    QColor custom0, custom1, custom2;
    QString title;
    const auto chosen =
        AskWithDialog({0x0000FF, {0x123456, 0xFF0000}, "Wave color"}, [&](QColorDialog* d) {
            current = d->currentColor();
            custom0 = QColorDialog::customColor(0);
            custom1 = QColorDialog::customColor(1);
            custom2 = QColorDialog::customColor(2);
            title = d->windowTitle();
            // QColor(0, 128, 255) has green 0x80 and blue 0xFF, so the accepted colour comes back
            // as 0xFF8000.
            d->setCurrentColor(QColor(0, 128, 255));
            d->accept();
        });
    EXPECT_EQ(current, QColor(255, 0, 0));
    EXPECT_EQ(FromQColor(custom0), 0x123456);
    EXPECT_EQ(custom1, QColor(0, 0, 255));
    EXPECT_EQ(custom2, QColor(255, 255, 255));
    EXPECT_EQ(title, "Wave color");
    EXPECT_EQ(chosen, 0xFF8000u);
}

TEST(ColorDialog, CancelGivesNothing)
{
    // Rejecting the dialog ends its loop without Accepted, so the request gives no value.
    const auto chosen = AskWithDialog({0x00FF00, {}, ""}, [](QColorDialog* d) { d->reject(); });
    EXPECT_FALSE(chosen.has_value());
}

} // namespace
