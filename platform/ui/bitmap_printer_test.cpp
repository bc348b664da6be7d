// Printing a picture at a size in centimetres: the printed PDF, rendered by pdftoppm, holds the
// picture at the millimetres asked; the printer set-up is a logged dialog request whose answer
// names the PDF file, and cancelling it prints nothing.
#include "platform/ui/bitmap_printer.h"

#include "platform/os/messages.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Dark colours only, so the picture stands out from the white paper.
const QRgb kSix[6] = {qRgb(200, 0, 0),   qRgb(0, 150, 0),   qRgb(20, 40, 200),
                      qRgb(120, 120, 0), qRgb(150, 0, 150), qRgb(10, 10, 10)};

QImage Picture()
{
    // Pixel i sits at column i % 3 and row i / 3; for example, i = 4 is at (1, 1).
    QImage img(3, 2, QImage::Format_RGB32);
    for (int i = 0; i < 6; ++i)
        img.setPixel(i % 3, i / 3, kSix[i]);
    return img;
}

// The first page rendered at `dpi` (pdftoppm of poppler-utils).
QImage Render(const std::string& pdf, int dpi)
{
    // With -singlefile, pdftoppm writes only the first page, to prefix plus ".ppm", which is
    // loaded below.
    const std::string prefix = pdf + "-page";
    QProcess p;
    p.start("pdftoppm", {"-r", QString::number(dpi), "-singlefile", QString::fromStdString(pdf),
                         QString::fromStdString(prefix)});
    // Waits at most 60 s. A timeout, crash or non-zero exit fails the test and returns a null
    // image.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm (Debian poppler-utils) did not render " << pdf << ": "
                      << p.errorString().toStdString() << p.readAllStandardError().toStdString();
        return {};
    }
    return QImage(QString::fromStdString(prefix + ".ppm"));
}

// The smallest rectangle that holds every pixel that is not near white.
QRect InkBox(const QImage& page)
{
    // The box starts as a null QRect, and uniting a null rectangle with another gives the other,
    // so the first ink pixel sets the box; a blank page leaves it null.
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            // Every kSix colour has a channel below 240, so each picture pixel counts as ink.
            if (qRed(c) < 240 || qGreen(c) < 240 || qBlue(c) < 240)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

std::vector<std::string> PrinterRequests()
{
    std::vector<std::string> out;
    for (const std::string& line : qvtest::MessageLogLines())
        if (line.rfind("dialog-printer\t", 0) == 0)
            out.push_back(line);
    return out;
}

class BitmapPrinter : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        qvui::ForgetPrinterSetup();
        qvtest::ClearMessageLog();
        dir_ = qvtest::MakeTempDir("print");
    }
    // Removing the answer keeps a later test from inheriting it.
    void TearDown() override { ::unsetenv("QUORVEL_DIALOG_ANSWER"); }
    static void Answer(const std::string& a) { ::setenv("QUORVEL_DIALOG_ANSWER", a.c_str(), 1); }
    std::string dir_;
};

TEST_F(BitmapPrinter, PutsThePictureAtTheMillimetresAsked)
{
    const std::string pdf = dir_ + "/picture.pdf";
    Answer(pdf);
    std::string error;
    ASSERT_EQ(qvui::PrintImage(Picture(), {20, 10, 1, 2}, &error), qvui::PrintOutcome::Printed)
        << error;
    // Exactly one request: nothing was set up, and the log skips the default printer.
    ASSERT_EQ(PrinterRequests().size(), 1u);
    EXPECT_EQ(qvtest::ReadFile(pdf).substr(0, 5), "%PDF-");

    // 127 dots per inch: 5 pixels a millimetre; an A4 page, portrait.
    const QImage page = Render(pdf, 127);
    ASSERT_FALSE(page.isNull());
    // 210 mm x 5 = 1050 and 297 mm x 5 = 1485.
    EXPECT_NEAR(page.width(), 1050, 1);
    EXPECT_NEAR(page.height(), 1485, 1);
    const QRect box = InkBox(page);
    // The placement {20, 10, 1, 2} cm gives a left of 10 mm = 50 px, a top of 20 mm = 100 px and a
    // size of 1000 x 500 px. The size tolerance is 2 because both edges may round.
    EXPECT_NEAR(box.left(), 50, 1);    // 10 mm
    EXPECT_NEAR(box.top(), 100, 1);    // 20 mm
    EXPECT_NEAR(box.width(), 1000, 2); // 200 mm
    EXPECT_NEAR(box.height(), 500, 2); // 100 mm
    // Each picture pixel fills its sixth of the rectangle, the right way round.
    for (int i = 0; i < 6; ++i) {
        // Column c's centre is at (2c+1)/6 of the width and row r's at (2r+1)/4 of the height; for
        // example, i = 5 samples 5/6 across and 3/4 down.
        const QPoint centre(box.left() + box.width() * (2 * (i % 3) + 1) / 6,
                            box.top() + box.height() * (2 * (i / 3) + 1) / 4);
        const QRgb got = page.pixel(centre), want = kSix[i];
        // A swapped or mirrored picture would put a different colour at this centre.
        EXPECT_NEAR(qRed(got), qRed(want), 8) << i;
        EXPECT_NEAR(qGreen(got), qGreen(want), 8) << i;
        EXPECT_NEAR(qBlue(got), qBlue(want), 8) << i;
    }
}

