// The repayment window: what the officer collected from the borrower it was
// opened for (principal, interest, a new settled date, a collection visit),
// posted to that loan record with its journal line.
#pragma once

#include <QDialog>
#include <functional>

#include "collect/posting.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace hsb {

struct AppContext;
class GridView;
class WindowGeometry;

// What the window is opened with, besides its operation: the boxes the
// instalment schedule fills (repay::FromSchedule).
struct RepaymentPrefill {
    QString principal, interest, settled;
    QString instalmentDate;
};

class RepaymentWindow : public QDialog {
    Q_OBJECT
public:
    // Opens for loan record `record` of the ledger (the current store) to
    // do `operation` (repay::). `printGrid` is the main window's print
    // grid, for the receipt.
    RepaymentWindow(AppContext &ctx, int operation, int record, GridView *printGrid,
                    const RepaymentPrefill &prefill = {}, QWidget *parent = nullptr);

    // Once a posting has run, the borrower becomes the one the main window
    // comes back to.
    std::function<void(int record)> setCurrentRecord;

    QLabel *topLabel() const { return top_; }
    QLineEdit *principalBox() const { return principal_; }
    QLineEdit *interestBox() const { return interest_; }
    QLineEdit *collectionBox() const { return collection_; }
    QLineEdit *settledBox() const { return settled_; }
    QPushButton *okButton() const { return ok_; }
    // The box that has the focus when the window is first shown.
    QLineEdit *firstFocus() const { return first_; }
    bool timeLimitDue() const { return timeLimitDue_; }
    int record() const { return record_; }
    int operation() const { return operation_; }
    // The result of the last posting (kind Failed before any).
    const PostingResult &lastResult() const { return result_; }

    // Enter in the settled-date box, or "确定".
    void post();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *box(const QString &caption, int y);
    void enterIn(QLineEdit *b);

    AppContext &ctx_;
    int record_;
    int operation_;
    GridView *printGrid_;
    QString instalmentDate_;
    bool timeLimitDue_ = false;
    QLabel *top_;
    QLineEdit *principal_, *interest_, *collection_, *settled_;
    QLineEdit *first_ = nullptr;
    QPushButton *ok_;
    WindowGeometry *geometry_ = nullptr;
    PostingResult result_;
};

}  // namespace hsb
