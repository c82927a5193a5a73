// The new-year carry-over: loans repaid in full (balance zero within 1e-7)
// leave the ledger, and the year's collected principal (b) and interest (x)
// of every other loan go back to zero. The header record stays as it is.
// All of it is one store transaction: after a failure or a crash the ledger
// is as it was before.
#pragma once

namespace hsb {

class RecordStore;

struct CarryOverResult {
    bool ok = false;
    int removed = 0;  // settled loans taken out
    int cleared = 0;  // loans whose year totals were set to 0
};

// Works on the current store, which must be the ledger; record 1 is current
// afterwards.
CarryOverResult carryOver(RecordStore &store);

}  // namespace hsb
