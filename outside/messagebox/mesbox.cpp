#include "outside/messagebox/mesbox.h"

#include "foundation/base/programs.h"

int MesBoxC(int kind, std::uint32_t owner, const std::string& text, const std::string& caption,
            int x, int y)
{
    if (kind < 0)
        return 0;
    return qvbase::ShowKindBox(static_cast<unsigned>(kind), owner, text, caption, x, y);
}
