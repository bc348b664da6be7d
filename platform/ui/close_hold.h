// Refuses the closes that reach a window while its own close is still under way (the manager's
// shutdown, or its watch, after the user's close button): Qt takes such a close as done and ends
// the program under the box that tells the user what was not saved or asks what to do.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace qvui
{

class HoldOtherCloses : public QObject
{
  public:
    explicit HoldOtherCloses(QWidget* window) : window_(window->windowHandle())
    {
        if (window_)
            window_->installEventFilter(this);
    }
    ~HoldOtherCloses() override
    {
        if (window_)
            window_->removeEventFilter(this);
    }
    HoldOtherCloses(const HoldOtherCloses&) = delete;
    HoldOtherCloses& operator=(const HoldOtherCloses&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Close)
            return QObject::eventFilter(watched, e);
        e->ignore();
        return true;
    }

  private:
    QPointer<QWindow> window_;
};

} // namespace qvui
