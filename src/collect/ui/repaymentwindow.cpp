/*
 * Builds a fixed-layout dialog that posts a principal repayment, interest, a collection visit or a
 * new settled date to one loan record through postRepayment. The constructor reads the borrower's
 * name and whether the time limit is already due from record_. Depending on operation_, it
 * prefills the boxes from the interest calculator or from an instalment schedule and chooses which
 * box gets the focus. Enter steps through the four boxes in order and posts from the last. post
 * reports the outcome, tells the opener through setCurrentRecord and closes, then prints a receipt
 * when automatic printing is on.
 */
#include "collect/ui/repaymentwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>

#include "app/context.h"
#include "app/ui/typeddate.h"
#include "core/paths.h"
#include "app/ui/windowgeometry.h"
#include "collect/journal.h"
#include "core/numbers.h"
#include "grid/ui/gridview.h"
#include "store/ledger.h"

namespace hsb {

RepaymentWindow::RepaymentWindow(AppContext &ctx, int operation, int record, GridView *printGrid,
                                 const RepaymentPrefill &prefill, QWidget *parent)
    : QDialog(parent), ctx_(ctx), record_(record), operation_(operation), printGrid_(printGrid),
      instalmentDate_(prefill.instalmentDate)
{
    resize(577, 412);
    RecordStore &st = *ctx_.store;
    // The store moves to record_ before anything is read, so the name and time limit belong to
    // that loan.
    st.go(record_);
    const QString name = st.readText(lf::Name);
    // Whether the time limit is due is fixed at opening and passed to every posting made from this
    // window.
    timeLimitDue_ = isTimeLimitDue(st.readDate(lf::TimeLimit), ctx_.clock->nowValue());

    top_ = new QLabel(this);
    top_->setGeometry(20, 12, 540, 30);
    QFont big = top_->font();
    big.setPointSize(big.pointSize() + 4);
    top_->setFont(big);
    if (operation_ == repay::Interest)
        top_->setText(name + QStringLiteral("开始结息喽"));
    else if (operation_ == repay::Collection)
        top_->setText(QStringLiteral("你真的去催过") + name + QStringLiteral("吗?"));
    else
        top_->setText(name + QStringLiteral("开始还款喽"));
    top_->setAccessibleName(top_->text());
    top_->setAccessibleDescription(QStringLiteral("还款客户"));

    // Each box sits beside its caption at a fixed height, 50 pixels apart; the caption is also its
    // accessible name, which post matches to find the box a refusal points at.
    principal_ = box(kPrincipalBox, 60);
    interest_ = box(kInterestBox, 110);
    collection_ = box(kCollectionBox, 160);
    settled_ = box(kSettledBox, 210);

    auto *side = new QLabel(QStringLiteral("还本、结息、催收时系统自动将时效增加两年"), this);
    side->setGeometry(430, 60, 130, 160);
    side->setWordWrap(true);
    auto *hint = new QLabel(QStringLiteral("日期请按20080808格式填写。一路回车记账结束.如果贷款还清请不要急于删除此户,"
                                           "待新年结转时系统会自动清除"),
                            this);
    hint->setGeometry(20, 260, 400, 60);
    hint->setWordWrap(true);
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setGeometry(440, 330, 100, 32);
    // This keeps the button from becoming the dialog's default, so Enter in a box runs only
    // enterIn and does not also click 确定.
    ok_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &RepaymentWindow::post);

    // The two date boxes refuse text that is no date as every date box does.
    guardTypedDate(collection_, *ctx_.dialogs);
    guardTypedDate(settled_, *ctx_.dialogs);
    connect(principal_, &QLineEdit::returnPressed, this, [this] { enterIn(principal_); });
    connect(interest_, &QLineEdit::returnPressed, this, [this] { enterIn(interest_); });
    connect(collection_, &QLineEdit::returnPressed, this, [this] { enterIn(collection_); });
    connect(settled_, &QLineEdit::returnPressed, this, [this] { enterIn(settled_); });

