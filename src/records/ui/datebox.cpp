/*
 * A line edit with two small tool buttons laid over its right edge. The buttons and mouse presses
 * only emit signals, and the owning form decides whether to show or hide a calendar. When the box
 * loses focus, the typed text is rewritten as date text, unless the box has been switched to plain
 * text.
 */
#include "records/ui/datebox.h"

#include <QMouseEvent>
#include <QToolButton>

#include "records/loanrecords.h"

namespace hsb {

DateBox::DateBox(QWidget *parent) : QLineEdit(parent), down_(new QToolButton(this)), up_(new QToolButton(this))
{
    // The buttons take no focus, so clicking an arrow does not pull focus out of the box and
    // trigger the rewrite on focus loss.
    for (QToolButton *b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::ArrowCursor);
        b->setAutoRaise(true);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAccessibleName(QStringLiteral("收起日历"));
    down_->setAccessibleName(QStringLiteral("打开日历"));
    connect(down_, &QToolButton::clicked, this, &DateBox::calendarWanted);
    connect(up_, &QToolButton::clicked, this, &DateBox::calendarDismissed);
}

void DateBox::writeBack()
{
    if (takesDates_)
        setText(normalisedDateText(text()));
}

void DateBox::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const int w = 16;
    const int h = height() / 2;
    // The two buttons share the height. At height 24, h is 12: the up arrow sits at y 1 with
    // height 11, and the down arrow at y 12 with height 11.
    up_->setGeometry(width() - w - 1, 1, w, h - 1);
    down_->setGeometry(width() - w - 1, h, w, height() - h - 1);
    // The right text margin keeps typed text from running under the buttons.
    setTextMargins(0, 0, w, 0);
}

void DateBox::focusOutEvent(QFocusEvent *event)
{
    writeBack();
    QLineEdit::focusOutEvent(event);
}

void DateBox::mousePressEvent(QMouseEvent *event)
{
    // Both the left and the right button emit the signal, and the press still reaches the line
    // edit so it can place the cursor.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        emit mouseClicked();
    QLineEdit::mousePressEvent(event);
}

}  // namespace hsb
