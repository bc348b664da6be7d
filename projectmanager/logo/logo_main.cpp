/*
 * Builds the start-up logo window and runs its one piece of work. The constructor lays out a
 * framed panel with a caption strip over a picture from Qv2Picture, centres the window, registers
 * the test dump, opens a message port and posts the start message to itself. Dispatch turns that
 * message into Start, which prepares the temporary folder once and then schedules the close. When
 * no port can be opened, Start is queued directly, so the work still runs.
 */
#include "projectmanager/logo/logo_main.h"

#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/ui/vcl_types.h"
#include "projectmanager/logo/temp_folder.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace
{

// The strip and picture together are 465 by 310 (19 + 291 rows). With the 4-pixel inner and
// 1-pixel frame margins they take 475 by 320 inside the fixed 477 by 322 window, and the closing
// stretch takes any spare height.
constexpr int kClientWidth = 477;
constexpr int kClientHeight = 322;
constexpr int kPictureWidth = 465;
constexpr int kPictureHeight = 310;
constexpr int kStripHeight = 19;
// Colours as TColor integers, turned into QColor by ToQColor for the panel background and the
// caption strip.
constexpr TColor kBaseColour = 13752286;
constexpr TColor kStripColour = 7372419;

} // namespace

QPixmap Qv2Picture(int width, int height)
{
    QPixmap picture(width, height);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(18, 38, 78));
    sky.setColorAt(1, QColor(40, 84, 140));
    p.fillRect(picture.rect(), sky);

    // A layered section with smooth boundaries under the title.
    const double top = height * 0.46;
    const QColor layers[] = {QColor(70, 150, 200), QColor(80, 170, 110), QColor(220, 175, 70),
                             QColor(200, 95, 60)};
    for (int i = 0; i < 4; ++i) {
        QPainterPath path;
        // Each layer is filled from its wavy edge down to the bottom, so later layers cover
        // earlier ones and leave bands. At height 291 the edges sit near rows 134, 172, 209 and
        // 247, give or take 9 pixels of sine.
        const double base = top + i * height * 0.13;
        path.moveTo(0, height);
        for (int x = 0; x <= width; x += 5)
            path.lineTo(x, base + 9 * std::sin(x / 55.0 + i * 1.7));
        path.lineTo(width, height);
        path.closeSubpath();
        p.fillPath(path, layers[i]);
    }
    // Rays from one source to receivers along the surface.
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.6));
    const QPointF source(width * 0.12, top);
    for (int k = 1; k <= 5; ++k) {
        // Receivers sit at 0.28, 0.44, 0.60, 0.76 and 0.92 of the width. The k-th control point
        // lies 26·k pixels below the surface, so farther receivers get deeper arcs.
        const QPointF receiver(width * (0.12 + 0.16 * k), top);
        QPainterPath ray(source);
        ray.quadTo(QPointF((source.x() + receiver.x()) / 2, top + 26 * k), receiver);
        p.drawPath(ray);
    }
    p.setBrush(QColor(230, 50, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(source, 5, 5);

    p.setPen(Qt::white);
    QFont title("Verdana");
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 40, width, 60), Qt::AlignCenter, "Quorvel-RZ");
    QFont sub("Verdana");
    sub.setPixelSize(14);
    p.setFont(sub);
    p.drawText(QRect(0, 96, width, 24), Qt::AlignCenter, "Seismic Travel-Time Tomography");
    return picture;
}