    // Only these two operations arrive with amounts; the others open with empty boxes.
    if (operation_ == repay::FromCalculator) {
        principal_->setText(numberText(ctx_.interest.principal()));
        interest_->setText(numberText(roundTo(ctx_.interest.total(), 2)));
        settled_->setText(dateText(ctx_.interest.lastDay()));
    } else if (operation_ == repay::FromSchedule) {
        principal_->setText(prefill.principal);
        interest_->setText(prefill.interest);
        settled_->setText(prefill.settled);
    }
    // Interest and collection start in their own box; every other operation starts at the
    // principal.
    first_ = operation_ == repay::Interest     ? interest_
             : operation_ == repay::Collection ? collection_
                                               : principal_;

    geometry_ = new WindowGeometry(this, ctx_.path(QString::fromLatin1(kLayoutIni)), windows::RepaymentWindow);
    geometry_->recordLayout();
    geometry_->applySaved();
    setWindowTitle(QStringLiteral("还款记帐"));
}

QLineEdit *RepaymentWindow::box(const QString &caption, int y)
{
    auto *l = new QLabel(caption, this);
    l->setGeometry(20, y, 200, 30);
    auto *b = new QLineEdit(this);
    b->setGeometry(220, y, 190, 30);
    b->setAccessibleName(caption);
    b->setAccessibleDescription(caption);
    return b;
}

void RepaymentWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus is set after the base show, so it lands on the chosen box once the window is
    // visible.
    first_->setFocus();
}

void RepaymentWindow::enterIn(QLineEdit *b)
{
    if (b == principal_)
        interest_->setFocus();
    else if (b == interest_)
        collection_->setFocus();
    else if (b == collection_)
        settled_->setFocus();
    else
        post();
}

void RepaymentWindow::post()
{
    ctx_.interest.clearForPosting();
    RecordStore &st = *ctx_.store;
    PostingRequest req;
    req.entry = {principal_->text(), interest_->text(), collection_->text(), settled_->text()};
    req.operation = operation_;
    req.timeLimitDue = timeLimitDue_;
    req.now = ctx_.clock->nowValue();
    req.instalmentDate = instalmentDate_;
    const Journal journal(ctx_.path(QString::fromLatin1(kJournalFile)));
    // postRepayment does the checks and the writes, and its result kind decides what follows; a
    // missing settled date or a refusal keeps the window open with the focus on the box to
    // correct.
    result_ = postRepayment(st, journal, record_, req);
    switch (result_.kind) {
    case PostingKind::NeedSettledDate:
        ctx_.dialogs->message(result_.message);
        settled_->setFocus();
        return;
    case PostingKind::Refused:
    case PostingKind::Failed:
        ctx_.dialogs->message(result_.message, QStringLiteral("警告："), BoxIcon::Warning);
        // result_.box holds the caption of the box at fault; when it is empty, the focus stays
        // where it is.
        for (QLineEdit *b : {principal_, interest_, collection_, settled_})
            if (!result_.box.isEmpty() && b->accessibleName() == result_.box)
                b->setFocus();
        return;
    default:
        break;
    }
    // Any other kind ends the posting: Nothing is shown as a warning, the rest as information.
    ctx_.dialogs->message(result_.message, result_.title,
                          result_.kind == PostingKind::Nothing ? BoxIcon::Warning : BoxIcon::Information);
    if (result_.kind == PostingKind::Money && !result_.journalWritten)
        ctx_.dialogs->message(QStringLiteral("流水帐暂时写不进去,下次记账或启动时会补上"), QStringLiteral("提醒："),
                              BoxIcon::Warning);
    if (setCurrentRecord)
        setCurrentRecord(record_);
    // The window closes before the receipt is printed.
    accept();
    // A receipt is printed only for a money posting when the auto-print flag is 3 and both a print
    // grid and a printer exist; the grid's cells are overwritten with the receipt first.
    if (result_.kind == PostingKind::Money && ctx_.autoPrintFlag == 3 && printGrid_ && ctx_.printer) {
        writeReceipt(printGrid_->cells(), result_.receipt);
        printGrid_->reload();
        ctx_.printer->print(printFileName(QStringLiteral("还款凭证"), result_.receipt.name, ctx_.clock->now().date()),
                            [this](QPrinter &p) { return printGrid_->print(&p); });
    }
}

}  // namespace hsb
