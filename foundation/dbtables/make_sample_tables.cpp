// Writes the sample tables of every registered definition into the folder named on the
// command line (the installation's sample-table folder).
#include "foundation/dbtables/sample_schemas.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvmkdb <sample-table folder>\n");
        return 2;
    }
    try {
        qvdb::WriteSampleTables(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvmkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
