// A box that takes a date typed as eight digits or as date text and shows
// it as date text once it loses the focus, with a small spin button whose
// down arrow asks for the calendar and whose up arrow dismisses it.
#pragma once

#include <QLineEdit>

class QToolButton;

namespace hsb {

class DateBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

    // Off: the box takes plain text (the lookup mask), nothing is rewritten.
    void setTakesDates(bool on) { takesDates_ = on; }
    bool takesDates() const { return takesDates_; }
    // Rewrites a typed date as date text; other text stays as it is.
    void writeBack();

    QToolButton *downButton() const { return down_; }
    QToolButton *upButton() const { return up_; }

signals:
    void calendarWanted();
    void calendarDismissed();
    void mouseClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QToolButton *down_;
    QToolButton *up_;
    bool takesDates_ = true;
};

}  // namespace hsb
