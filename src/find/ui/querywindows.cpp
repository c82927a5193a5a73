/*
 * Builds the two query dialogs with fixed geometry, validators on their boxes, and an event filter
 * on every box. The filter swallows the Enter press and acts on the release: it moves focus to the
 * next box, or makes "确定" the default button and focuses it. confirm reads the boxes and builds
 * the ListQuery over the current store, recording at that moment whether the search runs within
 * results. It then accepts, and the caller takes query(). The interval dialog stays open with a
 * warning when a bound cannot be read.
 */
#include "find/ui/querywindows.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "app/context.h"
#include "app/ui/typeddate.h"
#include "core/seams.h"
#include "find/ui/find_wiring.h"
#include "find/queries.h"

namespace hsb {

namespace {

QLabel *label(QWidget *parent, const QString &text, QRect r)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    return l;
}

// Every box gets the dialog as its event filter, which is how Enter handling reaches eventFilter.
QLineEdit *newBox(QWidget *parent, const QString &name, QRect r, QObject *filter)
{
    auto *b = new QLineEdit(parent);
    b->setGeometry(r);
    b->setAccessibleName(name);
    b->setAccessibleDescription(name);
    b->installEventFilter(filter);
    return b;
}

bool isEnterRelease(QEvent *e)
{
    // Enter acts on its release; the press is swallowed by isEnterPress, so a single keystroke
    // cannot both move focus and press a button.
    if (e->type() != QEvent::KeyRelease)
        return false;
    const int k = static_cast<QKeyEvent *>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

// Enter in a box moves on; it must not also press the default button.
bool isEnterPress(QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<QKeyEvent *>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

void makeDefault(QPushButton *b)
{
    // Becoming default and taking focus means a later Enter presses this button instead of being
    // caught by a box's filter.
    b->setDefault(true);
    b->setFocus();
}

}  // namespace

// ---- year and month ----

YearMonthQueryWindow::YearMonthQueryWindow(AppContext &ctx, int code, QWidget *parent)
    : QDialog(parent), ctx_(ctx), kind_(yearMonthKind(code))
{
    // Checked only in debug builds; the code must name a year/month kind.
    Q_ASSERT(kind_);
    resize(300, 130);
    setWindowTitle(QString::fromUtf8(kind_->adminName));
    prompt_ = label(this, QString::fromUtf8(kind_->prompt), QRect(16, 12, 270, 24));
    year_ = newBox(this, QStringLiteral("年"), QRect(16, 48, 70, 26), this);
    // The year box takes up to four digits, and empty text is allowed; yearMonthNumber reads empty
    // text as 0.
    year_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), year_));
    label(this, QStringLiteral("年"), QRect(90, 48, 20, 26));
    month_ = newBox(this, QStringLiteral("月"), QRect(116, 48, 44, 26), this);
    month_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), month_));
    monthLabel_ = label(this, QStringLiteral("月"), QRect(164, 48, 20, 26));
    // In by-year kinds the month box is hidden but still read in confirm; its empty text reads 0.
    month_->setVisible(kind_->byMonth);
    monthLabel_->setVisible(kind_->byMonth);
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setGeometry(200, 86, 84, 30);
    // Not auto-default, so the button is pressed from the keyboard only after makeDefault.
    ok_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &YearMonthQueryWindow::confirm);
    year_->setFocus();
}

