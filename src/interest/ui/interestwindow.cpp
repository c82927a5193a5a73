/*
 * Builds the interest calculator dialog for the ledger's current borrower and runs its
 * segment-by-segment workflow. The constructor copies the current record into members and into
 * loan_, so the rate-pick window and the statement keep using that loan even if the ledger moves.
 * Choosing a day rule proposes a start date. Enter in each box moves focus forward once its value
 * passes a rough check, and the segment button is enabled once the end date is filled. Each
 * computed segment is added to ctx_.interest, and its end date becomes the next segment's start.
 * The dialog ends through accept() with ending_ set to Post or Notice, or through close() with
 * Closed.
 */
#include "interest/ui/interestwindow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>

#include "app/context.h"
#include "core/inifile.h"
#include "core/numbers.h"
#include "app/ui/windowgeometry.h"
#include "interest/ui/ratepickwindow.h"
#include "interest/ui/statementwindow.h"
#include "store/ledger.h"

namespace hsb {

namespace {

const QString kPrincipalTip = QStringLiteral("系统默认的本金栏是贷款的余额,如果\r\n计算或归还部份贷款请根据实际填写.");

QLabel *label(QWidget *parent, const QString &text, QRect r)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    return l;
}

bool isEnter(QEvent *e)
{
    if (e->type() != QEvent::KeyRelease)
        return false;
    const int k = static_cast<QKeyEvent *>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

// Gives the box's number as an int, for the range checks in enterReleased.
int valueOf(const QLineEdit *b) { return int(truncToInt(readNumber(b->text()))); }

}  // namespace

InterestWindow::InterestWindow(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    resize(605, 455);
    label(this, QStringLiteral("本金"), QRect(20, 20, 40, 24));
    principal_ = box(QStringLiteral("本金"), QRect(64, 20, 130, 24));
    label(this, QStringLiteral("元 月利率"), QRect(200, 20, 70, 24));
    rate_ = box(QStringLiteral("月利率"), QRect(272, 20, 80, 24));
    label(this, QStringLiteral("千分之"), QRect(358, 20, 50, 24));

    label(this, QStringLiteral("始日"), QRect(20, 60, 40, 24));
    sy_ = box(QStringLiteral("始日年"), QRect(64, 60, 60, 24));
    label(this, QStringLiteral("年"), QRect(126, 60, 18, 24));
    sm_ = box(QStringLiteral("始日月"), QRect(146, 60, 40, 24));
    label(this, QStringLiteral("月"), QRect(188, 60, 18, 24));
    sd_ = box(QStringLiteral("始日日"), QRect(208, 60, 40, 24));
    label(this, QStringLiteral("日"), QRect(250, 60, 18, 24));

    endLabel_ = label(this, QStringLiteral("止日"), QRect(20, 100, 40, 24));
    endLabel_->setFrameShape(QFrame::Panel);
    endLabel_->setFrameShadow(QFrame::Raised);
    endLabel_->setCursor(Qt::PointingHandCursor);
    endLabel_->installEventFilter(this);
    ey_ = box(QStringLiteral("止日年"), QRect(64, 100, 60, 24));
    label(this, QStringLiteral("年"), QRect(126, 100, 18, 24));
    em_ = box(QStringLiteral("止日月"), QRect(146, 100, 40, 24));
    label(this, QStringLiteral("月"), QRect(188, 100, 18, 24));
    ed_ = box(QStringLiteral("止日日"), QRect(208, 100, 40, 24));
    label(this, QStringLiteral("日"), QRect(250, 100, 18, 24));

    individual_ = new QRadioButton(QStringLiteral("个体"), this);
    individual_->setGeometry(420, 20, 70, 24);
    // Auto-exclusion is off, so both buttons can stay unchecked until a rule is chosen. After
    // that, chooseRule keeps exactly one of them checked.
    individual_->setAutoExclusive(false);
    collective_ = new QRadioButton(QStringLiteral("集体"), this);
    collective_->setGeometry(500, 20, 70, 24);
    collective_->setAutoExclusive(false);
    connect(individual_, &QRadioButton::clicked, this, [this] { chooseRule(DayRule::Individual); });
    connect(collective_, &QRadioButton::clicked, this, [this] { chooseRule(DayRule::Collective); });

    segment_ = new QPushButton(QStringLiteral("本段利息="), this);
    segment_->setGeometry(300, 100, 100, 28);
    // Stays disabled until enterReleased on the end-day box finds the date boxes filled and a rule
    // chosen, or until a digit 1–8 is typed into the end-day box.
    segment_->setEnabled(false);
    segment_->setAutoDefault(false);
    result_ = label(this, QString(), QRect(406, 100, 180, 28));
    result_->setAccessibleDescription(QStringLiteral("本段利息"));

    explain_ = label(this, kChooseRuleText, QRect(20, 150, 400, 280));
    explain_->setWordWrap(true);
    explain_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    explain_->setAccessibleDescription(QStringLiteral("算式"));

    total_ = new QPushButton(QStringLiteral("各段利息合计"), this);
    total_->setGeometry(440, 160, 140, 30);
    post_ = new QPushButton(QStringLiteral("开始还款记帐"), this);
    post_->setGeometry(440, 210, 140, 30);
    notice_ = new QPushButton(QStringLiteral("打印催收通知"), this);
    notice_->setGeometry(440, 260, 140, 30);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    close_->setGeometry(440, 310, 140, 30);
    statement_ = new QPushButton(QStringLiteral("明细"), this);
    statement_->setGeometry(440, 360, 140, 30);
    for (QPushButton *b : {total_, post_, notice_, close_, statement_})
        b->setAutoDefault(false);
    connect(statement_, &QPushButton::clicked, this, &InterestWindow::showStatement);
    connect(post_, &QPushButton::clicked, this, &InterestWindow::handOverToPosting);
    connect(notice_, &QPushButton::clicked, this, &InterestWindow::handOverToNotice);
    connect(segment_, &QPushButton::clicked, this, &InterestWindow::computeSegmentNow);
    connect(total_, &QPushButton::clicked, this, &InterestWindow::showTotal);
    connect(close_, &QPushButton::clicked, this, [this] {
        if (pick_ && pick_->isVisible())
            pick_->close();
        close();
    });

    // A changed principal starts a new total.
    connect(principal_, &QLineEdit::textChanged, this, [this] { ctx_.interest.principalTextChanged(); });

    // Place and size from peizi.ini; resizing rescales the controls.
    geometry_ = new WindowGeometry(this, ctx_.path(QString::fromLatin1(kLayoutIni)), windows::InterestWindow);
    geometry_->recordLayout();
    geometry_->applySaved();

    RecordStore &st = *ctx_.store;
    // The record is read once. record_, sjy_, settled_ and ownRate_ keep this borrower even if the
    // ledger's current record changes later, and the rate-pick window reads them through the
    // accessors.
    record_ = st.recordNumber();
    name_ = st.readText(lf::Name);
    mortgage_ = st.readText(lf::Mortgage);
    instalment_ = st.readText(lf::InstalmentPaid);
    sjy_ = st.readText(lf::RateTable);
    settled_ = st.readDate(lf::SettledTo);
    ownRate_ = float(st.readDouble(lf::Rate));
    const QString nature = st.readText(lf::Nature);
    // loan_ is what the 明细 statement window is built from.
    loan_ = statementLoanOfCurrent(st);

    // When the nature gives a rule, it is chosen now, which also fills in the start date.
    // Otherwise both buttons stay unchecked and the explanation keeps kChooseRuleText.
    if (auto r = preselectedRule(nature))
        chooseRule(*r);
    principal_->setText(moneyText(st.readDouble(lf::Balance)));
    // Starts the running total fresh for this borrower. The textChanged slot does the same for
    // later edits of the principal.
    ctx_.interest.principalTextChanged();
    rate_->setText(floatText(ownRate_));
    setWindowTitle(QStringLiteral("你现在计算的是“") + name_ + QStringLiteral("”的贷款利息"));
    if (isInstalmentLoan(mortgage_))
        ctx_.dialogs->message(QStringLiteral(
            "此为按揭,系统默认的是归还全部贷款,如提前归还 部份 贷款，请务必把本金栏修改为欲归还之本金数额"));

    QToolTip::setFont(QFont(QStringLiteral("宋体"), 18));
    explain_->setToolTip(QStringLiteral("点击 止日 按钮可打开利率执行表"));
    ey_->setToolTip(QStringLiteral("点击左边的 止日 按钮可打开利率执行表"));
    for (QWidget *w : {static_cast<QWidget *>(principal_), static_cast<QWidget *>(post_),
                       static_cast<QWidget *>(segment_)})
        w->setToolTip(kPrincipalTip);
}

// pick_ is a QPointer, so it reads null once the window has already been destroyed, and only a
// live window is deleted here.
InterestWindow::~InterestWindow()
{
    if (pick_)
        delete pick_;
}

QLineEdit *InterestWindow::box(const QString &name, QRect r)
{
    auto *b = new QLineEdit(this);
    b->setGeometry(r);
    b->setAccessibleName(name);
    b->setAccessibleDescription(name);
    // Each box gets this window as its event filter; that is how Enter moves focus and how the
    // end-day key check reaches eventFilter.
    b->installEventFilter(this);
    return b;
}

// Returns nullopt while neither button is checked. computeSegment receives that as is, and it
// keeps enterReleased from enabling the segment button.
std::optional<DayRule> InterestWindow::rule() const
{
    if (individual_->isChecked())
        return DayRule::Individual;
    if (collective_->isChecked())
        return DayRule::Collective;
    return std::nullopt;
}

void InterestWindow::chooseRule(DayRule r)
{
    individual_->setChecked(r == DayRule::Individual);
    collective_->setChecked(r == DayRule::Collective);
    // Choosing a rule clears the last segment's result. It then proposes the start date from the
    // loan's mortgage, instalment and settled values under that rule, overwriting any typed start
    // date.
    explain_->setText(ruleExplanation(r));
    result_->clear();
    ey_->setFocus();
    const DateParts p = splitDateTime(proposedStartDate(mortgage_, instalment_, settled_, r));
    sy_->setText(QString::number(p.year));
    sm_->setText(QString::number(p.month));
    sd_->setText(QString::number(p.day));
}

// Moves focus forward on Enter only when the box passes a rough check; otherwise focus stays where
// it is. Start years must exceed 1800 and end years 1900, months lie in 1–12, and days in 1–31,
// with no check against the month's length.
void InterestWindow::enterReleased(QLineEdit *b)
{
    if (b == principal_) {
        if (!b->text().isEmpty())
            rate_->setFocus();
    } else if (b == rate_) {
        if (!b->text().isEmpty())
            (sy_->text().isEmpty() ? sy_ : ey_)->setFocus();
    } else if (b == sy_) {
        if (valueOf(b) > 1800)
            sm_->setFocus();
    } else if (b == sm_) {
        if (valueOf(b) >= 1 && valueOf(b) < 13)
            sd_->setFocus();
    } else if (b == sd_) {
        if (valueOf(b) >= 1 && valueOf(b) < 32)
            ey_->setFocus();
    } else if (b == ey_) {
        if (valueOf(b) > 1900)
            em_->setFocus();
    } else if (b == em_) {
        if (valueOf(b) >= 1 && valueOf(b) < 13)
            ed_->setFocus();
    } else if (b == ed_) {
        // ed_ itself is covered by the range check on the next line, so only the other boxes are
        // tested for emptiness.
        const bool filled = !sy_->text().isEmpty() && !ey_->text().isEmpty() && !sm_->text().isEmpty()
            && !sd_->text().isEmpty() && !em_->text().isEmpty();
        if (valueOf(b) >= 1 && valueOf(b) < 32 && rule() && filled) {
            // The segment button becomes the dialog's default and takes focus.
            segment_->setEnabled(true);
            segment_->setDefault(true);
            segment_->setFocus();
        }
    }
}

bool InterestWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A left press on the end label opens the rate-pick window and is consumed.
    if (watched == endLabel_ && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        openRatePick();
        return true;
    }
    if (auto *b = qobject_cast<QLineEdit *>(watched)) {
        if (isEnter(event)) {
            enterReleased(b);
            return true;
        }
        if (b == ed_ && event->type() == QEvent::KeyPress) {
            const QString t = static_cast<QKeyEvent *>(event)->text();
            // Typing a single digit 1–8 in the end-day box enables the segment button without the
            // checks of enterReleased.
            if (t.size() == 1 && t[0] >= QLatin1Char('1') && t[0] <= QLatin1Char('8'))
                segment_->setEnabled(true);
        }
        // isEnter only matches key releases, so every key press reaches this test. An Enter press
        // is eaten here, and Enter acts only on release through enterReleased.
        if ((event->type() == QEvent::KeyPress) && isEnter(event) == false) {
            const int k = static_cast<QKeyEvent *>(event)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter)
                return true;  // the walk happens on release; keep Enter from closing the window
        }
    }
    return QDialog::eventFilter(watched, event);
}

