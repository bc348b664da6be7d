// A close that reaches a window while its own close still tells or asks the user: the window
// stays until that close has ended, and it ends once.
#include "platform/ui/close_hold.h"
#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace
{

// Its close asks for the close again, as the manager's shutdown does while a box of the close
// is up, and notes whether the window was still there for the box afterwards.
class ClosedAgain : public QWidget
{
  public:
    bool hold = true;
    int closes = 0;
    bool upAfterSecondClose = false;

  protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closes;
        {
            std::optional<qvui::HoldOtherCloses> held;
            if (hold)
                held.emplace(this);
            QCloseEvent again;
            QCoreApplication::sendEvent(windowHandle(), &again);
            upAfterSecondClose = isVisible() && windowHandle() && windowHandle()->handle();
        }
        e->accept();
    }
};

} // namespace

TEST(HoldOtherCloses, ASecondCloseWaitsForTheFirstToEnd)
{
    qvuitest::App();
    for (const bool hold : {true, false}) {
        SCOPED_TRACE(hold ? "held" : "not held");
        ClosedAgain w;
        w.hold = hold;
        w.show();
        ASSERT_TRUE(w.windowHandle());
        // The close the window system delivers for the close button.
        QCloseEvent button;
        QCoreApplication::sendEvent(w.windowHandle(), &button);
        // Without the hold Qt takes the second close as done while the first still runs.
        EXPECT_EQ(w.upAfterSecondClose, hold);
        EXPECT_EQ(w.closes, 1);
        EXPECT_FALSE(w.isVisible());
    }
}
