/*
 * Sorts the ledger in one scan into settled loans (balance zero) and loans whose year totals are
 * not yet zero. Inside one store batch it clears those totals, marks the settled records deleted
 * and purges them. Any failed step rolls the batch back, and record 1 is made current on either
 * path.
 */
#include "safety/carryover.h"

#include <vector>

#include "core/numbers.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb {

CarryOverResult carryOver(RecordStore &store)
{
    CarryOverResult r;
    std::vector<int> settled, totals;
    const bool scanned = store.scanFields({lf::Balance, lf::YearPrincipal, lf::YearInterest},
                                          [&](int no, const std::vector<Value> &v) {
                                              // Record 1 is the header and is never counted,
                                              // cleared or removed.
                                              if (no < 2)
                                                  return;
                                              // A settled loan is only removed, not cleared; loans
                                              // whose totals are already zero are not rewritten,
                                              // so cleared counts only the records changed.
                                              if (isZero(v[0].toDouble()))
                                                  settled.push_back(no);
                                              else if (v[1].toDouble() != 0.0 || v[2].toDouble() != 0.0)
                                                  totals.push_back(no);
                                          });
    if (!scanned)
        return r;
    RecordStore::Batch batch(store);
    if (!batch.ok())
        return r;
    bool ok = true;
    // Record numbers stay put until the purge, so the marks and the writes
    // can go in any order.
    for (int no : totals) {
        ok = store.go(no) && store.writeDouble(lf::YearPrincipal, 0.0) && store.writeDouble(lf::YearInterest, 0.0);
        if (!ok)
            break;
    }
    for (int no : settled) {
        if (!ok)
            break;
        ok = store.go(no) && store.deleteRecord();
    }
    // The purge runs only when something was marked, so with no settled loans the record numbers
    // stay as they are.
    if (ok && !settled.empty())
        ok = store.purge();
    if (!ok || !batch.commit()) {
        batch.rollback();
        store.go(1);
        return r;
    }
    store.go(1);
    r.ok = true;
    r.removed = int(settled.size());
    r.cleared = int(totals.size());
    return r;
}

}  // namespace hsb
