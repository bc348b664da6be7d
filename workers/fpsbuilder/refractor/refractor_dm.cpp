/*
 * Loads the node's reciprocal couples for the wave, gives a field to each receiver that either
 * source of a couple reaches between them, and walks the equations in three nested steps. NextPair
 * picks a couple and sets curFNs1, curFNs, xLo and xHi. NextFirstReceiver then walks receivers A
 * of the second source and keeps xA_. NextConjugateReceiver walks receivers B of the first source
 * at a base of BaseL..BaseU from A, so the calls must come in that order.
 */
#include "workers/fpsbuilder/refractor/refractor_dm.h"

#include "workers/fpsbuilder/hfps_params.h"
#include "workers/fpsbuilder/input_fingerprint.h"

#include <algorithm>

std::optional<double> THDM::SourceX(std::int32_t source)
{
    if (!p_tabSrc.FindKey({qvdb::Value(std::int64_t{source})}))
        return std::nullopt;
    return p_tabSrc.FieldByName("FX").AsFloat();
}

bool THDM::BuildPointTable()
{
    fieldCount = 0;
    const double rx = ResX();
    try {
        qvdb::Transaction unit(p_tabDev);
        for (const TCRcpCouple& c : pairSet) {
            const std::optional<double> xa = SourceX(c.FirstID);
            const std::optional<double> xb = SourceX(c.SecondID);
            if (!xa || !xb)
                continue;
            // The window is the span between the sources widened by ResX: xa = 100, xb = 300 and
            // ResX 5 give 95..305. When xa lies past xb, the couple adds nothing.
            const double x1 = *xa - rx;
            const double x2 = *xb + rx;
            if (!(x2 > x1))
                continue;
            qvdb::Query q(p_tabCat);
            q.AddSql("SELECT FNr, FXr, FZr FROM  \"raytime.db\"");
            q.AddSql("WHERE (FW = :w) AND ((FNs = :a) OR (FNs = :b)) AND (FXr >= :x1) AND "
                     "(FXr <= :x2)");
            q.SetParam("w", qvdb::Value(std::int64_t{params->wave}));
            q.SetParam("a", qvdb::Value(std::int64_t{c.FirstID}));
            q.SetParam("b", qvdb::Value(std::int64_t{c.SecondID}));
            q.SetParam("x1", qvdb::Value(x1));
            q.SetParam("x2", qvdb::Value(x2));
            for (q.Open(); !q.Eof(); q.Next()) {
                const std::int64_t fnr = q.Fields(0).AsInteger();
                // A receiver reached by several couples gets only one row and one field.
                if (p_tabDev.FindKey({qvdb::Value(std::string("R")), qvdb::Value(fnr)}))
                    continue;
                p_tabDev.AppendRecord({qvdb::Value(std::string("R")), qvdb::Value(fnr),
                                       qvdb::Value(fnr), qvdb::Value(q.Fields(1).AsFloat()),
                                       qvdb::Value(q.Fields(2).AsFloat())});
                ++fieldCount;
            }
        }
        unit.Commit();
        // Returns true also when no field is new but dvc.db already holds rows.
        return fieldCount > 0 || p_tabDev.RecordCount() > 0;
    } catch (const qvdb::TableError& e) {
        qvdb::SetLastError(e.what());
        return false;
    }
}

void THDM::AddFieldInputs(TCFingerprint& fingerprint)
{
    // The count and order of the couples enter too, so reordering the set changes the fingerprint.
    fingerprint.Add(std::int64_t{pairSet.SetID});
    fingerprint.Add(static_cast<std::int64_t>(pairSet.size()));
    for (const TCRcpCouple& c : pairSet) {
        fingerprint.Add(std::int64_t{c.FirstID});
        fingerprint.Add(std::int64_t{c.SecondID});
        fingerprint.Add(c.RcpTime);
    }
}

bool THDM::LoadPairSet(std::string* refusal)
{
    TCRefCurveSet set;
    // A set made for another wave is refused without touching refusal, and pairSet changes only on
    // success.
    if (!set.Load(folder_, refusal) || set.SetID != params->wave)
        return false;
    pairSet = std::move(set);
    return true;
}

