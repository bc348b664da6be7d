/*
 * Builds the refractor's point sets: for each couple from dm_, each first receiver whose time
 * field loads into f2_ and each conjugate receiver whose field loads into f1_, it asks solver_ for
 * points at time tb + ta - rcp and stores them. Record 143 opens the stage and 144 reports
 * progress. A stop returns 21 and failures return 26 or 28; otherwise EndResult decides the
 * result.
 */
#include "workers/fpsbuilder/refractor/refractor_stages.h"

#include "foundation/dbtables/table.h"

#include <algorithm>
#include <cmath>

int TCFpsThreadH::BuildPointSets()
{
    Post(143, 0);
    int p = -1;
    int couples = 0;
    float rcp = 0.0f;
    while (dm_.NextPair(rcp, couples)) {
        ++p;
        int a = -1;
        int firsts = 0;
        std::int32_t ra = 0;
        float xa = 0.0f, ta = 0.0f;
        while (dm_.NextFirstReceiver(ra, xa, firsts, ta)) {
            ++a;
            // Checked once per first receiver, so a stop is seen only after the current conjugate
            // loop ends.
            if (StopAsked())
                return 21;
            const FieldLoad fa = dm_.LoadTimeField(ra, f2_);
            if (fa == FieldLoad::Failed) {
                SetError(qvdb::LastError());
                return 26;
            }
            // A missing field (a point stage 1 could not seed) adds no point.
            if (fa == FieldLoad::Missing)
                continue;
            int seconds = 0;
            int k = 0;
            std::int32_t rb = 0;
            float xb = 0.0f, tb = 0.0f;
            while (dm_.NextConjugateReceiver(rb, xb, seconds, tb)) {
                const FieldLoad fb = dm_.LoadTimeField(rb, f1_);
                if (fb == FieldLoad::Failed) {
                    SetError(qvdb::LastError());
                    return 28;
                }
                // A Missing conjugate field adds no points but still counts toward progress.
                if (fb == FieldLoad::Loaded) {
                    solver_.SelectPoints(xb, xa, tb + ta - rcp);
                    if (!dm_.StoreFeasiblePoints(solver_.List)) {
                        SetError(qvdb::LastError());
                        return 26;
                    }
                }
                ++k;
                // Nested fractions, e.g. couple 0 of 2, first 1 of 4 and conjugate 5 of 10 give
                // ((0.5 + 1) / 4 + 0) / 2 = 0.1875, sent as 19.
                const double share =
                    ((double(k) / seconds + a) / std::max(firsts, 1) + p) / std::max(couples, 1);
                Progress(144, static_cast<int>(std::trunc(share * 100.0 + 0.5)));
            }
        }
    }
    return EndResult();
}
