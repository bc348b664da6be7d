/*
 * Maps the spread editor's text ids to its English texts through a table built on the first call;
 * an id the table lacks gives an empty string.
 */
#include "editors/spreadeditor/pilk_strings.h"

#include <map>

namespace pilk
{

std::string LoadStr(int id)
{
    // Being a function-local static, the map is built once, on first use, and shared by every
    // later call. The sidAdded texts hold two %d fields that callers fill with printf-style
    // formatting.
    static const std::map<int, std::string> texts = {
        {sidSource, "Source"},
        {sidReceiver, "Receiver"},
        {sidIdUsedSource, "This ID has been already used for another source."},
        {sidPointUsedSource,
         "This point is occupied by another source (counting with resulution accuracy)."},
        {sidIdUsedReceiver, "This ID has been already used for another receiver."},
        {sidDelAllSources, "D&elete All Sources..."},
        {sidDelAllReceivers, "D&elete All Receivers..."},
        {sidAddSource, "Ad&d Source..."},
        {sidAddReceiver, "Ad&d Receiver..."},
        {sidSelectSources, "S&elect Sources"},
        {sidSelectReceivers, "S&elect Receivers"},
        {sidPointUsedReceiver,
         "This point is occupied by another receiver (counting with resolution accuracy)."},
        {sidNumSources, "Number of Sources"},
        {sidNumReceivers, "Number of Receivers"},
        {sidEmptyField, "Required field is empty or null."},
        {sidTooFewDevices, "Number of devices in array must be greater than 1."},
        {sidOffGrid, "Array line does not run inside grid area."},
        {sidResolution, "Number of sources or recevers is too large and causes resolution error."},
        {sidNoHLine, "Top h-line does not intersect domain left edge."},
        {sidAddedSources, "%d  of  %d  sources has been added to spread."},
        {sidAddedReceivers, "%d  of  %d  receivers has been added to spread."},
        {sidArraySource, "&Add Source In-Line Array... "},
        {sidArrayReceiver, "&Add Receiver In-Line Array... "},
        {sidBadDomain, "Domain is specified incorrectly."},
        {sidConfirmSources, "Confirm deleting all sources."},
        {sidConfirmReceivers, "Confirm deleting all receivers."},
        {sidConfirmSpread, "Confirm deleting spread."},
        {sidCatalogueCleared, "Ray Catalog is not valid any longer and will be cleared."},
        {sidZeroId, "Zero is not allowed for source or receiver ID."},
    };
    // A lookup that finds nothing gives an empty string rather than inserting the id.
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

} // namespace pilk
