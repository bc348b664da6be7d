/*
 * Gives the spread exporter's window its single data kind and routes its steps to spread_export.
 * PrepareData opens the node's ray catalogue into p_tabRay, ExportData writes the file from it,
 * and CloseData closes it.
 */
#include "impex/exporters/xjorra/xjorra_main.h"

#include "impex/exporters/export_texts.h"
#include "impex/exporters/xjorra/spread_export.h"

#include <QComboBox>
#include <QLabel>

#include <filesystem>

TXjorraMainWin::TXjorraMainWin(const TCXbsStart& start, QWidget* parent)
    : TXbsMainWin(start, parent)
{
    // The kind has no parameters.
    p_panPar->hide();
    Label3->hide();
}

void TXjorraMainWin::FillDataList()
{
    p_cbData->addItem(xjorra::KindInfo().item);
    p_cbData->setCurrentIndex(0);
    p_labCmnt->setText(xjorra::KindInfo().comment);
}

void TXjorraMainWin::CloseData()
{
    p_tabRay.Close();
}

int TXjorraMainWin::PrepareData()
{
    // The reason of a failed open is dropped; only sidCatalogueOpen reaches the base window.
    return xjorra::OpenCatalogue(p_tabRay, NodeDir, nullptr) ? 0 : xbs::sidCatalogueOpen;
}

std::string TXjorraMainWin::GetFileFilter()
{
    return xjorra::KindInfo().filter;
}

std::string TXjorraMainWin::MakeFileName(const std::string& name)
{
    return std::filesystem::path(name).replace_extension(xjorra::KindInfo().extension).string();
}

bool TXjorraMainWin::ExportData()
{
    std::string reason;
    const int id = xjorra::ExportSpread(p_tabRay, Project, FileName(), &reason);
    if (id == 0)
        return true;
    // The message is the text for the id, followed on its own line by the system reason when one
    // was given.
    SetErrorMessage(reason.empty() ? xbs::Text(id) : xbs::Text(id) + "\n" + reason);
    return false;
}
