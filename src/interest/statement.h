// The interest statement of a loan: its rate-table interest stretch by
// stretch (rateTableStatement), with the texts the statement window shows
// and prints. Works on values only; reading a loan takes the ledger's
// current record and changes nothing.
#pragma once

#include <QString>
#include <QStringList>

#include "interest/ratetable.h"

namespace hsb {

class RecordStore;

// What the statement needs of a loan record.
struct StatementLoan {
    int record = 0;
    QString name;        // 名
    qint64 account = 0;  // 科
    double balance = 0;  // 金
    float rate = 0.0f;   // 利率, the loan's own rate before its table starts
    QString nature;      // 性: collective exactly when "集体"
    DateTime settled = kEmptyDate;  // 止
    QString rateTable;   // sjy
};

// The loan of the ledger's current record.
StatementLoan statementLoanOfCurrent(const RecordStore &ledger);

// The statement of `loan` as of `today`, its table read from `dataDir`.
RateStatement loanStatement(const StatementLoan &loan, const QString &dataDir, DateTime today);

// The table of stretches: headings and one row's cells.
QStringList statementHeadings();
QStringList statementRowTexts(const RateSegment &s, DayRule rule);
// A stretch's or a sum's unrounded single-precision amount as text
// (nine significant digits tell every float apart).
QString unroundedText(float amount);
// Where the statement rounds, in words.
inline const QString kStatementRounding =
    QStringLiteral("各段利息不舍入(单精度),各段相加(单精度)后合计四舍五入到分");

// The lines of the printed page above the table (title, unit, borrower,
// account, balance, settled date, table) and below it (totals, date printed).
QStringList statementHeadLines(const StatementLoan &loan, const RateStatement &st, const QString &unitName);
QStringList statementFootLines(const RateStatement &st, DateTime printed);

}  // namespace hsb
