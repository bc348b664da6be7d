// The texts of the model editor by the ids its operations return. Ids the viewer framework
// holds (4, 5, 6, 21 ...) are shown through the framework's table.
#pragma once

#include <string>

namespace sabo
{

enum TEditorStringId : int {
    sidInsertRows = 51,
    sidInsertColumns = 52,
    sidBackupLoad = 53,
    sidRowsInserted = 54,
    sidResolution = 55,
    sidXResolution = 57,
    sidTopCellEmpty = 58,
    sidZResolution = 59,
    sidVcExportTitle = 60,
    sidInvalidFloat = 61,
    sidDragNotVisible = 63,
    sidStripHasHorizon = 64,
    sidColumnAdded = 68,
    sidImplantResolution = 69,
    sidImplantStripHorizon = 70,
    sidImplantSelectRow = 72,
    sidLineNotReplaceable = 73,
    sidPlotterFailed = 74,
    sidCurveToImplant = 75,
    sidMgFormat = 78,
    sidMgNoCurve = 79,
    sidMgOpen = 80,
    sidReplacingTop = 81,
    sidReplacingHLine = 82,
    sidHrzOpen = 83,
    sidCurveEnds = 85,
    sidNotePolynomial = 87,
    sidNoteSplineJoints = 88,
    sidTooFewPoints = 89,
    sidThreeVerticals = 92,
    sidImported = 93,
    sidImportFailed = 94,
    sidDeleteCurve = 95,
    sidMgFilter = 96,
    sidMgExportTitle = 97,
    sidMgCreated = 98,
    sidImplantMemory = 99,
    sidCurveError = 100,
    sidOutOfBand = 101,
    sidSourceTable = 102,
    sidSourceMg = 103,
    sidSourceManual = 104,
    sidTableDiscovered = 105,
    sidLackingPoints = 106,
    sidBaseOnly = 107,
    sidWaveNotInProject = 109,
    sidHorizonUsed = 110,
    sidHorizonOrder = 111,
    sidTableUnknown = 112,
    sidAboutTable = 113,
    sidHrzFileAwaiting = 114,
    sidFileWrite = 115,
    sidVcFilter = 116,
    sidVcImportTitle = 117,
    sidFileOpen = 118,
    sidFileFormat = 119,
    sidColumnReplaced = 120,
    sidColumnsInserted = 121,
    sidGridTooLarge = 122,
    sidDeleteLeftmost = 123,
    sidDeleteTopRow = 124,
    sidDeleteHorizon = 125,
    sidZMonotonous = 126,
    sidVOutOfBounds = 127,
    sidZBelowBottom = 128,
    sidVTopBottom = 129,
    sidDeleteRows = 130,
    sidDeleteColumns = 131,
    sidProfileMemory = 132,
    sidMemory = 133,
    sidHorizonTitle = 134,
    sidHorizonFilter = 135,
    sidHorizonRead = 136,
    sidHorizonNoWave = 137,
    sidHorizonNoHLine = 138,
    // Not in the old table: failures the editor now tells instead of passing over.
    sidBackupSave = 1001,
};

// The text of an id; empty for one the editor does not hold.
std::string LoadStr(int id);
// The text with its one %d filled.
std::string FmtLoadStr(int id, int value);
// The text with its two %d filled.
std::string FmtLoadStr(int id, int first, int second);

} // namespace sabo