TEST_F(BitmapPrinter, PageTurnsOrGrowsToHoldThePicture)
{
    struct Case {
        qvui::PrintPlacement placement;
        QSize pageMm;
        QRect pictureMm;
    };
    // In the first case, 260 x 160 mm fits A4 only turned (297 x 210). In the second, 315 x 405 mm
    // fits neither way, so the page becomes 330 x 410 mm with the picture at 15, 5 mm.
    const Case cases[] = {
        // Wider than A4 portrait, fits turned.
        {{25, 15, 1, 1}, {297, 210}, {10, 10, 250, 150}},
        // Fits no A4: the file's page grows by the margins on the far sides.
        {{30, 40, 1.5, 0.5}, {330, 410}, {15, 5, 300, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageMm.width());
        const std::string pdf = dir_ + "/grown.pdf";
        Answer(pdf);
        // Forgetting the set-up makes each print ask again and take this case's answer.
        qvui::ForgetPrinterSetup();
        std::string error;
        ASSERT_EQ(qvui::PrintImage(Picture(), c.placement, &error), qvui::PrintOutcome::Printed)
            << error;
        // 25.4 dots per inch: a pixel a millimetre.
        const QImage page = Render(pdf, 254);
        ASSERT_FALSE(page.isNull());
        // At 254 DPI there are ten pixels a millimetre, so the millimetre values are multiplied by
        // ten.
        EXPECT_NEAR(page.width(), c.pageMm.width() * 10, 1);
        EXPECT_NEAR(page.height(), c.pageMm.height() * 10, 1);
        const QRect box = InkBox(page);
        EXPECT_NEAR(box.left(), c.pictureMm.left() * 10, 1);
        EXPECT_NEAR(box.top(), c.pictureMm.top() * 10, 1);
        EXPECT_NEAR(box.width(), c.pictureMm.width() * 10, 2);
        EXPECT_NEAR(box.height(), c.pictureMm.height() * 10, 2);
    }
}

TEST_F(BitmapPrinter, EmptyAnswerCancelsAndPrintsNothing)
{
    Answer("");
    // There is no target and no default printer under the log, so the empty answer cancels the
    // set-up that PrintImage asks for.
    EXPECT_EQ(qvui::PrintImage(Picture(), {20, 10, 1, 2}), qvui::PrintOutcome::Cancelled);
    EXPECT_EQ(PrinterRequests().size(), 1u);
    EXPECT_EQ(qvui::PrinterTarget(), "");
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(BitmapPrinter, SetUpOnceServesLaterPrints)
{
    const std::string pdf = dir_ + "/set-up.pdf";
    Answer(pdf);
    ASSERT_TRUE(qvui::SetUpPrinter("Printer setup"));
    const std::vector<std::string> asked = PrinterRequests();
    ASSERT_EQ(asked.size(), 1u);
    // The request carries the title and the current target, which is empty on a first set-up.
    EXPECT_EQ(asked[0], "dialog-printer\tPrinter setup\t");
    EXPECT_EQ(qvui::PrinterTarget(), "pdf:" + pdf);

    // The next set-up opens at the current choice; cancelling it keeps that choice.
    Answer("");
    EXPECT_FALSE(qvui::SetUpPrinter("Printer setup"));
    // The request's last field is now the file chosen before.
    EXPECT_EQ(PrinterRequests().back(), "dialog-printer\tPrinter setup\t" + pdf);
    EXPECT_EQ(qvui::PrinterTarget(), "pdf:" + pdf);

    // Printing twice asks nothing more; a link in the file's place is replaced, not followed.
    const std::string victim = dir_ + "/victim.txt";
    qvtest::WriteFile(victim, "keep me");
    // SetUpPrinter only records the target, so no file exists yet and the link takes its place.
    fs::create_symlink(victim, pdf);
    for (int i = 0; i < 2; ++i) {
        std::string error;
        ASSERT_EQ(qvui::PrintImage(Picture(), {5, 5, 0, 0}, &error), qvui::PrintOutcome::Printed)
            << error;
    }
    // Still two: both prints use the stored set-up without asking.
    EXPECT_EQ(PrinterRequests().size(), 2u);
    // The print swaps in a new file instead of writing through the link, so the link's target
    // keeps its text.
    EXPECT_FALSE(fs::is_symlink(pdf));
    EXPECT_EQ(qvtest::ReadFile(pdf).substr(0, 5), "%PDF-");
    EXPECT_EQ(qvtest::ReadFile(victim), "keep me");
}

TEST_F(BitmapPrinter, BadRequestsFailWithAReasonAndAskNothing)
{
    const std::string pdf = dir_ + "/bad.pdf";
    Answer(pdf);
    struct Case {
        QImage picture;
        qvui::PrintPlacement placement;
        const char* says;
    };
    // Each case breaks one check and expects a word from that check's message: a NaN height fails
    // as a size, and an infinite top as a margin.
    const Case cases[] = {
        {QImage(), {20, 10, 1, 2}, "empty"},     {Picture(), {0, 10, 1, 2}, "size"},
        {Picture(), {20, -1, 1, 2}, "size"},     {Picture(), {20, std::nan(""), 1, 2}, "size"},
        {Picture(), {20, 10, -1, 2}, "margins"}, {Picture(), {20, 10, 1, INFINITY}, "margins"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(qvui::PrintImage(c.picture, c.placement, &error), qvui::PrintOutcome::Failed);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The checks come before the set-up, so no request is logged and the answer's file is never
    // made.
    EXPECT_TRUE(PrinterRequests().empty());
    EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(BitmapPrinter, UnwritablePdfFailsWithTheReason)
{
    // The set-up succeeds with a path in a missing folder, and only the write fails.
    Answer(dir_ + "/no-such-folder/p.pdf");
    std::string error;
    EXPECT_EQ(qvui::PrintImage(Picture(), {5, 5, 0, 0}, &error), qvui::PrintOutcome::Failed);
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(BitmapPrinter, WithoutTheLogTheSetUpIsQtsPrinterDialog)
{
    // With the log variable unset, the set-up goes to Qt's dialog. The variable is restored right
    // after SetUpPrinter returns.
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    ::unsetenv("QUORVEL_MESSAGE_LOG");
    QString title;
    bool shown = false;
    // The zero-delay timer fires inside the dialog's modal loop, once it is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        shown = dialog != nullptr;
        if (dialog) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    const bool chosen = qvui::SetUpPrinter("Printer setup");
    ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, "Printer setup");
    EXPECT_FALSE(chosen);
    // A rejected dialog leaves nothing set up.
    EXPECT_EQ(qvui::PrinterTarget(), "");
}

TEST_F(BitmapPrinter, PrintingToAFileInQtsDialogSetsUpThatPdf)
{
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    ::unsetenv("QUORVEL_MESSAGE_LOG");
    const std::string pdf = dir_ + "/chosen.pdf";
    bool filled = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The last entry of the printer list is Qt's "print to file".
        auto* printers = dialog->findChild<QComboBox*>("printers");
        auto* file = dialog->findChild<QLineEdit*>("filename");
        if (printers && file) {
            // With the file entry and a name filled in, accept makes AskPrinterWithDialog return
            // the absolute path, which SetUpPrinter records as a PDF target.
            printers->setCurrentIndex(printers->count() - 1);
            file->setText(QString::fromStdString(pdf));
            filled = true;
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    const bool chosen = qvui::SetUpPrinter("Printer setup");
    ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
    ASSERT_TRUE(filled) << "the printer dialog has no printer list or file name field";
    EXPECT_TRUE(chosen);
    ASSERT_EQ(qvui::PrinterTarget(), "pdf:" + pdf);
    std::string error;
    ASSERT_EQ(qvui::PrintImage(Picture(), {5, 5, 0, 0}, &error), qvui::PrintOutcome::Printed)
        << error;
    EXPECT_EQ(qvtest::ReadFile(pdf).substr(0, 5), "%PDF-");
    // No request is logged: the set-up came from Qt's dialog, and printing asked nothing more.
    EXPECT_TRUE(PrinterRequests().empty());
}

TEST_F(BitmapPrinter, TheDialogsAnswerNamesAFileOrAPrinter)
{
    // Only the answer's reading is tried here: a stand-in hook answers for the dialog.
    std::string answer;
    std::string kind;
    // The hook receives the dialog kind and returns the answer in place of any dialog.
    qvos::SetDialogHook([&](const std::string& k, const std::string&, const std::string&,
                            const std::string&) -> std::optional<std::string> {
        kind = k;
        return answer;
    });
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    ::unsetenv("QUORVEL_MESSAGE_LOG");
    // Outside the log, a name without '/' is read as a printer.
    answer = "Office-Laser";
    const bool printer = qvui::SetUpPrinter();
    const std::string printerTarget = qvui::PrinterTarget();
    // A path containing '/' is read as a PDF file.
    answer = dir_ + "/out.pdf";
    const bool file = qvui::SetUpPrinter();
    const std::string fileTarget = qvui::PrinterTarget();
    ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
    qvui::InstallHooks();
    EXPECT_EQ(kind, "printer");
    EXPECT_TRUE(printer);
    EXPECT_EQ(printerTarget, "printer:Office-Laser");
    EXPECT_TRUE(file);
    EXPECT_EQ(fileTarget, "pdf:" + dir_ + "/out.pdf");
}

} // namespace
