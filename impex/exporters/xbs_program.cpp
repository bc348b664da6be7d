#include "impex/exporters/xbs_program.h"

#include "platform/os/startup.h"
#include "platform/os/text_core.h"
#include "projectmanager/ipc/child_session.h"

namespace xbs
{

std::optional<TCXbsStart> Begin(std::size_t argumentCount)
{
    // The integer arguments after the caller's handle are converted here, once; a text that is
    // no integer is a wrong start like a wrong count.
    std::vector<long long> numbers;
    if (qvos::ParamCount() == argumentCount) {
        for (std::size_t i = 3; i <= argumentCount; ++i) {
            const std::optional<long long> n = qvos::ParseInt(qvos::ParamStr(i));
            if (!n) {
                TCSessionCore::ShowParameterError();
                return std::nullopt;
            }
            numbers.push_back(*n);
        }
    }
    // The count, the caller's handle, the runtime folders and the control folder with its 139
    // are the child side of the handshake; the exporter never posts 141.
    TCChildSession session;
    if (!session.Begin(argumentCount))
        return std::nullopt;
    TCXbsStart start;
    start.nodeFolder = session.NodeFolder();
    start.caller = session.Parent();
    start.numbers = std::move(numbers);
    return start;
}

} // namespace xbs
