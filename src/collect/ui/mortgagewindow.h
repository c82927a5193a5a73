// The instalment window: the schedule of an instalment loan under equal
// instalments or equal principal, its paid rows shaded, and the repayment of
// the next instalment; or a free instalment calculator tied to no borrower.
#pragma once

#include <QDialog>
#include <functional>

#include "collect/schedule.h"
#include "collect/ui/repaymentwindow.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolBar;

namespace hsb {

struct AppContext;
class InstalmentGrid;


class MortgageWindow : public QDialog {
    Q_OBJECT
public:
    // What the window opens as: the schedule of the ledger's current
    // record, or the free calculator.
    enum class Opens { ForBorrower, Calculator };
    // For a borrower with no loan current it says "未选中客户" and closes
    // (isClosedAtOpening).
    MortgageWindow(AppContext &ctx, Opens opens = Opens::ForBorrower, QWidget *parent = nullptr);

    // Opens the repayment window for the instalment; set by the opener.
    std::function<void(int record, const RepaymentPrefill &)> openRepayment;

    QLineEdit *principalBox() const { return principal_; }
    QLineEdit *rateBox() const { return rate_; }
    QComboBox *methodList() const { return method_; }
    QComboBox *termList() const { return term_; }
    QDateEdit *loanDate() const { return loanDate_; }
    QDateEdit *dueDate() const { return dueDate_; }
    InstalmentGrid *grid() const { return grid_; }
    QToolBar *toolBar() const { return toolbar_; }
    // Toolbar buttons by position: 0 open, 1 save, 3 preview, 4 print,
    // 6 compute, 7 repay (2 and 5 are separators).
    QAction *toolButton(int position) const;
    QLabel *statusPart(int part) const { return part == 1 ? status1_ : status2_; }
    bool isClosedAtOpening() const { return closedAtOpening_; }
    int record() const { return record_; }
    int firstUnpaidRow() const { return firstUnpaid_; }
    int offset() const { return offset_; }

    void computeSchedule();
    // "还款": the next instalment, after a question.
    void repayNext();
    void openScheduleFile();
    void saveScheduleFile();
    void printSchedule();
    // The pop-up menu "还贷款" with "还款" for the right button at `pos`,
    // when it applies; returns whether it was offered.
    bool rightButton(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void detach();
    void selectTerm(int months);
    void blockSelected();
    bool isInstalmentLoan() const;

    AppContext &ctx_;
    int record_ = 0;  // 0 for the calculator
    bool closedAtOpening_ = false;
    int offset_ = 0;
    int firstUnpaid_ = 0;
    bool allPaid_ = false;
    bool syncing_ = false;
    Schedule last_;
    QLineEdit *principal_, *rate_;
    QComboBox *method_, *term_;
    QDateEdit *loanDate_, *dueDate_;
    QToolBar *toolbar_;
    QList<QAction *> tools_;
    QLabel *status1_, *status2_;
    InstalmentGrid *grid_;
};

}  // namespace hsb
