/*
 * Prints a picture stretched over a rectangle given in centimetres, either into a PDF file or on a
 * system printer, and keeps the chosen target in one mutex-guarded set-up for the whole process.
 * SetUpPrinter asks through qvos::AskPath and records a PDF or printer target, and
 * AskPrinterWithDialog answers that request with Qt's dialog and stores the paper chosen there.
 * PrintImage checks the picture and placement, then falls back to the default printer or asks for
 * a set-up, and hands a copy of the set-up to PrintToPdf or PrintToPrinter. Both pick an
 * orientation with FittingOrientation and draw through Paint.
 */
#include "platform/ui/bitmap_printer.h"

#include "platform/os/messages.h"
#include "platform/ui/detail/file_replace.h"
#include "platform/ui/detail/printer_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace qvui
{

namespace
{

// CurrentSetup copies it whole out of the lock, so each print works on a snapshot. When kind is
// None, target is not read.
struct Setup {
    enum class Kind { None, Pdf, Printer };
    Kind kind = Kind::None;
    std::string target;             // the PDF file or the printer's name
    std::optional<QPageSize> paper; // as chosen in the printer dialog
};

// Only reads and writes of g_setup take this lock; the dialogs and the printing run without it.
std::mutex g_mutex;
Setup g_setup;

Setup CurrentSetup()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_setup;
}

// One printer object for the process, so the dialog opens with the last choices. Never
// destroyed: it must not outlive the application in a static destructor.
QPrinter& LayerPrinter()
{
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

// A null error pointer is allowed, and the outcome is Failed either way.
PrintOutcome Failed(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return PrintOutcome::Failed;
}

std::string Cm(double v)
{
    return fmt::format("{:.2f}", v);
}

// The orientation in which the picture and its margins fit on the paper, if any.
std::optional<QPageLayout::Orientation> FittingOrientation(const QPageSize& paper,
                                                           const PrintPlacement& p)
{
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    // Only the left and top margins count. Example: 25 x 15 cm with 1 cm margins needs 260 x 160
    // mm. On A4 (210 x 297) portrait fails, and landscape fits because 260 <= 297.01 and 160 <=
    // 210.01.
    const double needW = (p.leftCm + p.widthCm) * 10.0;
    const double needH = (p.topCm + p.heightCm) * 10.0;
    constexpr double kSlackMm = 0.01; // paper sizes are rounded to hundredths
    if (needW <= mm.width() + kSlackMm && needH <= mm.height() + kSlackMm)
        return QPageLayout::Portrait;
    // Portrait is tried first, so a picture that fits both ways prints portrait.
    if (needW <= mm.height() + kSlackMm && needH <= mm.width() + kSlackMm)
        return QPageLayout::Landscape;
    return std::nullopt;
}

std::string NoFitText(const QPageSize& paper, const PrintPlacement& p)
{
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    return "the picture with its margins (" + Cm(p.leftCm + p.widthCm) + " x " +
           Cm(p.topCm + p.heightCm) + " cm) does not fit on the paper (" + Cm(mm.width() / 10.0) +
           " x " + Cm(mm.height() / 10.0) + " cm)";
}

// Draws the picture over the placement's rectangle; the painter's origin is the paper's
// top-left corner.
void Paint(QPainter& painter, const QPaintDevice& device, const QImage& image,
           const PrintPlacement& p)
{
    // Logical DPI turns centimetres into device units. The callers set zero margins or full page,
    // so device coordinates start at the paper's corner.
    const double dpiX = device.logicalDpiX();
    const double dpiY = device.logicalDpiY();
    // Lossless: a PDF would otherwise hold the picture as JPEG with its colours smeared. No
    // smoothing: each picture pixel stays a sharp block, as on the screen.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Dividing centimetres by 2.54 gives inches, and multiplying by DPI gives device units: at
    // 1200 DPI a 1 cm margin is about 472.4 units.
    const QRectF target(p.leftCm / 2.54 * dpiX, p.topCm / 2.54 * dpiY, p.widthCm / 2.54 * dpiX,
                        p.heightCm / 2.54 * dpiY);
    // The source rectangle is the whole image, so it is stretched over the target, not cropped.
    // The RGB32 conversion drops any alpha.
    painter.drawImage(target, image.convertToFormat(QImage::Format_RGB32),
                      QRectF(0, 0, image.width(), image.height()));
}

PrintOutcome PrintToPdf(const QImage& image, const PrintPlacement& p, const Setup& setup,
                        std::string* error)
{
    // Without a paper chosen in the dialog, the PDF starts from A4.
    QPageSize paper = setup.paper.value_or(QPageSize(QPageSize::A4));
    std::optional<QPageLayout::Orientation> orientation = FittingOrientation(paper, p);
    if (!orientation) {
        // A file has no paper to run out of: the page grows to hold the picture, with the
        // same margins on the far sides.
        paper =
            QPageSize(QSizeF((2 * p.leftCm + p.widthCm) * 10.0, (2 * p.topCm + p.heightCm) * 10.0),
                      QPageSize::Millimeter, "Picture", QPageSize::ExactMatch);
        // The grown page is built to the picture's shape, so it needs no turn. Example: 30 x 40 cm
        // with margins 1.5 and 0.5 cm gives a page of 330 x 410 mm.
        orientation = QPageLayout::Portrait;
    }
    // The PDF is built in memory. The inner block ends the painter, writer and buffer before the
    // bytes are handed on, and any failure inside it returns before the target file is touched.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator("Quorvel-RZ");
        writer.setTitle("Picture");
        // This becomes the logical DPI that Paint converts with.
        writer.setResolution(1200);
        if (!writer.setPageLayout(
                QPageLayout(paper, *orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter)))
            return Failed(error, "cannot set the page of the PDF file " + setup.target);
        QPainter painter;
        if (!painter.begin(&writer))
            return Failed(error, "cannot start the PDF file " + setup.target);
        Paint(painter, writer, image, p);
        if (!painter.end())
            return Failed(error, "cannot finish the PDF file " + setup.target);
    }
    std::string why;
    // ReplaceFile's own reason becomes the error text.
    if (!detail::ReplaceFile(setup.target, bytes.constData(),
                             static_cast<std::size_t>(bytes.size()), &why))
        return Failed(error, why);
    return PrintOutcome::Printed;
}

PrintOutcome PrintToPrinter(const QImage& image, const PrintPlacement& p, const Setup& setup,
                            std::string* error)
{
    // The shared printer keeps the dialog's other choices; only the output, paper and orientation
    // are set here.
    QPrinter& printer = LayerPrinter();
    printer.setOutputFormat(QPrinter::NativeFormat);
    // A file chosen in an earlier set-up would otherwise take a print meant for the printer.
    printer.setOutputFileName(QString());
    printer.setPrinterName(QString::fromStdString(setup.target));
    if (!printer.isValid())
        return Failed(error, "the printer " + setup.target + " is not available");
    // Without a paper chosen in the dialog, the printer's current page size is used. A printer
    // page cannot grow, so a picture that does not fit fails.
    const QPageSize paper = setup.paper.value_or(printer.pageLayout().pageSize());
    const std::optional<QPageLayout::Orientation> orientation = FittingOrientation(paper, p);
    if (!orientation)
        return Failed(error, NoFitText(paper, p));
    // Margins count from the paper's edge, not from the printable area.
    printer.setFullPage(true);
    printer.setPageSize(paper);
    printer.setPageOrientation(*orientation);
    printer.setDocName("Quorvel-RZ picture");
    QPainter painter;
    if (!painter.begin(&printer))
        return Failed(error, "cannot start printing on " + setup.target);
    Paint(painter, printer, image, p);
    // The print counts as failed when ending the painter fails or when the printer reports an
    // error state.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return Failed(error, "printing on " + setup.target + " failed");
    return PrintOutcome::Printed;
}

} // namespace

