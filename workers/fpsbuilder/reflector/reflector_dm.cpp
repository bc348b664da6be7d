/*
 * Fills dvc.db with a row for each receiver that has rays of the wave and a row for each source
 * with rays, then serves the equation walk. NextSource steps over the source rows and stores the
 * source number in curFNs, which the NextReceiver query reads, so a source must be fetched before
 * its receivers. Field ids are receiver numbers, or a source's negated number when no receiver
 * sits at its place; fieldCount counts the distinct fields.
 */
#include "workers/fpsbuilder/reflector/reflector_dm.h"

#include "workers/fpsbuilder/hfps_params.h"

bool TLDM::BuildPointTable()
{
    fieldCount = 0;
    const int wave = params->wave;
    try {
        qvdb::Transaction unit(p_tabDev);
        // A receiver row's field id is its own number, and each such row adds one field.
        for (p_tabRcv.First(); !p_tabRcv.Eof(); p_tabRcv.Next()) {
            const std::int64_t fn = p_tabRcv.FieldByName("FN").AsInteger();
            if (!ReceiverHasRays(wave, static_cast<int>(fn)))
                continue;
            p_tabDev.AppendRecord({qvdb::Value(std::string("R")), qvdb::Value(fn), qvdb::Value(fn),
                                   qvdb::Value(p_tabRcv.FieldByName("FX").AsFloat()),
                                   qvdb::Value(p_tabRcv.FieldByName("FZ").AsFloat())});
            ++fieldCount;
        }
        p_tabCat.SetIndexName("WNsXr");
        for (p_tabSrc.First(); !p_tabSrc.Eof(); p_tabSrc.Next()) {
            const std::int64_t fn = p_tabSrc.FieldByName("FN").AsInteger();
            // The catalog range on wave and source number shows whether this source has any ray; a
            // source without rays gets no row.
            p_tabCat.SetRange({qvdb::Value(std::int64_t{wave}), qvdb::Value(fn)},
                              {qvdb::Value(std::int64_t{wave}), qvdb::Value(fn)});
            if (p_tabCat.RecordCount() == 0)
                continue;
            const double x = p_tabSrc.FieldByName("FX").AsFloat();
            const double z = p_tabSrc.FieldByName("FZ").AsFloat();
            // A source on a receiver's place uses that receiver's field.
            const int at = FindReceiverAt(static_cast<float>(z), static_cast<float>(x));
            // For example, source 12 with no receiver in reach gets field -12 and adds a field,
            // while at receiver 40's place it gets 40 and adds none.
            const std::int64_t fe = at != 0 ? std::int64_t{at} : -fn;
            p_tabDev.AppendRecord({qvdb::Value(std::string("S")), qvdb::Value(fn), qvdb::Value(fe),
                                   qvdb::Value(x), qvdb::Value(z)});
            if (fe < 0)
                ++fieldCount;
        }
        p_tabCat.CancelRange();
        p_tabCat.SetIndexName("");
        unit.Commit();
        return true;
    } catch (const qvdb::TableError& e) {
        qvdb::SetLastError(e.what());
        return false;
    }
}

bool TLDM::ReceiverHasRays(int wave, int receiver)
{
    qvdb::Query q(p_tabCat);
    q.AddSql("SELECT COUNT(*) FROM  \"raytime.db\"");
    q.AddSql("WHERE FW = :w AND FNr = :r");
    q.SetParam("w", qvdb::Value(std::int64_t{wave}));
    q.SetParam("r", qvdb::Value(std::int64_t{receiver}));
    q.Open();
    return !q.Eof() && q.Fields(0).AsInteger() != 0;
}

int TLDM::FindReceiverAt(float z, float x)
{
    // The box is open: with x = 100 and ResX 5, a receiver must lie strictly between 95 and 105,
    // and likewise in z. A result of 0 means no receiver was found.
    const double rx = ResX(), rz = ResZ();
    qvdb::Query q(p_tabDev);
    q.AddSql("SELECT FId FROM  \"dvc.db\"");
    q.AddSql("WHERE (FD = 'R') AND (FX > :x0) AND (FX < :x1) AND (FZ > :z0) AND (FZ < :z1)");
    q.SetParam("x0", qvdb::Value(x - rx));
    q.SetParam("x1", qvdb::Value(x + rx));
    q.SetParam("z0", qvdb::Value(z - rz));
    q.SetParam("z1", qvdb::Value(z + rz));
    q.Open();
    return q.Eof() ? 0 : static_cast<int>(q.Fields(0).AsInteger());
}

bool TLDM::IsForwardPair(const std::pair<std::int32_t, std::int32_t>& ray, bool /*firstPass*/)
{
    // A source or receiver that cannot be found counts as forward. Otherwise forward means the
    // source is not to the right of the receiver, equal x included; firstPass is ignored.
    if (!p_tabSrc.FindKey({qvdb::Value(std::int64_t{ray.first})}))
        return true;
    const double xs = p_tabSrc.FieldByName("FX").AsFloat();
    if (!p_tabRcv.FindKey({qvdb::Value(std::int64_t{ray.second})}))
        return true;
    return xs <= p_tabRcv.FieldByName("FX").AsFloat();
}

bool TLDM::NextSource(std::int32_t& fieldId, float& x, int& count)
{
    qvdb::Query* q = StepWalk(0, p_tabDev, count, [](qvdb::Query& query) {
        query.SetSql("SELECT FId, FE, FX FROM \"dvc.db\" WHERE FD = 'S' ORDER BY FId");
        return true;
    });
    if (q == nullptr)
        return false;
    // The source number goes to curFNs for NextReceiver, while the caller gets the field id from
    // FE.
    curFNs = static_cast<std::int32_t>(q->Fields(0).AsInteger());
    fieldId = static_cast<std::int32_t>(q->Fields(1).AsInteger());
    x = static_cast<float>(q->Fields(2).AsFloat());
    return true;
}

bool TLDM::NextReceiver(std::int32_t& receiver, float& x, int& count, float& time)
{
    // Selects rays of the wave from curFNs in x order, with the receiver number breaking ties; the
    // receiver is then kept in curFNr.
    qvdb::Query* q = StepWalk(1, p_tabCat, count, [this](qvdb::Query& query) {
        // A ray without an observed time has no equation.
        query.SetSql("SELECT FNr, FXr, FTo FROM \"raytime.db\" WHERE (FW = :w) AND (FNs = :s) "
                     "AND (FTo IS NOT NULL) ORDER BY FXr, FNr");
        query.SetParam("w", qvdb::Value(std::int64_t{params->wave}));
        query.SetParam("s", qvdb::Value(std::int64_t{curFNs}));
        return true;
    });
    if (q == nullptr)
        return false;
    receiver = static_cast<std::int32_t>(q->Fields(0).AsInteger());
    x = static_cast<float>(q->Fields(1).AsFloat());
    time = static_cast<float>(q->Fields(2).AsFloat());
    curFNr = receiver;
    return true;
}
