// The measured size of a box is the size the shown box has.
#include "outside/messagebox/mesbox.h"

#include "platform/os/messages.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>

namespace
{

// Shows the box as MesBoxC does with the message log off; the size it had on the screen.
QSize ShownSize(int kind, const std::string& text)
{
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    unsetenv("QUORVEL_MESSAGE_LOG");
    QSize seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->buttons().isEmpty())
            return;
        seen = box->size();
        box->buttons().front()->click();
    });
    poll.start();
    MesBoxC(kind, 0, text, "");
    poll.stop();
    setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
    return seen;
}

const std::string kShort = "Cannot open.";
const std::string kLong =
    "This point is occupied by another receiver (counting with resolution accuracy). The table "
    "of receivers keeps one receiver per place; choose another place or another identifier and "
    "press OK again, or leave the dialog with Cancel to keep the receivers as they are.";
const std::string kRussian = "Точка занята другим приёмником (с точностью разрешения).";

} // namespace

TEST(MessageBoxSize, EqualsTheShownBoxWithTheLogOffAndOn)
{
    qvuitest::App();
    const struct {
        int kind;
        const std::string& text;
    } cases[] = {{0, kShort}, {0, kLong},  {1, kShort}, {2, kLong},   {3, kShort},
                 {4, kLong},  {5, kShort}, {5, kLong},  {0, kRussian}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.text);
        const QSize shown = ShownSize(c.kind, c.text);
        ASSERT_TRUE(shown.isValid());
        const MesBoxSize measured = GetMesBoxCSize(c.kind, c.text);
        EXPECT_EQ(measured.width, shown.width());
        EXPECT_EQ(measured.height, shown.height());

        // The log shows no box but the size is still the box's, and measuring logs nothing.
        ASSERT_TRUE(qvos::MessageLogActive());
        qvtest::ClearMessageLog();
        const MesBoxSize logged = GetMesBoxCSize(c.kind, c.text);
        EXPECT_EQ(logged.width, shown.width());
        EXPECT_EQ(logged.height, shown.height());
        EXPECT_TRUE(qvtest::MessageLogLines().empty());
    }
    // A long text makes a larger box than a short one.
    const MesBoxSize shortBox = GetMesBoxCSize(0, kShort);
    const MesBoxSize longBox = GetMesBoxCSize(0, kLong);
    EXPECT_GT(longBox.width * longBox.height, shortBox.width * shortBox.height);
}

TEST(MessageBoxSize, NothingWhereNoBoxWouldShow)
{
    qvuitest::App();
    for (const auto& [kind, text] : {std::pair<int, std::string>{0, ""}, {6, "x"}, {-1, "x"}}) {
        const MesBoxSize s = GetMesBoxCSize(kind, text);
        EXPECT_EQ(s.width, 0);
        EXPECT_EQ(s.height, 0);
    }
    // Without the window side: 0 x 0.
    qvos::SetMessageSizeHook({});
    const MesBoxSize none = GetMesBoxCSize(0, kShort);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    qvui::InstallHooks();
    EXPECT_GT(GetMesBoxCSize(0, kShort).width, 0);
}
