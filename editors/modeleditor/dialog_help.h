// The Help button of the editor's dialogs: the topic of the dialog's context, shown through
// the main window's help.
#pragma once

#include "viewers/framework/grid_base_win.h"

#include <QPushButton>

inline void ConnectDialogHelp(QPushButton* button, QWidget* dialog, int context)
{
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, context] {
        if (auto* w = qobject_cast<TGridBaseWin*>(dialog->parentWidget()))
            w->p_ApEventHelp(0, context);
    });
}
