// The exporter's dialog in the test process against a stand-in viewer: a window port that
// answers the render request by writing a BMP of the requested main size plus a frame.
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "platform/os/startup.h"
#include "platform/ui/image_writers.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"
#include "viewers/graphicexporter/raster_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "foundation/components/sedit.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace
{

constexpr int kFrame = 40;

struct StandIn {
    QWidget window;
    qvui::WindowPort* port = nullptr;
    std::string bmp;
    std::int64_t answer = 0;
    bool writeFile = true;
    int requests = 0;
    int closed = 0;
    TCImageExpPrn lastTask;

    explicit StandIn(std::string bmpPath) : bmp(std::move(bmpPath))
    {
        port = new qvui::WindowPort(&window, [this](const qvos::Message& m) -> std::int64_t {
            TCInterProcMes record;
            if (!record.CrackMessage(m) || record.SenderId() != TCIpmSenderId::GraphicExporter)
                return 0;
            if (record.Code() == 62) {
                ++closed;
                return 0;
            }
            ++requests;
            if (!lastTask.LoadFromBuffer(record.Data(), record.DataSize()))
                return 1;
            if (writeFile) {
                QImage image(lastTask.ImageSize.x + 2 * kFrame, lastTask.ImageSize.y + kFrame,
                             QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                qvui::WriteBmp(image, bmp);
            }
            return answer;
        });
    }
};

TCImageExpPrn SentTask(bool aux)
{
    TCImageExpPrn t;
    t.ImageSize = TPoint(640, 400);
    t.AuxShown = aux;
    t.AuxSize = aux ? TPoint(17, 160) : TPoint(0, 0);
    t.AuxCaption = "Velocity, km/s";
    t.Domain = BCFRect(0.0f, 0.0f, 10.0f, -5.0f);
    t.HAxis.Side = asTop;
    t.HAxis.Labels = 21;
    t.VAxis.Side = asLeft;
    t.VAxis.Labels = 11;
    return t;
}

class RasterDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        qvtest::ClearMessageLog();
        dir = qvtest::MakeTempDir("gorse");
        viewer = std::make_unique<StandIn>(dir + "/MAVgorse.bmp");
    }

    std::unique_ptr<TRasterDlg> Open(bool aux, int decimals = 2)
    {
        block = SentTask(aux).PublishShared("GORSETEST" + std::to_string(++blockCount));
        gorse::StartArguments a;
        a.callerHandle = viewer->port->handle();
        a.blockName = "GORSETEST" + std::to_string(blockCount);
        a.pictureFile = viewer->bmp;
        a.decimals = decimals;
        return std::make_unique<TRasterDlg>(a);
    }

    bool Logged(const std::string& text)
    {
        for (const std::string& l : qvtest::MessageLogLines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string dir;
    std::unique_ptr<StandIn> viewer;
    TSharedBlockHandle block;
    int blockCount = 0;
};

TEST_F(RasterDlgTest, FillsFromTheTask)
{
    auto dlg = Open(true, 3);
    EXPECT_EQ(dlg->windowTitle().toStdString(), " Graphic Exporter");
    EXPECT_EQ(dlg->p_edW->Text(), "640");
    EXPECT_EQ(dlg->p_edHmin->Text(), "0.000");
    EXPECT_EQ(dlg->p_edHmax->Text(), "10.000");
    EXPECT_EQ(dlg->p_edVmin->Text(), "-5.000");
    EXPECT_TRUE(dlg->p_cbnAux->isChecked());
    EXPECT_TRUE(dlg->Outdated());
    EXPECT_FALSE(dlg->p_pcMain->isTabEnabled(TRasterDlg::pgFile));
    EXPECT_FALSE(dlg->p_bnView->isEnabled());
    // The auxiliary image on the right leaves no room for the vertical axis there.
    EXPECT_FALSE(dlg->p_rbRight->isEnabled());
}

TEST_F(RasterDlgTest, NoAuxiliaryImageWhenNoneWasSent)
{
    auto dlg = Open(false);
    EXPECT_FALSE(dlg->p_cbnAux->isChecked());
    EXPECT_FALSE(dlg->p_cbnAux->isEnabled());
    EXPECT_TRUE(dlg->p_rbRight->isEnabled());
}

TEST_F(RasterDlgTest, SizeCheckStopsTheRequest)
{
    auto dlg = Open(true);
    dlg->p_edW->SetText("299");
    dlg->CreateImage();
    EXPECT_TRUE(
        Logged("Main image must have width no less than 300 and height - no less than 200."));
    EXPECT_EQ(viewer->requests, 0);
    EXPECT_EQ(dlg->p_pcMain->currentIndex(), TRasterDlg::pgSize);
}

TEST_F(RasterDlgTest, CreateExportPrintAndClose)
{
    auto dlg = Open(true);
    dlg->CreateImage();
    ASSERT_EQ(viewer->requests, 1);
    EXPECT_EQ(viewer->lastTask.ImageSize.x, 640);
    ASSERT_FALSE(dlg->Outdated());
    EXPECT_EQ(dlg->Task().PictureSize.x, 640 + 2 * kFrame);
    EXPECT_TRUE(dlg->p_pcMain->isTabEnabled(TRasterDlg::pgFile));
    EXPECT_TRUE(dlg->p_bnView->isEnabled());

    // Preview goes to the desktop's opener; its failure is reported.
    std::string opened;
    qvos::SetDocumentOpener([&](const std::string& p) {
        opened = p;
        return false;
    });
    dlg->Preview();
    qvos::SetDocumentOpener({});
    EXPECT_EQ(opened, viewer->bmp);
    EXPECT_TRUE(Logged("Error running the desktop image viewer application."));

    // BMP export is the viewer's file byte for byte.
    dlg->p_cbGFmt->setCurrentIndex(0);
    dlg->p_edFile->SetText(dir + "/out.bmp");
    dlg->ExportFile();
    EXPECT_TRUE(Logged("Image exported."));
    EXPECT_EQ(qvtest::ReadFile(dir + "/out.bmp"), qvtest::ReadFile(viewer->bmp));
    // Changing the format changes the name's extension.
    dlg->p_cbGFmt->setCurrentIndex(5);
    EXPECT_EQ(dlg->p_edFile->Text(), dir + "/out.png");
    dlg->ExportFile();
    EXPECT_TRUE(std::filesystem::exists(dir + "/out.png"));
    // A folder that does not exist cannot take the file.
    qvtest::ClearMessageLog();
    dlg->p_edFile->SetText(dir + "/none/out.png");
    dlg->ExportFile();
    EXPECT_TRUE(Logged("Error exporting image to graphic file."));

    // Print size from the scales.
    dlg->p_cbMode->setCurrentIndex(1);
    dlg->p_edScaleH->SetText("0.5");
    dlg->p_edScaleV->SetText("0.5");
    EXPECT_FALSE(dlg->p_bnPrint->isEnabled());
    dlg->PrintSizeClick();
    EXPECT_EQ(dlg->p_edImgW->Text(), "20.00");
    EXPECT_EQ(dlg->p_edImgH->Text(), "10.00");
    // 720 x 440 picture of a 640 x 400 image.
    EXPECT_EQ(dlg->p_edPrintW->Text(), "22.50");
    EXPECT_EQ(dlg->p_edPrintH->Text(), "11.00");
    EXPECT_TRUE(dlg->p_bnPrint->isEnabled());
    dlg->PrintCancelClick();
    EXPECT_EQ(dlg->p_edImgW->Text(), "");
    EXPECT_EQ(dlg->p_edPrintW->Text(), "");
    EXPECT_FALSE(dlg->p_bnPrint->isEnabled());
    qvtest::ClearMessageLog();
    dlg->p_cbMode->setCurrentIndex(2);
    dlg->PrintSizeClick();
    EXPECT_TRUE(Logged("Required field is empty or has zero value."));

    // A change of a size edit makes the picture outdated again.
    dlg->p_edW->setText("700");
    emit dlg->p_edW->textEdited("700");
    EXPECT_TRUE(dlg->Outdated());
    EXPECT_FALSE(dlg->p_bnExp->isEnabled());

    const std::string job = gorse::JobFilePath(qvos::ParamStr(0));
    std::filesystem::remove(job);
    dlg->close();
    EXPECT_FALSE(std::filesystem::exists(viewer->bmp));
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return viewer->closed == 1; }, 10s));
    // Something was exported: the job file holds the task as the dialog last had it.
    TCImageExpPrn kept;
    const std::string stream = qvtest::ReadFile(job);
    ASSERT_TRUE(kept.LoadFromBuffer(stream.data(), stream.size()));
    EXPECT_EQ(kept.GraphicFormat, 5);
    std::filesystem::remove(job);
}

