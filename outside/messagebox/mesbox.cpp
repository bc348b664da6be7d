/*
 * Forwards the box to qvos::ShowKindBox and its measurement to qvos::MeasureKindBox, copying the
 * measured width and height into MesBoxSize.
 */
#include "outside/messagebox/mesbox.h"

#include "platform/os/messages.h"

int MesBoxC(int kind, std::uint32_t owner, const std::string& text, const std::string& caption,
            int x, int y)
{
    return qvos::ShowKindBox(kind, owner, text, caption, x, y);
}

MesBoxSize GetMesBoxCSize(int kind, const std::string& text)
{
    const qvos::MessageSize size = qvos::MeasureKindBox(kind, text);
    return {size.width, size.height};
}
