// Collection notices ("催收通知书") and repayment certificates ("还款证明"):
// plain texts with "\r\n" line breaks built from a loan record, for the
// main window's text view and the printer. A run of notices sets out 20
// borrowers a page, two copies each.
#pragma once

#include <QString>
#include <optional>

#include "core/datetime.h"

namespace hsb {

class RecordStore;

struct NoticeFields {
    QString name;                   // 名
    DateTime loanDate = kEmptyDate; // 借
    DateTime dueDate = kEmptyDate;  // 到
    DateTime settled = kEmptyDate;  // 止
    double balance = 0.0;           // 金
    QString memo;                   // 备, the repayment history
};

// The fields of the ledger's current record.
NoticeFields readNoticeFields(const RecordStore &ledger);
// The date interest is settled to, or the loan date when it never was.
DateTime noticeDate(const NoticeFields &f);

// One copy of the notice. With `interestTotal` the notice asks the borrower
// to bring that interest (rounded to 2 decimals).
QString noticeText(const NoticeFields &f, const QString &unitName, DateTime today,
                   std::optional<double> interestTotal = std::nullopt);
// The text box for one borrower: a space and two copies.
QString singleNotice(const NoticeFields &f, const QString &unitName, DateTime today,
                     std::optional<double> interestTotal = std::nullopt);
QString certificateText(const NoticeFields &f, DateTime today);

// A run of notices over the ledger, 20 records a page, every record taken
// whatever its state.
class NoticeRun {
public:
    static constexpr int kPerPage = 20;
    // Page 0 from `startRecord` (the header record or no record: the first
    // loan). The ledger's current record is moved.
    QString start(RecordStore &ledger, int startRecord, const QString &unitName, DateTime today);
    // The next page; empty when the run has ended.
    QString next(RecordStore &ledger, const QString &unitName, DateTime today);
    bool active() const { return active_; }
    int page() const { return page_; }
    // Whether records remain after the last page set out.
    bool hasMore() const { return active_; }

private:
    QString pageFrom(RecordStore &ledger, int first, const QString &unitName, DateTime today);
    bool active_ = false;
    int page_ = 0;
    int nextRecord_ = 0;
};

}  // namespace hsb