// Escape ends the dialog through reject(), without a close event: the viewer is still told
// and the picture file still goes, once; nothing exported, so no job file.
TEST_F(RasterDlgTest, EscapeEndsTheExportLikeClosing)
{
    const std::string job = gorse::JobFilePath(qvos::ParamStr(0));
    std::filesystem::remove(job);
    auto dlg = Open(true);
    dlg->show();
    dlg->CreateImage();
    ASSERT_TRUE(std::filesystem::exists(viewer->bmp));
    dlg->reject();
    dlg->close();
    EXPECT_FALSE(std::filesystem::exists(viewer->bmp));
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return viewer->closed >= 1; }, 10s));
    qvuitest::SpinUntil([] { return false; }, 200ms);
    EXPECT_EQ(viewer->closed, 1);
    EXPECT_FALSE(std::filesystem::exists(job));
}

TEST_F(RasterDlgTest, FailedRenderOrMissingPicture)
{
    auto dlg = Open(true);
    // A picture already in does not survive a failed request for a new one.
    dlg->CreateImage();
    ASSERT_FALSE(dlg->Outdated());
    viewer->answer = 1;
    dlg->CreateImage();
    EXPECT_TRUE(Logged("Error creating or saving image."));
    EXPECT_TRUE(dlg->Outdated());
    EXPECT_FALSE(dlg->p_bnExp->isEnabled());
    EXPECT_FALSE(dlg->p_pcMain->isTabEnabled(TRasterDlg::pgFile));
    viewer->answer = 0;
    viewer->writeFile = false;
    std::filesystem::remove(viewer->bmp);
    dlg->CreateImage();
    EXPECT_TRUE(Logged("Internal error: reading bmp file."));
    EXPECT_TRUE(dlg->Outdated());
}

