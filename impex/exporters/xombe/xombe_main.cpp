/*
 * Fills the exporter window's data list with the xombe kinds, keeps the top check box, comment,
 * file filter and extension in step with the chosen kind, and hands the export to
 * xombe::ExportModel. PrepareData builds the number format once from the project's formats.
 * ExportData then passes that format in one request with the node folder, file name, kind, the top
 * choice and whether the project is an IP node. A failed export leaves its text and reason for the
 * base window to show.
 */
#include "impex/exporters/xombe/xombe_main.h"

#include "foundation/components/sedit.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/xombe/model_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>

TXombeMainWin::TXombeMainWin(const TCXbsStart& start, QWidget* parent) : TXbsMainWin(start, parent)
{
    // The check box sits in the base window's parameter panel. From FillDataList on it is disabled
    // until a curve kind is chosen, because the default VFT kind turns it off.
    p_cbnTop = new QCheckBox("Include Model Top in Horizin List", p_panPar);
    p_cbnTop->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* layout = new QVBoxLayout(p_panPar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(p_cbnTop);
    setMinimumHeight(255);
    resize(width(), 255);
}

void TXombeMainWin::FillDataList()
{
    for (int kind = 0; kind < xombe::kKinds; ++kind)
        p_cbData->addItem(xombe::KindInfo(kind).item);
    // Calling DataKindChanged here sets the comment and the check box for the default kind without
    // depending on a change signal from setCurrentIndex.
    p_cbData->setCurrentIndex(xombe::xkVFT);
    DataKindChanged();
}

int TXombeMainWin::PrepareData()
{
    numberFormat_ = xombe::NumberFormat(Project.Formats);
    return 0;
}

void TXombeMainWin::DataKindChanged()
{
    const int kind = p_cbData->currentIndex();
    p_labCmnt->setText(xombe::KindInfo(kind).comment);
    // The top choice is cleared on every kind change, so a tick given for BLN is not carried over
    // when the user switches to VFT and then to MG.
    p_cbnTop->setChecked(false);
    p_cbnTop->setEnabled(kind == xombe::xkBLN || kind == xombe::xkMG);
    UpdateControls();
}

std::string TXombeMainWin::GetFileFilter()
{
    return xombe::KindInfo(p_cbData->currentIndex()).filter;
}

std::string TXombeMainWin::MakeFileName(const std::string& name)
{
    // replace_extension swaps only the last extension, so a chosen name "model.txt" becomes
    // "model" plus the kind's extension, and a name with no extension gets one appended.
    return std::filesystem::path(name)
        .replace_extension(xombe::KindInfo(p_cbData->currentIndex()).extension)
        .string();
}

bool TXombeMainWin::ExportData()
{
    xombe::TCExportRequest r;
    r.node = NodeDir;
    r.file = FileName();
    r.kind = p_cbData->currentIndex();
    r.withTop = p_cbnTop->isChecked();
    r.inverted = Project.IsIPNode();
    r.numberFormat = numberFormat_;
    std::string reason;
    // A zero identifier means success. Any other value is a text identifier that xbs::Text turns
    // into the message.
    const int id = xombe::ExportModel(r, &reason);
    if (id == 0)
        return true;
    // The identifier's text is what the user acts on; the system's reason follows it.
    SetErrorMessage(reason.empty() ? xbs::Text(id) : xbs::Text(id) + "\n" + reason);
    return false;
}

void TXombeMainWin::DumpTexts(std::string& out) const
{
    TXbsMainWin::DumpTexts(out);
    out += "top=" + std::string(p_cbnTop->isChecked() ? "1" : "0") +
           (p_cbnTop->isEnabled() ? "" : " disabled") + "\n";
    out += "format=" + numberFormat_ + "\n";
}
