/*
 * Keeps the handlers a main window registers per test code and, only while QV_TEST_CONTROL is set,
 * answers a test message from them before the window's own dispatch sees it.
 */
#include "projectmanager/ipc/test_control.h"

#include <cstdlib>

TCTestControl::TCTestControl()
{
    // A set but empty variable leaves the control inactive, as an unset one does.
    if (const char* file = std::getenv("QV_TEST_CONTROL"))
        file_ = file;
}

void TCTestControl::Query(TCTestQuery code, Handler handler)
{
    queries_[code] = std::move(handler);
}

void TCTestControl::Action(TCTestAction code, Handler handler)
{
    actions_[code] = std::move(handler);
}

std::optional<std::int64_t> TCTestControl::Answer(const qvos::Message& message) const
{
    if (!Active())
        return std::nullopt;
    const std::map<std::uint64_t, Handler>* handlers = nullptr;
    if (message.message == kTestQuery)
        handlers = &queries_;
    else if (message.message == kTestAction)
        handlers = &actions_;
    else
        return std::nullopt;
    const auto it = handlers->find(message.wParam);
    // An unregistered code is still consumed here: the test gets -1 and the window's dispatch
    // never sees it.
    if (it == handlers->end())
        return -1;
    return it->second(static_cast<std::int64_t>(message.lParam));
}
