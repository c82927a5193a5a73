// The interest statement of a loan. See statement.h.
#include "interest/statement.h"

#include "core/numbers.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb {

// Copies the current record's fields into plain values, so the result no longer depends on where
// the store moves afterwards.
StatementLoan statementLoanOfCurrent(const RecordStore &st)
{
    StatementLoan l;
    l.record = st.recordNumber();
    l.name = st.readText(lf::Name);
    l.account = st.readInt(lf::Account);
    l.balance = st.readDouble(lf::Balance);
    // The rate is stored as a double and narrowed to float, the precision that the rate-table sums
    // use.
    l.rate = float(st.readDouble(lf::Rate));
    l.nature = st.readText(lf::Nature);
    l.settled = st.readDate(lf::SettledTo);
    l.rateTable = st.readText(lf::RateTable);
    return l;
}

RateStatement loanStatement(const StatementLoan &loan, const QString &dataDir, DateTime today)
{
    return rateTableStatementForLoan(dataDir, loan.rateTable, loan.balance, loan.rate, loan.nature, loan.settled,
                                     today);
}

QStringList statementHeadings()
{
    return {QStringLiteral("起日"),     QStringLiteral("止日(不计)"), QStringLiteral("天数"),
            QStringLiteral("利率表行"), QStringLiteral("执行日期"),   QStringLiteral("月利率‰"),
            QStringLiteral("规则"),     QStringLiteral("算式"),       QStringLiteral("利息")};
}

// The cells match statementHeadings one for one. Row 0 marks the loan's own rate, so the row cell
// reads 贷款利率 and the execution-date cell stays blank.
QStringList statementRowTexts(const RateSegment &s, DayRule rule)
{
    return {dateText(s.from),
            dateText(s.to),
            QString::number(s.days),
            s.row ? QString::number(s.row) : QStringLiteral("贷款利率"),
            s.row ? dateText(s.rowDate) : QString(),
            floatText(s.rate),
            ruleName(rule),
            s.formula,
            numberText(roundTo(double(s.amount), 2))};
}

QString unroundedText(float amount)
{
    // The 'g' format with 9 significant digits is enough to print any float so that two different
    // floats never show the same text.
    return QString::number(double(amount), 'g', 9);
}

QStringList statementHeadLines(const StatementLoan &loan, const RateStatement &st, const QString &unitName)
{
    return {QStringLiteral("利息明细"),
            QStringLiteral("单位: ") + unitName,
            QStringLiteral("借款人: ") + loan.name,
            QStringLiteral("账号: ") + intText(loan.account),
            QStringLiteral("余额: ") + numberText(loan.balance) + QStringLiteral("元"),
            QStringLiteral("利息结止: ") + dateText(loan.settled) + QStringLiteral("  计至: ")
                + dateText(datePart(st.today)) + QStringLiteral("(不含)"),
            QStringLiteral("利率表: ") + loan.rateTable + QStringLiteral("  规则: ") + ruleName(st.rule)};
}

QStringList statementFootLines(const RateStatement &st, DateTime printed)
{
    // Both sums are printed: the single-precision sum as it was added up, and that sum rounded to
    // 2 decimals. After them come the rounding rule in words and the print date.
    return {QStringLiteral("合计(未舍入): ") + unroundedText(st.unrounded) + QStringLiteral("元"),
            QStringLiteral("合计: ") + numberText(st.total) + QStringLiteral("元"),
            kStatementRounding,
            QStringLiteral("打印日期: ") + dateText(datePart(printed))};
}

}  // namespace hsb