bool THDM::NextPair(float& rcpTime, int& count)
{
    // A count of 0 starts the walk and receives the number of couples, skipped ones included; any
    // other count advances.
    if (count == 0) {
        count = static_cast<int>(pairSet.size());
        pair_ = 0;
    } else {
        ++pair_;
    }
    const double rx = ResX();
    // A couple whose source is missing from src.db has no place: it is passed over.
    for (; pair_ < pairSet.size(); ++pair_) {
        const TCRcpCouple& c = pairSet[pair_];
        const std::optional<double> xa = SourceX(c.FirstID);
        const std::optional<double> xb = SourceX(c.SecondID);
        if (!xa || !xb)
            continue;
        curFNs1 = c.FirstID;
        curFNs = c.SecondID;
        rcpTime = c.RcpTime;
        xLo = static_cast<float>(*xa - rx);
        xHi = static_cast<float>(*xb + rx);
        return true;
    }
    return false;
}

bool THDM::NextFirstReceiver(std::int32_t& receiver, float& x, int& count, float& time)
{
    qvdb::Query* q = StepWalk(0, p_tabCat, count, [this](qvdb::Query& query) {
        // A must leave room for a base of BaseL before xHi: xLo 95, xHi 305 and BaseL 50 allow A
        // in 95..255. With no room, the lambda sets no SQL and returns false.
        if (!(double(xHi) - params->BaseL - xLo > 0.0))
            return false;
        query.SetSql("SELECT FXr, FNr, FTo FROM \"raytime.db\" WHERE (FW = :w) AND (FNs = :b) "
                     "AND (FXr >= :lo) AND (FXr <= :hi) AND (FTo IS NOT NULL) ORDER BY FXr, FNr");
        query.SetParam("w", qvdb::Value(std::int64_t{params->wave}));
        query.SetParam("b", qvdb::Value(std::int64_t{curFNs}));
        query.SetParam("lo", qvdb::Value(double(xLo)));
        query.SetParam("hi", qvdb::Value(double(xHi) - params->BaseL));
        return true;
    });
    if (q == nullptr)
        return false;
    xA_ = q->Fields(0).AsFloat();
    x = static_cast<float>(xA_);
    receiver = static_cast<std::int32_t>(q->Fields(1).AsInteger());
    time = static_cast<float>(q->Fields(2).AsFloat());
    curFNr = receiver;
    return true;
}

bool THDM::NextConjugateReceiver(std::int32_t& receiver, float& x, int& count, float& time)
{
    qvdb::Query* q = StepWalk(1, p_tabCat, count, [this](qvdb::Query& query) {
        // With xA_ 120, BaseL 50, BaseU 250 and xHi 305, the range of B is 170..305, capped by
        // xHi. For an empty range the lambda sets no SQL and returns false.
        const double lo = xA_ + params->BaseL;
        const double hi = std::min(double(xHi), xA_ + params->BaseU);
        if (lo > hi)
            return false;
        query.AddSql("SELECT FXr, FNr, FTo FROM  \"raytime.db\"");
        query.AddSql("WHERE (FW = :w) AND (FNs = :a) AND  (FXr >= :lo) AND (FXr <= :hi) AND "
                     "(FTo IS NOT NULL)");
        query.AddSql("ORDER BY FXr, FNr");
        query.SetParam("w", qvdb::Value(std::int64_t{params->wave}));
        query.SetParam("a", qvdb::Value(std::int64_t{curFNs1}));
        query.SetParam("lo", qvdb::Value(lo));
        query.SetParam("hi", qvdb::Value(hi));
        return true;
    });
    if (q == nullptr)
        return false;
    x = static_cast<float>(q->Fields(0).AsFloat());
    receiver = static_cast<std::int32_t>(q->Fields(1).AsInteger());
    time = static_cast<float>(q->Fields(2).AsFloat());
    curFNr1 = receiver;
    return true;
}
