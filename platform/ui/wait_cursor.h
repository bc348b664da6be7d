// The hourglass over the whole application while a piece of work runs on the window's thread.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace qvui
{

class WaitCursor
{
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace qvui
