// What the detail area of the main window shows for one loan: the stored
// values with a few formatted together, the settlement and rate lines, and
// the days overdue. Texts only; the window puts them into its labels.
#pragma once

#include <QByteArray>
#include <QString>

#include "core/datetime.h"

namespace hsb {

class RecordStore;

// Days overdue: counted from the due date, or from the extended due date
// when the loan has been extended (an extension date before the due date
// does not count). "0天" on the day itself; empty before it, and while an
// extension has not yet run out.
QString overdueDaysText(DateTime extension, DateTime due, DateTime now);

// The line beside "息 结 止 日" and the rate line at the top right.
struct SettlementLines {
    QString settlement;
    QString rate;
};

struct SettlementInput {
    bool mortgage = false;   // 按揭 is "是"
    QString repayMethod;     // 还款方式
    QString instalmentPaid;  // 第几期
    QString rateTable;       // sjy
    DateTime settledTo = kEmptyDate;  // 止
    float rate = 0.0f;       // 利率, monthly per mille
    float tableInterest = 0.0f;  // interest receivable by the rate table
};
SettlementLines settlementLines(const SettlementInput &in);

// The guarantee limit: its date text when set, nothing otherwise.
QString guaranteeText(DateTime guarantee);

// Every text of the detail area for one loan.
struct BorrowerDetail {
    QString name;        // 名, the name line
    QString address;     // 客户地址
    QString account;     // 科目帐号
    QString balance;     // 贷款余额
    QString loanDate;    // 贷款日期
    QString dueDate;     // 到期日期
    QString timeLimit;   // 诉讼时效
    QString interestPaid;  // 累计结息
    QString settlement;  // 息结止日
    QString rateLine;    // the rate line
    QString classLine;   // 贷款形态
    QString method;      // 贷款方式
    QString guarantee;   // 担保时效
    QString manager;     // 客户经理
    QString remark;      // 附加备注
    QString purpose;     // 贷款用途
    QString extension;   // 展期日期
    QString industry;    // 所属行业
    QString kind;        // 贷款种类
    QString nature;      // 客户性质
    QString assets;      // 抵债资产
    QString overdue;     // 逾期天数
    QByteArray photo1;   // borrower
    QByteArray photo2;   // guarantor
};

// Reads the current record of `store` (a ledger). The rate-table interest
// is worked out up to the date of `now` for every loan that is not an
// instalment loan and has a name; its table is looked up in `dataDir`.
BorrowerDetail readBorrowerDetail(RecordStore &store, const QString &dataDir, DateTime now);

}  // namespace hsb