TQv2MainWin::TQv2MainWin(const QString& caption, std::chrono::milliseconds showTime,
                         QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), showTime_(showTime)
{
    // Dump reports this window title under the key caption; the caption argument goes on the strip
    // instead.
    setWindowTitle("Launcer");
    setFixedSize(kClientWidth, kClientHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    p_panFrame = new QWidget(this);
    p_panFrame->setObjectName("p_panFrame");
    p_panFrame->setStyleSheet("#p_panFrame { border: 1px solid grey; }");
    outer->addWidget(p_panFrame);
    auto* frame = new QVBoxLayout(p_panFrame);
    frame->setContentsMargins(1, 1, 1, 1);
    p_panBase = new QWidget(p_panFrame);
    p_panBase->setObjectName("p_panBase");
    p_panBase->setAutoFillBackground(true);
    QPalette base = p_panBase->palette();
    base.setColor(QPalette::Window, ToQColor(kBaseColour));
    p_panBase->setPalette(base);
    frame->addWidget(p_panBase);
    auto* inner = new QVBoxLayout(p_panBase);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->setSpacing(0);

    p_labCaption = new QLabel(caption, p_panBase);
    p_labCaption->setFixedHeight(kStripHeight);
    p_labCaption->setAlignment(Qt::AlignCenter);
    p_labCaption->setAutoFillBackground(true);
    QPalette strip = p_labCaption->palette();
    strip.setColor(QPalette::Window, ToQColor(kStripColour));
    strip.setColor(QPalette::WindowText, Qt::white);
    p_labCaption->setPalette(strip);
    QFont font("Verdana");
    font.setPixelSize(12);
    p_labCaption->setFont(font);
    inner->addWidget(p_labCaption);
    p_imgMain = new QLabel(p_panBase);
    // The picture fills the height left under the strip (310 − 19 = 291 rows) and is drawn at
    // exactly the label's size.
    p_imgMain->setFixedSize(kPictureWidth, kPictureHeight - kStripHeight);
    p_imgMain->setPixmap(Qv2Picture(kPictureWidth, kPictureHeight - kStripHeight));
    inner->addWidget(p_imgMain);
    inner->addStretch();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Truncates any earlier dump and answers 1 only when the write succeeded.
    testControl_.Action(taDump, [this](std::int64_t) -> std::int64_t {
        std::ofstream out(testControl_.File() + ".txt", std::ios::trunc);
        out << Dump();
        return out.good() ? 1 : 0;
    });
    try {
        port_ = new qvui::WindowPort(
            this, [this](const qvos::Message& m) { return Dispatch(m); }, 1);
        // Posted rather than called, so Start runs from the event loop after construction and
        // show() have finished.
        qvos::PostMessage(port_->handle(), kStartMessageSolvers, 0, 0, port_->handle());
    } catch (const std::runtime_error&) {
        // Without a message endpoint the logo still does its work; nobody needs to reach it.
        QMetaObject::invokeMethod(this, &TQv2MainWin::Start, Qt::QueuedConnection);
    }
}

std::int64_t TQv2MainWin::Dispatch(const qvos::Message& message)
{
    if (const auto answer = testControl_.Answer(message))
        return *answer;
    if (message.message == kStartMessageSolvers)
        Start();
    return 0;
}

void TQv2MainWin::Start()
{
    // Keeps a second start message from doing the work twice.
    if (started_)
        return;
    started_ = true;
    // Painted now, because the folder work below runs before control returns to the event loop.
    repaint();
    // The manager that started the logo and the logo itself do not use the folder.
    std::vector<pid_t> ignored{getpid()};
    // A zero handle means no manager was found, and then only the logo's own process is ignored.
    if (const qvos::WindowHandle manager = S2_RetrieveHovanHandle())
        ignored.push_back(qvos::HandleProcess(manager));
    Qv2PrepareTempFolder(S2_GetTempDir(), qvos::AppDataDir(), S2_GetDBSampleDir(),
                         Qv2OtherProgramRuns(ignored));
    // The timer starts only after the folder work returns, so showTime_ counts from its end; the
    // work's result is not used.
    QTimer::singleShot(showTime_, this, &QWidget::close);
}

std::string TQv2MainWin::Dump() const
{
    return fmt::format("displayName={}\ncaption={}\nwidth={}\nheight={}\nstrip={}\nstarted={}\n",
                       QApplication::applicationDisplayName().toStdString(),
                       windowTitle().toStdString(), width(), height(),
                       p_labCaption->text().toStdString(), started_ ? 1 : 0);
}
