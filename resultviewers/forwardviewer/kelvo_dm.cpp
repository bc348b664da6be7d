#include "resultviewers/forwardviewer/kelvo_dm.h"

#include "model/quasigrid/equasigrid.h"

bool TKelvoDM::OpenTables()
{
    Attach(Project, Model);
    return TKelvoData::OpenTables();
}
