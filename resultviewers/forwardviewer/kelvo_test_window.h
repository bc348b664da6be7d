// For the viewer's window tests: the window started on a node as the manager starts it, the
// current ray set made of every ray or of every second source, and the message log's lines.
#pragma once

#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_main_win.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvotest
{

// Lines of the message log holding the text.
inline int LogCount(const std::string& text)
{
    int n = 0;
    for (const std::string& l : qvtest::MessageLogLines())
        n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

inline bool LogHas(const std::string& text)
{
    return LogCount(text) > 0;
}

// One start of the window on a node, with launch number 7.
struct KelvoStart : viewertest::TViewerStartOf<TKelvoDM, TKelvoMainWin> {
    explicit KelvoStart(const std::string& node) : TViewerStartOf(node, "kelvo2") {}
    // The current ray set, accepted as a sample is, with every show flag on: every ray, or
    // the rays of every second source from the first.
    void Sample(bool all = true)
    {
        TCQueryData& plan = dm->GetQueryData();
        plan.AllRays = all;
        if (!all) {
            plan.SrcJ = 2;
            plan.SrcK = 1;
        }
        plan.SetShowFlags(true, true, true, true, true);
        ASSERT_EQ(dm->MakeSample(), TKelvoData::msDone) << dm->LastError();
        w->SampleAccepted();
    }
    void SampleAllRays() { Sample(true); }
};

} // namespace kelvotest