namespace detail
{

std::optional<std::string> AskPrinterWithDialog(const std::string& title)
{
    // Loads the current target into the shared printer so the dialog opens on it; with no set-up,
    // the printer keeps what it last held.
    QPrinter& printer = LayerPrinter();
    const Setup setup = CurrentSetup();
    if (setup.kind == Setup::Kind::Pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(setup.target));
    } else if (setup.kind == Setup::Kind::Printer) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(QString::fromStdString(setup.target));
    }
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The paper is stored after any accepted dialog, even when an empty file or printer name
        // then returns nothing.
        g_setup.paper = printer.pageLayout().pageSize();
    }
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const QString file = printer.outputFileName();
        if (file.isEmpty())
            return std::nullopt;
        // Made absolute, so SetUpPrinter's '/' test reads it as a file.
        return QFileInfo(file).absoluteFilePath().toStdString();
    }
    const QString name = printer.printerName();
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

} // namespace detail

bool SetUpPrinter(const std::string& title)
{
    const Setup before = CurrentSetup();
    // The current target is the default answer, so the next set-up opens at it.
    const std::optional<std::string> answer = qvos::AskPath("printer", title, before.target, "");
    // An empty answer counts as a cancel and leaves the earlier set-up unchanged.
    if (!answer || answer->empty())
        return false;
    Setup::Kind kind = Setup::Kind::Printer;
    std::string target = *answer;
    // The logged request always names a file; the dialog names a file by its absolute path.
    if (qvos::MessageLogActive() || target.find('/') != std::string::npos) {
        kind = Setup::Kind::Pdf;
        std::error_code ec;
        // If making the path absolute fails, the answer is kept as given.
        const std::filesystem::path absolute = std::filesystem::absolute(target, ec);
        if (!ec)
            target = absolute.string();
    }
    // Paper is left untouched here; only AskPrinterWithDialog sets it.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_setup.kind = kind;
    g_setup.target = target;
    return true;
}

