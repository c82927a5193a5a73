// The two small query dialogs: a year (or a year and a month) of one date
// field, and the lower and upper bounds of an amount, a date or a loan term.
// Each reads its boxes into a list query over the current store; building
// and showing the list is the caller's.
#pragma once

#include <QDialog>
#include <optional>

#include "find/listquery.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace hsb {

struct AppContext;
struct YearMonthKind;
struct IntervalKind;

class YearMonthQueryWindow : public QDialog {
    Q_OBJECT
public:
    // `code` is the year/month kind (ymk::).
    YearMonthQueryWindow(AppContext &ctx, int code, QWidget *parent = nullptr);

    QLabel *promptLabel() const { return prompt_; }
    QLineEdit *yearBox() const { return year_; }
    QLineEdit *monthBox() const { return month_; }
    QLabel *monthLabel() const { return monthLabel_; }
    QPushButton *okButton() const { return ok_; }

    // After "确定": the query over the store that was current.
    const std::optional<ListQuery> &query() const { return query_; }
    int year() const { return y_; }
    int month() const { return m_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void confirm();

    AppContext &ctx_;
    const YearMonthKind *kind_;
    QLabel *prompt_, *monthLabel_;
    QLineEdit *year_, *month_;
    QPushButton *ok_;
    std::optional<ListQuery> query_;
    int y_ = 0, m_ = 0;
};

class IntervalQueryWindow : public QDialog {
    Q_OBJECT
public:
    // `code` is the interval kind (ivk::).
    IntervalQueryWindow(AppContext &ctx, int code, QWidget *parent = nullptr);

    QLabel *promptLabel() const { return prompt_; }
    QLabel *secondPromptLabel() const { return prompt2_; }
    QLabel *fromLabel() const { return fromLabel_; }
    QLabel *toLabel() const { return toLabel_; }
    QLabel *hintLabel() const { return hint_; }
    QLineEdit *box(int n) const { return boxes_[n - 1]; }  // 1 to 4
    QPushButton *okButton() const { return ok_; }

    const std::optional<ListQuery> &query() const { return query_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void confirm();

    AppContext &ctx_;
    const IntervalKind *kind_;
    QLabel *prompt_, *prompt2_, *fromLabel_, *toLabel_, *hint_;
    QLineEdit *boxes_[4];
    QPushButton *ok_;
    std::optional<ListQuery> query_;
};

}  // namespace hsb
