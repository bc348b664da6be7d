// The texts of the plain-text exporters, by the identifiers their windows and writers pass
// around (one table for all four programs).
#pragma once

#include <string>

namespace xbs
{

// What the window shows of a data kind and the file it writes: the list text, the comment, the
// file dialog filter and the extension.
struct TCKindInfo {
    const char* item;
    const char* comment;
    const char* filter;
    const char* extension;
};

enum TCXbsTextId : int {
    sidProjectFile = 2,
    sidWorkingFolder = 3,
    sidSuccess = 4,
    sidUnidentified = 5,
    sidModelLoad = 18,
    sidFileWrite = 19,
    sidHorizonCopy = 20,
    sidNoHorizons = 21,
    sidCorrupted = 22,
    sidVideoOpen = 103,
    sidParameters = 104,
    sidModelLoadShort = 105,
    sidCatalogueOpen = 203,
    sidModelOpen = 310,
    sidCoverageOpen = 311,
    sidCoverageCorrupted = 314,
    sidTimeNotPositive = 316,
};

// The text of an identifier; an identifier outside the table gives "Unidentified export
// error." followed by its number, so that no failure is shown without words.
inline std::string Text(int id)
{
    switch (id) {
    case sidProjectFile:
        return "Error reading project file. Application terminates.";
    case sidWorkingFolder:
        return "Either use the project folder for ASCII files or choose it outside Working "
               "directory.";
    case sidSuccess:
        return "Export operation successfully completed.";
    case sidUnidentified:
        return "Unidentified export error.";
    case sidModelLoad:
        return "Error loading model. Export failed.";
    case sidFileWrite:
        return "File open or write error. Export failed.";
    case sidHorizonCopy:
        return "Error exporting horizons. Only model has been exported.";
    case sidNoHorizons:
        return "Model does not contain any horizons.";
    case sidCorrupted:
        return "Data to export are corrupted. Export failed.";
    case sidVideoOpen:
        return "Error opening video database.";
    case sidParameters:
        return "Internal error: parameters.";
    case sidModelLoadShort:
        return "Error loading model.";
    case sidCatalogueOpen:
        return "Error opening Ray Catalog.";
    case sidModelOpen:
        return "Error opening model database.";
    case sidCoverageOpen:
        return "Error opening ray coverage database.";
    case sidCoverageCorrupted:
        return "Ray coverage database is corrupted.";
    case sidTimeNotPositive:
        return "Time value got non-positive after adding noise. Change mean or/and standard "
               "deviation.";
    default:
        return "Unidentified export error. (" + std::to_string(id) + ")";
    }
}

} // namespace xbs
