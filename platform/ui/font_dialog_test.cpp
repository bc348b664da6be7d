// The font request's Qt side: QFont and the choice map both ways, and the dialog opens at the
// initial font and answers the selected one or nothing.
#include "platform/ui/font_dialog.h"

#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QFontDialog>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{

// Without the message log, so that the hook shows the dialog; act runs inside its loop.
std::optional<qvos::FontChoice> AskWithDialog(const qvos::FontChoice& initial,
                                              const std::string& title,
                                              const std::function<void(QFontDialog*)>& act)
{
    qvuitest::App();
    const char* logEnv = std::getenv("QUORVEL_MESSAGE_LOG");
    const std::string log = logEnv ? logEnv : "";
    ::unsetenv("QUORVEL_MESSAGE_LOG");
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
    const auto chosen = qvos::AskFont(initial, title);
    if (logEnv)
        ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
    return chosen;
}

TEST(FontDialog, StyleBitsAndSizeMapBetweenChoiceAndQFont)
{
    qvuitest::App();
    for (int style = 0; style <= 15; ++style) {
        const qvos::FontChoice f{"DejaVu Sans", 11, style};
        const QFont q = qvui::ToQFont(f);
        EXPECT_EQ(q.bold(), (style & 1) != 0) << style;
        EXPECT_EQ(q.italic(), (style & 2) != 0) << style;
        EXPECT_EQ(q.underline(), (style & 4) != 0) << style;
        EXPECT_EQ(q.strikeOut(), (style & 8) != 0) << style;
        EXPECT_EQ(qvui::FromQFont(q), f) << style;
    }
}

TEST(FontDialog, SizesWithoutPointsStayWithinAChoice)
{
    qvuitest::App();
    // A pixel-sized font answers a point size a choice can carry and read back.
    QFont pixels("DejaVu Sans");
    pixels.setPixelSize(20);
    const qvos::FontChoice f = qvui::FromQFont(pixels);
    EXPECT_GE(f.size, 1);
    EXPECT_EQ(qvos::ParseFontChoice(qvos::FontChoiceText(f)), f);
}

TEST(FontDialog, OpensAtTheInitialFontAndAnswersTheSelectedOne)
{
    QFont current;
    QString title;
    const auto chosen = AskWithDialog({"DejaVu Sans", 14, 2}, "Font", [&](QFontDialog* d) {
        current = d->currentFont();
        title = d->windowTitle();
        QFont next = d->currentFont();
        next.setPointSize(18);
        d->setCurrentFont(next);
        d->accept();
    });
    EXPECT_EQ(current.pointSize(), 14);
    EXPECT_TRUE(current.italic());
    EXPECT_EQ(title, "Font");
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(chosen->name.empty());
    EXPECT_EQ(chosen->size, 18);
    EXPECT_EQ(chosen->style & 2, 2) << "the initial italic stays chosen";
}

TEST(FontDialog, CancelGivesNothing)
{
    const auto chosen =
        AskWithDialog({"DejaVu Sans", 10, 0}, "", [](QFontDialog* d) { d->reject(); });
    EXPECT_FALSE(chosen.has_value());
}

} // namespace