PrintOutcome PrintImage(const QImage& image, const PrintPlacement& p, std::string* error)
{
    if (image.isNull())
        return Failed(error, "the picture is empty");
    // isfinite comes first because NaN fails every comparison and would otherwise pass the <= 0
    // test.
    if (!std::isfinite(p.widthCm) || !std::isfinite(p.heightCm) || p.widthCm <= 0 ||
        p.heightCm <= 0)
        return Failed(error, "the print size " + Cm(p.widthCm) + " x " + Cm(p.heightCm) +
                                 " cm is not a size above zero");
    if (!std::isfinite(p.leftCm) || !std::isfinite(p.topCm) || p.leftCm < 0 || p.topCm < 0)
        return Failed(error, "the margins " + Cm(p.leftCm) + " and " + Cm(p.topCm) +
                                 " cm must not be negative");

    // This is a copy, so a default printer filled in below serves this print only, and
    // PrinterTarget stays empty.
    Setup setup = CurrentSetup();
    // Under the message log the default printer is skipped, so every print there goes through the
    // set-up.
    if (setup.kind == Setup::Kind::None && !qvos::MessageLogActive()) {
        const QPrinterInfo system = QPrinterInfo::defaultPrinter();
        if (!system.isNull()) {
            setup.kind = Setup::Kind::Printer;
            setup.target = system.printerName().toStdString();
        }
    }
    if (setup.kind == Setup::Kind::None) {
        if (!SetUpPrinter())
            return PrintOutcome::Cancelled;
        // A successful SetUpPrinter always sets a kind, so the set-up read here is never None.
        setup = CurrentSetup();
    }
    return setup.kind == Setup::Kind::Pdf ? PrintToPdf(image, p, setup, error)
                                          : PrintToPrinter(image, p, setup, error);
}

std::string PrinterTarget()
{
    const Setup setup = CurrentSetup();
    switch (setup.kind) {
    case Setup::Kind::Pdf:
        return "pdf:" + setup.target;
    case Setup::Kind::Printer:
        return "printer:" + setup.target;
    case Setup::Kind::None:
        break;
    }
    return {};
}

void ForgetPrinterSetup()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Kind, target and paper are all reset, so the next print falls back to the default printer or
    // a new set-up.
    g_setup = Setup{};
}

} // namespace qvui
