/*
 * Builds the texts of the main window's loan detail area from the current ledger record.
 * readBorrowerDetail reads each field and formats its dates and money. It passes the settlement
 * and rate lines to settlementLines and the days overdue to overdueDaysText. Rate-table interest
 * is worked out only for loans that are not instalment loans. A record with an empty name gives a
 * detail whose other texts are all empty.
 */
#include "mainwin/borrowerdetail.h"

#include <cmath>

#include "core/numbers.h"
#include "interest/ratetable.h"
#include "store/ledger.h"

namespace hsb {

namespace {

// ⌊diff⌋ + "天" for a difference already known to be no less than zero
// within the tolerance (a difference just under zero counts as 0 days).
QString daysText(double diff)
{
    // A difference of 3.7 gives 3天. A tolerated -0.0001 floors to -1, hence the clamp to 0.
    const double days = std::floor(diff);
    return QString::number(days < 0 ? 0LL : static_cast<long long>(days)) + QStringLiteral("天");
}

}  // namespace

QString overdueDaysText(DateTime extension, DateTime due, DateTime now)
{
    // An extension date on or after the due date switches the count to the extension. For example,
    // with a due date of 1 March and an extension to 1 June, 10 June gives 9天 and 20 May gives an
    // empty text.
    const bool extended = atLeast(diffDays(extension, due), 0.0);
    if (extended) {
        const double sinceExtension = diffDays(now, extension);
        if (atLeast(sinceExtension, 0.0))
            return daysText(sinceExtension);
        return QString();  // the extension has not run out yet
    }
    const double sinceDue = diffDays(now, due);
    return atLeast(sinceDue, 0.0) ? daysText(sinceDue) : QString();
}

SettlementLines settlementLines(const SettlementInput &in)
{
    const QString r = QStringLiteral("利率") + floatText(in.rate) + QStringLiteral("‰");
    // Instalment loans show their repayment progress instead of a settlement date and table
    // interest, and the rate line is returned unchanged.
    if (in.mortgage)
        return {QStringLiteral("按揭还款方式 ") + in.repayMethod + QStringLiteral(" 已还款至") + in.instalmentPaid, r};
    if (!in.rateTable.isEmpty())
        return {dateTimeText(in.settledTo) + QStringLiteral("    表外应收利息") + floatText(in.tableInterest),
                r + QStringLiteral("执行") + in.rateTable};
    return {dateTimeText(in.settledTo) + QStringLiteral("    未设定执行利率表"), r};
}

QString guaranteeText(DateTime guarantee)
{
    return isEmptyDate(guarantee) ? QString() : dateText(guarantee);
}

BorrowerDetail readBorrowerDetail(RecordStore &st, const QString &dataDir, DateTime now)
{
    BorrowerDetail d;
    d.name = st.readText(lf::Name);
    // The early return skips every other read, including the rate-table lookup.
    if (d.name.isEmpty())
        return d;

    SettlementInput s;
    s.mortgage = isInstalmentLoan(st);
    s.repayMethod = st.readText(lf::RepayMethod);
    s.instalmentPaid = st.readText(lf::InstalmentPaid);
    s.rateTable = st.readText(lf::RateTable);
    s.settledTo = st.readDate(lf::SettledTo);
    s.rate = float(st.readDouble(lf::Rate));
    // For instalment loans tableInterest stays 0, and settlementLines does not use it on that
    // path.
    if (!s.mortgage)
        s.tableInterest = rateTableInterestForLoan(dataDir, s.rateTable, st.readDouble(lf::Balance), s.rate,
                                                   st.readText(lf::Nature), s.settledTo, datePart(now));
    const SettlementLines lines = settlementLines(s);

    d.address = st.readText(lf::Address);
    d.account = QString::number(st.readInt(lf::Account));
    d.balance = groupedMoneyText(st.readDouble(lf::Balance)) + QStringLiteral(" 元 原贷金额 ")
                + moneyText(st.readDouble(lf::Original)) + QStringLiteral(" 元");
    d.loanDate = dateTimeText(st.readDate(lf::LoanDate));
    d.dueDate = dateTimeText(st.readDate(lf::DueDate));
    d.timeLimit = dateText(st.readDate(lf::TimeLimit));
    d.interestPaid = groupedMoneyText(st.readDouble(lf::InterestPaid)) + QStringLiteral("元");
    d.settlement = lines.settlement;
    d.rateLine = lines.rate;
    d.classLine = st.readText(lf::Class5) + QStringLiteral("  (原四级: ") + st.readText(lf::Class4) + QStringLiteral(")");
    d.method = st.readText(lf::Method);
    d.guarantee = guaranteeText(st.readDate(lf::Guarantee));
    d.manager = st.readText(lf::Manager);
    d.remark = st.readText(lf::Remark);
    d.purpose = st.readText(lf::Purpose);
    d.extension = dateTimeText(st.readDate(lf::Extension));
    d.industry = st.readText(lf::Industry);
    d.kind = st.readText(lf::Kind);
    d.nature = st.readText(lf::Nature);
    d.assets = st.readText(lf::Assets);
    // The extension and due dates are read a second time here: once above for their display texts
    // and now as dates for the overdue count.
    d.overdue = overdueDaysText(st.readDate(lf::Extension), st.readDate(lf::DueDate), now);
    d.photo1 = st.readBytes(lf::Photo1);
    d.photo2 = st.readBytes(lf::Photo2);
    return d;
}

}  // namespace hsb
