// TSaboDM: the model editor's data module, the viewer base's data module with the editor's
// file dialogs: the velocity-column files and the horizon definition list.
#pragma once

#include "editors/modeleditor/file_commands.h"
#include "viewers/framework/mav_dm.h"

#include <optional>
#include <string>

class TSaboDM : public TMavDM
{
  public:
    TSaboDM() = default;

    // The file to append a velocity column to; empty when the user cancelled.
    std::string ChooseVcForExport();
    // The file to import a velocity column from; false when the user cancelled.
    bool ChooseVcForImport(std::string& file);
    // The horizon definition list of another project; nothing when the user cancelled.
    std::optional<std::string> ChooseHorizonDefinitions();
    // The MG file to export the implant curve to, with the extension ".mg"; empty when the
    // user cancelled.
    std::string ChooseMgForExport();

  private:
    std::string Impex() const;
    sabo::TVcFileChoice vc_;
    std::string mgFolder_;
};
