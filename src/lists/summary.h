// The ledger summary: the outstanding balance overall and by four-level and
// five-level class, this year's lending and collections, and the table by
// accounting subject (科 without its last six digits). Reads the ledger;
// writes only the sorted working copy xdkm.kbt it groups the subjects from
// (or, for a ledger opened read-only, nothing: the subjects are grouped in
// memory).
#pragma once

#include <QString>
#include <vector>

#include "core/datetime.h"

namespace hsb {

class RecordStore;

struct AmountCount {
    double amount = 0;
    int count = 0;
};

struct SubjectRow {
    qint64 subject = 0;
    AmountCount balance, lent, collected;
};

struct LedgerSummary {
    AmountCount total;
    AmountCount class4[4];  // 正常 逾期 呆滞 呆账
    AmountCount class5[5];  // 正常 关注 次级 可疑 损失
    AmountCount lent, principal, interest;  // this year
    std::vector<SubjectRow> subjects;       // ascending subject
};

// The pass over the ledger (the current store, records 2 on) and the subject
// table from dataDir/xdkm.kbt, a copy of the named loans sorted by 科. The
// ledger stays current. False when the working copy cannot be made (the
// class lines are filled all the same).
bool computeLedgerSummary(RecordStore &ledger, const QString &dataDir, DateTime now, LedgerSummary &out);

// The same figures without a working copy: the subject table is grouped in
// memory, so a store opened read-only serves. Reads the current store only.
bool computeLedgerSummaryReading(const RecordStore &ledger, DateTime now, LedgerSummary &out);

// The text above the subject table, and the lines on this year's figures
// that follow it.
QString summaryClassText(const LedgerSummary &s);
QString summaryYearText(const LedgerSummary &s);

// The headings of the subject table, and one row's cells.
QStringList subjectTableHeadings();
QStringList subjectRowTexts(const SubjectRow &r);

}  // namespace hsb
