// The interest calculator: the interest the current borrower owes between
// two dates, one segment at a time, by the individual or the collective
// day-count rule, with the formula of each segment and a running total.
#pragma once

#include <QDialog>
#include <QPointer>
#include <optional>

#include "interest/daycount.h"
#include "interest/statement.h"
#include "interest/ui/ratepickwindow.h"
#include "interest/ui/statementwindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace hsb {

struct AppContext;
class WindowGeometry;

class InterestWindow : public QDialog {
    Q_OBJECT
public:
    // How the window ended: closed, or handing the total over to posting
    // ("开始还款记帐") or to a notice with the interest ("打印催收通知").
    enum class Ending { Closed, Post, Notice };

    // Reads the current record of the ledger (the borrower shown).
    InterestWindow(AppContext &ctx, QWidget *parent = nullptr);
    ~InterestWindow() override;

    QLineEdit *principalBox() const { return principal_; }
    QLineEdit *rateBox() const { return rate_; }
    QLineEdit *startYear() const { return sy_; }
    QLineEdit *startMonth() const { return sm_; }
    QLineEdit *startDay() const { return sd_; }
    QLineEdit *endYear() const { return ey_; }
    QLineEdit *endMonth() const { return em_; }
    QLineEdit *endDay() const { return ed_; }
    QRadioButton *individualButton() const { return individual_; }
    QRadioButton *collectiveButton() const { return collective_; }
    QPushButton *segmentButton() const { return segment_; }
    QPushButton *totalButton() const { return total_; }
    QPushButton *postButton() const { return post_; }
    QPushButton *noticeButton() const { return notice_; }
    QPushButton *closeButton() const { return close_; }
    QPushButton *statementButton() const { return statement_; }
    StatementWindow *statementWindow() const { return statementWindow_; }
    QLabel *resultLabel() const { return result_; }
    QLabel *explanationLabel() const { return explain_; }
    QLabel *endLabel() const { return endLabel_; }
    RatePickWindow *ratePick() const { return pick_; }
    WindowGeometry *geometryKeeper() const { return geometry_; }

    void chooseRule(DayRule rule);
    void computeSegmentNow();
    void showTotal();
    void openRatePick();
    // "明细": the loan's rate-table interest stretch by stretch, in a window
    // of its own (window-modal, so the calculator waits for it).
    void showStatement();
    // Handed over by the rate-pick window: the end date and the rate in
    // force before it.
    void fillEndFromPick(DateTime end, const QString &rateText);

    // The borrower the window was opened for: its record number, rate table
    // and own rate stay the ones used, wherever the ledger moves meanwhile.
    int record() const { return record_; }
    QString rateTableName() const { return sjy_; }
    float ownRate() const { return ownRate_; }

    // "开始还款记帐": with a total, the window ends with Ending::Post (the
    // opener posts); "打印催收通知": it ends with Ending::Notice.
    void handOverToPosting();
    void handOverToNotice();
    Ending ending() const { return ending_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *box(const QString &name, QRect r);
    void enterReleased(QLineEdit *box);
    std::optional<DayRule> rule() const;

    AppContext &ctx_;
    QLineEdit *principal_, *rate_, *sy_, *sm_, *sd_, *ey_, *em_, *ed_;
    QRadioButton *individual_, *collective_;
    QPushButton *segment_, *total_, *post_, *notice_, *close_, *statement_;
    QLabel *result_, *explain_, *endLabel_;
    QPointer<RatePickWindow> pick_;
    QPointer<StatementWindow> statementWindow_;
    WindowGeometry *geometry_ = nullptr;
    // The loan as it was when the window opened.
    QString mortgage_, instalment_, sjy_, name_;
    DateTime settled_ = kEmptyDate;
    float ownRate_ = 0.0f;
    int record_ = 0;
    Ending ending_ = Ending::Closed;
    StatementLoan loan_;
};

}  // namespace hsb
