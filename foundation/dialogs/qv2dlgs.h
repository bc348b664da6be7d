// The common dialogs of the suite's programs: the about box, the rubber-band properties and
// the scroll increments. Each is modal, centred on its owner and gone when the call returns.
#pragma once

#include "platform/ui/vcl_types.h"

class QWidget;

// Shows the about box of the running program until it is closed.
void DisplayAboutDlg(QWidget* owner);

// Edits the rubber band's drag and draw colours and pen width; true when the user pressed
// OK, and only then are the three values written back.
bool DisplayRBProps(QWidget* owner, TColor& dragColor, TColor& drawColor, int& width);

// Edits the scroll increments in percent (x horizontal, y vertical); true on OK, and only
// then are the values written back.
bool ChangeScrollIncs(QWidget* owner, TPoint& increments);
// The result viewer's form: one horizontal increment for both images and the vertical ones
// of the model image (increments.y) and of the T-X image (vertTx).
bool ChangeScrollIncs(QWidget* owner, TPoint& increments, int& vertTx);