// A print goes to the printer the user answers (here a PDF file); the job file then keeps the
// print settings. Axis and line boxes make the picture outdated like the sizes do.
TEST_F(RasterDlgTest, PrintToTheAnsweredPrinterKeepsTheJob)
{
    const std::string job = gorse::JobFilePath(qvos::ParamStr(0));
    std::filesystem::remove(job);
    auto dlg = Open(false);
    dlg->CreateImage();
    ASSERT_FALSE(dlg->Outdated());
    dlg->p_cbMode->setCurrentIndex(1);
    dlg->p_edScaleH->SetText("0.5");
    dlg->p_edScaleV->SetText("0.5");
    dlg->PrintSizeClick();
    ASSERT_TRUE(dlg->p_bnPrint->isEnabled());
    const std::string pdf = dir + "/page.pdf";
    setenv("QUORVEL_DIALOG_ANSWER", pdf.c_str(), 1);
    dlg->PrintClick();
    unsetenv("QUORVEL_DIALOG_ANSWER");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(qvtest::ReadFile(pdf).substr(0, 5), "%PDF-");

    for (QCheckBox* box : {dlg->p_cbnAxisH, dlg->p_cbnAxisV, dlg->p_cbnLineH, dlg->p_cbnLineV}) {
        dlg->CreateImage();
        ASSERT_FALSE(dlg->Outdated());
        box->toggle();
        EXPECT_TRUE(dlg->Outdated()) << box->text().toStdString();
    }

    dlg->close();
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return viewer->closed == 1; }, 10s));
    TCImageExpPrn kept;
    const std::string stream = qvtest::ReadFile(job);
    ASSERT_TRUE(kept.LoadFromBuffer(stream.data(), stream.size()));
    EXPECT_EQ(kept.PrintMode, 1);
    EXPECT_FLOAT_EQ(kept.Scales.x, 0.5f);
    std::filesystem::remove(job);
}

// A font comes from the font request: the chosen font goes into the task (sizes kept to 6-24
// points) and outdates the picture; a cancelled request changes nothing.
TEST_F(RasterDlgTest, AChosenFontOutdatesThePicture)
{
    auto dlg = Open(false);
    dlg->CreateImage();
    ASSERT_FALSE(dlg->Outdated());
    const TCFont1 before = dlg->Task().Captions.TitleFont;
    qvtest::ClearMessageLog();
    unsetenv("QUORVEL_DIALOG_ANSWER");
    dlg->ChooseFont(1);
    EXPECT_FALSE(dlg->Outdated());
    EXPECT_EQ(dlg->Task().Captions.TitleFont.Name, before.Name);
    ASSERT_FALSE(qvtest::MessageLogLines().empty());
    EXPECT_EQ(qvtest::MessageLogLines()[0].rfind("dialog-font\tFont\tname=", 0), 0u);

    setenv("QUORVEL_DIALOG_ANSWER", "name=DejaVu Sans;size=30;style=5", 1);
    dlg->ChooseFont(1);
    unsetenv("QUORVEL_DIALOG_ANSWER");
    const TCFont1& f = dlg->Task().Captions.TitleFont;
    EXPECT_EQ(f.Name, "DejaVu Sans");
    EXPECT_EQ(f.Size, 24);
    EXPECT_EQ(f.Style, 5);
    EXPECT_TRUE(dlg->Outdated());
}

// Viewers start the exporter as "gorse.exe": that name finds the program built here.
TEST(GorseProgram, ViewersStartNameFindsTheProgram)
{
    const std::string dir = std::filesystem::path(QV_GORSE).parent_path().string();
    EXPECT_EQ(qvos::ResolveProgram("gorse.exe", dir), QV_GORSE);
}

// The program itself refuses a wrong command line with the parameter box.
TEST(GorseProgram, WrongArgumentsGiveTheParameterBox)
{
    const std::vector<std::vector<std::string>> cases = {
        {"12", "b", "p"}, {"0", "b", "p", "2"}, {"x1", "b", "p", "2"}};
    for (const auto& args : cases) {
        qvtest::ClearMessageLog();
        std::vector<std::string> argv{QV_GORSE};
        argv.insert(argv.end(), args.begin(), args.end());
        auto process = qvos::StartProcess(argv);
        ASSERT_TRUE(process);
        ASSERT_TRUE(process->Wait(30s));
        EXPECT_NE(process->ExitCode().value_or(0), 0);
        bool shown = false;
        for (const std::string& l : qvtest::MessageLogLines())
            shown = shown || l == "error\tError\tInternal error: parameters.";
        EXPECT_TRUE(shown) << args[0];
    }
}

} // namespace
