// The office's two day-count rules and the interest of one segment as the
// interest calculator computes it, with the running totals it hands over to
// repayment posting and to the collection notice.
//
// Individual borrowers ("个体"): months of 30 days. Collective borrowers
// ("集体"): actual calendar days. Both count the start day and not the end
// day ("算头不算尾").
#pragma once

#include <QString>
#include <optional>

#include "core/datetime.h"

namespace hsb {

enum class DayRule { Individual, Collective };

// The rule of a loan from its `性`: collective exactly when "集体",
// individual otherwise.
DayRule ruleForNature(const QString &nature);
// The rule the calculator selects by itself when it opens: individual for
// "个体", collective for "集体", none for anything else (the user chooses).
std::optional<DayRule> preselectedRule(const QString &nature);

// Texts of the calculator.
inline const QString kChooseRuleText = QStringLiteral("请先选择个体还是集体一路敲回车即可");
inline const QString kIndividualRuleText =
    QStringLiteral("个体贷款按每月30天数计算,不含止日!!!,即算头不算尾.特此说明.");
inline const QString kCollectiveRuleText = QStringLiteral(
    "集体贷款按实际天数计算,即月大31天,月小30天,2月28天或29天,不含止日!!!,即算头不算尾.特此说明.");
inline const QString kEndBeforeStartMessage = QStringLiteral("结止日期填写可能有误,比起始日期还小!");
inline const QString kInterestNotReadyMessage = QStringLiteral("利息还没算好");

// The explanation text of a rule (kIndividualRuleText or kCollectiveRuleText).
QString ruleExplanation(DayRule rule);

// Collective rule: the whole number of days from start to end (rounded
// down, so a time of day at the end never adds a day).
int collectiveDays(DateTime start, DateTime end);
// Individual rule from calendar parts given as typed numbers:
// 360 * (y2 - y1) + 30 * (m2 - m1) + (d2 - d1), each difference truncated
// to a whole number.
int individualDays(double y1, double m1, double d1, double y2, double m2, double d2);
// Either rule between two dates (the individual rule from their calendar
// parts).
int ruleDays(DayRule rule, DateTime start, DateTime end);

// What the calculator's boxes hold, as text.
struct SegmentInput {
    QString principal;
    QString rate;  // monthly, per mille
    QString startYear, startMonth, startDay;
    QString endYear, endMonth, endDay;
};

enum class SegmentStatus {
    Ok,
    EndBeforeStart,  // the end date is before the start date: kEndBeforeStartMessage
    NoRule,          // no rule chosen: nothing computed
    NotANumber,      // the principal or the rate is no finite number: badBox names the box
};

struct SegmentResult {
    SegmentStatus status = SegmentStatus::NoRule;
    bool ok() const { return status == SegmentStatus::Ok; }
    QString badBox;  // NotANumber: "本金" or "月利率"
    // Start-day and end-day texts after the individual rule's rewrite of
    // exactly "31" to "30" (unchanged otherwise); the boxes show them.
    QString startDay, endDay;
    int days = 0;                   // n, by the chosen rule
    double principal = 0.0;         // P as read from the principal box
    float rate = 0.0f;              // r, held in single precision
    double interest = 0.0;          // P * r * n / 30000, unrounded
    double rounded = 0.0;           // interest rounded to 2 decimals
    DateTime lastDay = kEmptyDate;  // the last day interest was computed for
    QString formula;                // the explanation label's text
};

// The formula of one segment after the calculator's heading line:
// "10000(元) X 5.31(月息) X 31(天) ÷ 30 ÷ 1000".
QString segmentFormula(const QString &principalText, const QString &rateText, int days);
// The rule's name as the calculator's radio buttons show it: "个体", "集体".
QString ruleName(DayRule rule);

// Computes one segment. The end-before-start check runs first, on the dates
// built from the boxes as typed (out-of-range parts clamped); then the rule
// applies. With no rule the result is NoRule (after the check).
SegmentResult computeSegment(const SegmentInput &in, std::optional<DayRule> rule);

// The start date the calculator proposes when a rule is clicked: the day
// after the instalment date in `第几期` (an instalment loan, `按揭` "是", with
// `第几期` not empty) or else after `止`; under the individual rule a base on
// the 30th of a 31-day month skips the 31st.
DateTime proposedStartDate(const QString &mortgage, const QString &instalmentText, DateTime settled,
                           std::optional<DayRule> rule);

// InterestTotal, InterestPrincipal and InterestLastDay: the calculator's
// results, read by repayment posting and by the collection notice.
class InterestSession {
public:
    double total() const { return total_; }
    double principal() const { return principal_; }
    DateTime lastDay() const { return lastDay_; }
    bool hasTotal() const;  // the total is not zero (beyond 1e-7)

    // A computed segment: adds its unrounded interest to the total and
    // takes its principal and last day. Segments that were not computed
    // change nothing.
    void accumulate(const SegmentResult &segment);
    // The principal box's text changed (also when the calculator opens and
    // fills it): a new total starts.
    void principalTextChanged() { total_ = 0.0; }
    // Posting clears the total and the principal before it posts.
    void clearForPosting()
    {
        total_ = 0.0;
        principal_ = 0.0;
    }

private:
    double total_ = 0.0;
    double principal_ = 0.0;
    DateTime lastDay_ = kEmptyDate;
};

}  // namespace hsb