bool YearMonthQueryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (isEnterPress(event))
        return true;
    if (isEnterRelease(event)) {
        // Example: in a by-month kind, Enter in the year box moves to the month box and Enter
        // there selects "确定". In a by-year kind, Enter in the year box selects "确定" directly.
        if (watched == year_ && kind_->byMonth)
            month_->setFocus();
        else if (watched == year_ || watched == month_)
            makeDefault(ok_);
        // Every Enter release on a box is consumed here, including ones that change nothing.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void YearMonthQueryWindow::confirm()
{
    y_ = yearMonthNumber(year_->text());
    m_ = yearMonthNumber(month_->text());
    // The current store and the within-results test are read at confirm time, not when the window
    // was built.
    query_ = yearMonthQuery(*kind_, y_, m_, *ctx_.store, searchesWithinResults(ctx_));
    accept();
}

// ---- intervals ----

IntervalQueryWindow::IntervalQueryWindow(AppContext &ctx, int code, QWidget *parent)
    : QDialog(parent), ctx_(ctx), kind_(intervalKind(code))
{
    Q_ASSERT(kind_);
    const bool two = hasSecondPair(*kind_);
    // The window is 196 pixels high with the second pair of boxes and 150 without it.
    resize(380, two ? 196 : 150);
    setWindowTitle(QString::fromUtf8(kind_->adminName));
    prompt_ = label(this, QString::fromUtf8(kind_->prompt), QRect(16, 8, 350, 24));
    // With two pairs of boxes the captions stand between the rows, for both.
    const int top = two ? 65 : 40;
    fromLabel_ = label(this, QString::fromUtf8(kind_->fromLabel), QRect(8, top, 64, 26));
    const QString fromName = fromLabel_->text(), toName = QString::fromUtf8(kind_->toLabel);
    boxes_[0] = newBox(this, fromName, QRect(76, 40, 110, 26), this);
    label(this, QStringLiteral("-"), QRect(190, 40, 10, 26));
    boxes_[1] = newBox(this, toName, QRect(204, 40, 110, 26), this);
    toLabel_ = label(this, toName, QRect(318, top, 80, 26));
    // The captions are as wide as their texts ("上限天数(含)"), and so is
    // the window.
    for (QLabel *l : {fromLabel_, toLabel_})
        l->resize(std::max(l->width(), l->sizeHint().width()), l->height());
    // The window widens so the right caption keeps a 12-pixel margin.
    if (toLabel_->geometry().right() + 12 > width())
        resize(toLabel_->geometry().right() + 12, height());
    prompt2_ = label(this, two ? QString::fromUtf8(kind_->secondPrompt) : QString(), QRect(16, 92, 350, 24));
    // Boxes 3 and 4 always exist so that confirm can read them; they are hidden when the kind has
    // one pair.
    boxes_[2] = newBox(this, QStringLiteral("金额起"), QRect(76, 118, 110, 26), this);
    boxes_[3] = newBox(this, QStringLiteral("金额止(含)"), QRect(204, 118, 110, 26), this);
    for (QWidget *w : {static_cast<QWidget *>(prompt2_), static_cast<QWidget *>(boxes_[2]),
                       static_cast<QWidget *>(boxes_[3])})
        w->setVisible(two);
    hint_ = label(this, kDateFormatHint, QRect(16, two ? 156 : 76, 200, 24));
    hint_->setVisible(kind_->dates);
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setGeometry(270, two ? 152 : 100, 90, 30);
    ok_->setAutoDefault(false);
    // Amount boxes take a decimal number, date boxes eight digits or date text.
    const QRegularExpression number(QStringLiteral("-?\\d*\\.?\\d*"));
    // Boxes 3 and 4, and boxes 1 and 2 of amount or term kinds, get the number validator; boxes 1
    // and 2 of date kinds get the typed-date guard.
    for (int i = 0; i < 4; ++i)
        if (i >= 2 || !kind_->dates)
            boxes_[i]->setValidator(new QRegularExpressionValidator(number, boxes_[i]));
        else
            guardTypedDate(boxes_[i], *ctx_.dialogs);
    connect(ok_, &QPushButton::clicked, this, &IntervalQueryWindow::confirm);
    boxes_[0]->setFocus();
}

bool IntervalQueryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (isEnterPress(event))
        return true;
    if (isEnterRelease(event)) {
        auto *b = qobject_cast<QLineEdit *>(watched);
        // Enter in an empty box does nothing, so each box must be filled before moving on.
        if (!b || b->text().isEmpty())
            return true;
        const bool two = hasSecondPair(*kind_);
        // Example with two pairs: box 1 → 2 → 3 → 4 → "确定". With one pair: box 1 → 2 → "确定".
        if (b == boxes_[0])
            boxes_[1]->setFocus();
        else if (b == boxes_[1] && two)
            boxes_[2]->setFocus();
        else if (b == boxes_[2])
            boxes_[3]->setFocus();
        else
            makeDefault(ok_);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void IntervalQueryWindow::confirm()
{
    QString error;
    // All four texts are passed; readBounds uses boxes 3 and 4 only for kind 66.
    const auto bounds = readBounds(*kind_, boxes_[0]->text(), boxes_[1]->text(), boxes_[2]->text(),
                                   boxes_[3]->text(), &error);
    // An unreadable bound shows its message, and the window stays open for correction.
    if (!bounds) {
        ctx_.dialogs->message(error, QStringLiteral("警告："), BoxIcon::Warning);
        return;
    }
    query_ = intervalQuery(*kind_, *bounds, *ctx_.store, searchesWithinResults(ctx_));
    accept();
}

}  // namespace hsb
