// TQv2MainWin: the start-up logo. A borderless picture window over the manager for a few
// seconds, which meanwhile prepares the temporary folder.
#pragma once

#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/test_control.h"

#include <QWidget>

#include <chrono>
#include <string>

class QLabel;

// The application's title.
constexpr char kQv2Title[] = "qv2: QuorvelRZ";

// How long the logo stays once the temporary folder is prepared.
constexpr std::chrono::milliseconds kQv2ShowTime{4000};

class TQv2MainWin : public QWidget
{
    Q_OBJECT
  public:
    // `caption` is shown on the top strip. Posts itself the start of the work; the window
    // closes `showTime` after the work is done.
    explicit TQv2MainWin(const QString& caption, std::chrono::milliseconds showTime = kQv2ShowTime,
                         QWidget* parent = nullptr);

    QWidget* p_panFrame = nullptr;
    QWidget* p_panBase = nullptr;
    QLabel* p_imgMain = nullptr;
    QLabel* p_labCaption = nullptr;

  private:
    std::int64_t Dispatch(const qvos::Message& message);
    void Start();
    std::string Dump() const;

    qvui::WindowPort* port_ = nullptr;
    std::chrono::milliseconds showTime_;
    bool started_ = false;
    TCTestControl testControl_;
};

// The picture the logo shows, drawn at its size.
QPixmap Qv2Picture(int width, int height);
