/*
 * Maps the spread viewer's text ids to fixed English texts with a switch. An id outside the enum
 * gets an empty string.
 */
#include "viewers/spreadviewer/spread_strings.h"

namespace dunai
{

std::string LoadStr(int id)
{
    switch (id) {
    case sidSourceOpen:
        return "Error opening source database. Application terminates.";
    case sidReceiverOpen:
        return "Error opening receiver database. Application terminates.";
    case sidListSources:
        return "&Display List of Sources...";
    case sidListReceivers:
        return "&Display List of Receivers...";
    case sidListSourcesHint:
        // The text before '|' becomes the tool tip and the text after it the status tip, as the
        // mode test expects. Both hint texts share that second part, including its double space.
        return "List of Sources|Displays list of  sources/receivers";
    case sidListReceiversHint:
        return "List of Receivers|Displays list of  sources/receivers";
    case sidToolLaunch:
        return "Error launching the PINDLE module.";
    case sidNoRayCatalog:
        return "Spread Database has not been created or is empty.";
    case sidNoObservations:
        return "Observations Database has not been created or is empty.";
    default:
        return {};
    }
}

} // namespace dunai