void InterestWindow::computeSegmentNow()
{
    // The eight box texts go to computeSegment unparsed, together with the chosen rule (possibly
    // nullopt).
    SegmentInput in{principal_->text(), rate_->text(), sy_->text(), sm_->text(), sd_->text(),
                    ey_->text(),        em_->text(),   ed_->text()};
    const SegmentResult r = computeSegment(in, rule());
    // On any failure the boxes and the total stay as they were. Statuses other than the two
    // handled here return without a message.
    if (r.status == SegmentStatus::EndBeforeStart) {
        ctx_.dialogs->message(kEndBeforeStartMessage);
        return;
    }
    if (r.status == SegmentStatus::NotANumber) {
        ctx_.dialogs->message(r.badBox + QStringLiteral("填写有误,请填入数字"), QStringLiteral("错误："),
                              BoxIcon::Warning);
        (r.badBox == QStringLiteral("本金") ? principal_ : rate_)->setFocus();
        return;
    }
    if (!r.ok())
        return;
    // The day boxes are rewritten with the day texts computeSegment returns, which can differ from
    // what was typed.
    sd_->setText(r.startDay);
    ed_->setText(r.endDay);
    result_->setText(numberText(r.rounded) + QStringLiteral("元"));
    explain_->setText(r.formula);
    // Adds this segment to the shared running total. A change to the principal text starts a new
    // total, so segments only add up while the principal stays the same.
    ctx_.interest.accumulate(r);
    // The next segment starts on this one's end date.
    sy_->setText(ey_->text());
    sm_->setText(em_->text());
    sd_->setText(ed_->text());
    // Rate and end date are cleared for the next segment and the principal stays. The segment
    // button stops being default, so Enter goes back to moving focus through the boxes.
    rate_->clear();
    ey_->clear();
    em_->clear();
    ed_->clear();
    principal_->setFocus();
    segment_->setDefault(false);
}

