/*
 * Gives the model editor's texts by id. The table is a map built once, on first use, inside
 * Strings(). LoadStr looks an id up in it, and the two FmtLoadStr overloads fill the text's %d
 * placeholders using printf-style formatting from fmt.
 */
#include "editors/modeleditor/editor_strings.h"

#include <fmt/printf.h>

#include <map>
#include <string_view>

namespace sabo
{
namespace
{

// The function-local static is built on the first call only, and the language guarantees that
// building it is thread-safe. The string_view values point at string literals, which live for the
// whole program.
const std::map<int, std::string_view>& Strings()
{
    // Ids are the enum values from the header. An id missing from the enum, such as 56, simply has
    // no entry here.
    static const std::map<int, std::string_view> strings = {
        {sidInsertRows, "&Insert Rows..."},
        {sidInsertColumns, "&Insert Columns..."},
        {sidBackupLoad, "Error loading model backup."},
        {sidRowsInserted, "%d  row(s) has been inserted into grid."},
        {sidResolution, "Cannot perform operation because of resolution error."},
        {sidXResolution, "Resolution error due to  X value.  "},
        {sidTopCellEmpty, "Top cell cannot be empty."},
        {sidZResolution, "Z-Resolution error discovered.  "},
        {sidVcExportTitle, "Define or Select VC File"},
        {sidInvalidFloat, "Invalid floating point value."},
        {sidDragNotVisible,
         "Image to drag is not visible. Change selection position in Editor's window. "},
        {sidStripHasHorizon, "Selected strip contains a horizon. Operation cancelled."},
        {sidColumnAdded, "Velocity column %d has been added to file."},
        {sidImplantResolution, "The curve cannot be implanted in grid due to resolution error. "
                               "Operation cancelled."},
        {sidImplantStripHorizon,
         "The strip must not include horizons because it will be remeshed."},
        {sidImplantSelectRow, "Define the associated h-line by selecting the row under it."},
        {sidLineNotReplaceable, "Selected line cannot be replaced. Select another."},
        {sidPlotterFailed, "Internal error: cannot create curve plotter."},
        {sidCurveToImplant, "Curve to implant"},
        {sidMgFormat, "File format error: line # %d."},
        {sidMgNoCurve, "File does not contain curve # %d."},
        {sidMgOpen, "File open/read error."},
        {sidReplacingTop, "Replacing Model Top"},
        {sidReplacingHLine, "Replacing H-Line "},
        {sidHrzOpen, "Error opening horizon file. "},
        {sidCurveEnds, "First and last grid columns must contain a curve point."},
        {sidNotePolynomial, "Parameter meaning:  Polinimial degree."},
        {sidNoteSplineJoints, "Parameter meaning:  Number of spline equidistant joints."},
        {sidTooFewPoints, "Not enough curve points to use this method."},
        {sidThreeVerticals, "For this operation grid must have at least 3 verticals. "},
        {sidImported, "%d points of %d has been imported. "},
        {sidImportFailed, "\nImport failed."},
        {sidDeleteCurve, "Confirm deleting entire curve."},
        {sidMgFilter, "MG  Files   (*.mg)|*.mg"},
        {sidMgExportTitle, "Select or Define MG file for export"},
        {sidMgCreated, "MG file successfully created."},
        {sidImplantMemory, "Memory allocation error."},
        {sidCurveError, "Curve representation error.\n(kind = %d, code = %d) "},
        {sidOutOfBand, "Interpolated curve comes out of remeshing band and cannot be used. Build "
                       "another one."},
        {sidSourceTable, "Horizon was built with Horizon Builder and stored in internal file."},
        {sidSourceMg, "Curve is stored in ASCII file of  MG format"},
        {sidSourceManual, "Curve points are added by double-clicking grid cells"},
        {sidTableDiscovered, "Horizon Builder file is discovered relating to wave %d. "},
        {sidLackingPoints, "Lacking points, probably, missed the strip."},
        {sidBaseOnly, "You have chosen to use built horizon as a base h-line only. Please, "
                      "confirm."},
        {sidWaveNotInProject, "This wave is not contained in project wave list."},
        {sidHorizonUsed, "\nThe wave refers to horizon %d that is already used in this model. "},
        {sidHorizonOrder, "\nThe wave refers to horizon %d that cannot be associated with h-line "
                          "%d, because that would break horizon ordering."},
        {sidTableUnknown, "The file cannot be used due to unknown error."},
        {sidAboutTable, "About Horizon Builder File"},
        {sidHrzFileAwaiting, "Horizon Builder file awaiting for model remeshing is discovered.\nIt "
                             "pertains to wave %d."},
        {sidFileWrite, "File write error occurred."},
        {sidVcFilter, "VC  Files  (*.vc)|*.vc"},
        {sidVcImportTitle, "Select VC File with Velocity Column "},
        {sidFileOpen, "File open error occurred."},
        {sidFileFormat, "Format error or illegal value in file line %d."},
        {sidColumnReplaced, "Column %d has been replaced."},
        {sidColumnsInserted, "%d  column(s) has been inserted into grid."},
        {sidGridTooLarge, "Resulting grid size is too large. Operation cancelled."},
        {sidDeleteLeftmost, "Cannot delete vertical band with leftmost column."},
        {sidDeleteTopRow, "Cannot delete hozontal band with top row."},
        {sidDeleteHorizon, "Cannot delete hozontal band with a horizon inside."},
        {sidZMonotonous, "Z must decrease monotonously down the column."},
        {sidVOutOfBounds, "V falls beyond the bounds defined in project properties."},
        {sidZBelowBottom, "Z must exceed model bottom."},
        {sidVTopBottom, "Velocity must be defined at least in top and bottom cells."},
        {sidDeleteRows, "Delete Selected Rows"},
        {sidDeleteColumns, "Delete Selected Columns"},
        {sidProfileMemory, "Velocity Profile memory allocation error."},
        {sidMemory, "Memory allocation error. Use 'undo' to restore the model."},
        {sidHorizonTitle, "Select horizon definitions file"},
        {sidHorizonFilter, "Horizon definitions (*.hzn)|*.hzn"},
        {sidHorizonRead, "Error reading horizon definitions file."},
        {sidHorizonNoWave, "A horizon ID is found with no match in the wave list. Import failed."},
        {sidHorizonNoHLine, "A horizon is found referring to unexisting h-line. Import failed."},
        {sidBackupSave, "Error saving model backup."},
    };
    // Every caller receives the same map, which is never changed after it is built.
    return strings;
}

} // namespace

std::string LoadStr(int id)
{
    // Strings() is called twice, but both calls return the same map, so the end() comparison is
    // valid.
    const auto it = Strings().find(id);
    // Any id with no entry yields an empty string instead of an error.
    return it == Strings().end() ? std::string() : std::string(it->second);
}

std::string FmtLoadStr(int id, int value)
{
    // Uses printf syntax. sidRowsInserted with 3 becomes "3  row(s) has been inserted into grid.".
    // An id with no text gives an empty format string and therefore an empty result.
    return fmt::sprintf(LoadStr(id), value);
}

std::string FmtLoadStr(int id, int first, int second)
{
    // The values fill the placeholders in order. sidImported with 5 and 7 becomes "5 points of 7
    // has been imported. ", and sidCurveError fills its kind and then its code.
    return fmt::sprintf(LoadStr(id), first, second);
}

} // namespace sabo