void InterestWindow::showTotal()
{
    // Shows the running total rounded to 2 decimals and does not end the dialog.
    result_->setText(numberText(roundTo(ctx_.interest.total(), 2)) + QStringLiteral("元"));
}

void InterestWindow::handOverToPosting()
{
    // Posting requires a total, while handOverToNotice does not check for one.
    if (!ctx_.interest.hasTotal()) {
        ctx_.dialogs->message(kInterestNotReadyMessage);
        return;
    }
    ending_ = Ending::Post;
    // An open rate-pick window is closed before the dialog is accepted.
    if (pick_ && pick_->isVisible())
        pick_->close();
    accept();
}

void InterestWindow::handOverToNotice()
{
    ending_ = Ending::Notice;
    if (pick_ && pick_->isVisible())
        pick_->close();
    accept();
}

void InterestWindow::openRatePick()
{
    // The end label looks pressed for 100 ms, then the timer raises it again.
    endLabel_->setFrameShadow(QFrame::Sunken);
    QTimer::singleShot(100, this, [this] { endLabel_->setFrameShadow(QFrame::Raised); });
    // The pick window is created on first use and reused after that; placeUnder moves it below the
    // calculator each time it opens.
    if (!pick_)
        pick_ = new RatePickWindow(ctx_, this);
    pick_->placeUnder(this);
    pick_->show();
}

void InterestWindow::showStatement()
{
    // Any open statement window is closed and a new one is built for loan_. WA_DeleteOnClose frees
    // each closed window, after which the QPointer reads null.
    if (statementWindow_)
        statementWindow_->close();
    statementWindow_ = new StatementWindow(ctx_, loan_, this);
    statementWindow_->setAttribute(Qt::WA_DeleteOnClose);
    statementWindow_->open();
}

void InterestWindow::fillEndFromPick(DateTime end, const QString &rateText)
{
    // Only the end date and the rate change. The start date, principal and segment button's state
    // are left alone.
    const DateParts p = splitDateTime(end);
    ey_->setText(QString::number(p.year));
    em_->setText(QString::number(p.month));
    ed_->setText(QString::number(p.day));
    rate_->setText(rateText);
}

}  // namespace hsb
