/*
 * Builds a dialog that computes an instalment schedule, either for the ledger's current loan
 * record or as a free calculator, and lets the officer start repaying the next instalment. The
 * form fields feed computeSchedule, which fills the grid's cells from hsb::computeSchedule. For a
 * borrower it also shades the rows already paid and either remembers the first unpaid row in
 * firstUnpaid_ or sets allPaid_. repayNext reads that row back from the grid, hands it to
 * openRepayment and closes the dialog. record_ ties the window to a store record; editing the
 * principal by hand detaches it into calculator mode, and a record_ below 2 turns off both ways of
 * repaying.
 */
#include "collect/ui/mortgagewindow.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/context.h"
#include "core/numbers.h"
#include "grid/ui/instalmentgrid.h"
#include "store/ledger.h"

namespace hsb {

namespace {

const QString kCalculatorCaption = QStringLiteral("按揭贷款计算器");
const QString kRepayHint = QStringLiteral("归还贷款请右击表格");

// Two decimals with thousands separators: 12,345.60.
QString groupedTwoDecimals(double v)
{
    // Rounded first so the text always carries two decimals; e.g. 12345.6 becomes "12345.60".
    QString s = QString::number(roundTo(v, 2), 'f', 2);
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s.remove(0, 1);
    // A comma goes every three digits left of the point, stopping before the first digit: in
    // "12345.60" the point is at 5, so one comma at 2 gives "12,345.60", while "123.45" starts at
    // i = 0 and gets none. The sign is stripped beforehand so no comma lands right after it.
    for (qsizetype i = s.indexOf(QLatin1Char('.')) - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + s : s;
}

// The field's caption becomes both the accessible name and the description, so the control can be
// found by that caption.
void describe(QWidget *w, const QString &name)
{
    w->setAccessibleName(name);
    w->setAccessibleDescription(name);
}

}  // namespace

MortgageWindow::MortgageWindow(AppContext &ctx, Opens opens, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    resize(760, 560);
    auto *outer = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    // Caption "X：" at (row, col), its control beside it, known as X.
    auto field = [&](const QString &name, QWidget *w, int row, int col) {
        form->addWidget(new QLabel(name + QStringLiteral("："), this), row, col);
        describe(w, name);
        form->addWidget(w, row, col + 1);
    };
    principal_ = new QLineEdit(this);
    field(QStringLiteral("贷款本金"), principal_, 0, 0);
    rate_ = new QLineEdit(this);
    field(QStringLiteral("贷款利率(月)"), rate_, 0, 2);
    method_ = new QComboBox(this);
    method_->addItem(kEqualInstalmentsText, 1);
    method_->addItem(kEqualPrincipalText, 2);
    field(QStringLiteral("还贷方式"), method_, 0, 4);
    term_ = new QComboBox(this);
    field(QStringLiteral("还贷时间(年)"), term_, 1, 0);
    loanDate_ = new QDateEdit(this);
    field(QStringLiteral("贷款日期"), loanDate_, 1, 2);
    dueDate_ = new QDateEdit(this);
    field(QStringLiteral("到期日期"), dueDate_, 1, 4);
    for (QDateEdit *d : {loanDate_, dueDate_}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        // Both dates start at the clock's today, so before any load the due date equals the loan
        // date.
        d->setDate(toQDate(ctx_.clock->today()));
    }

    toolbar_ = new QToolBar(this);
    // Null entries become separators but are still pushed into tools_, so the indices match the
    // positions toolButton documents, with 2 and 5 as separators.
    const char *tools[] = {"打开", "保存", nullptr, "预览", "打印", nullptr, "计算", "还款"};
    for (const char *t : tools) {
        QAction *a = t ? toolbar_->addAction(QString::fromUtf8(t)) : toolbar_->addSeparator();
        tools_ << a;
    }
    tools_[1]->setToolTip(QStringLiteral("保存计算表"));
    tools_[0]->setToolTip(QStringLiteral("打开计算表"));
    connect(tools_[0], &QAction::triggered, this, &MortgageWindow::openScheduleFile);
    connect(tools_[1], &QAction::triggered, this, &MortgageWindow::saveScheduleFile);
    connect(tools_[3], &QAction::triggered, this, [this] { grid_->printPreview(this); });
    connect(tools_[4], &QAction::triggered, this, &MortgageWindow::printSchedule);
    connect(tools_[6], &QAction::triggered, this, &MortgageWindow::computeSchedule);
    connect(tools_[7], &QAction::triggered, this, &MortgageWindow::repayNext);

    grid_ = new InstalmentGrid(this);
    describe(grid_, QStringLiteral("按揭计算表"));
    auto *status = new QStatusBar(this);
    status1_ = new QLabel(status);
    status2_ = new QLabel(status);
    // Value labels: the text is the name, the part the description.
    status1_->setAccessibleDescription(QStringLiteral("状态栏1"));
    status2_->setAccessibleDescription(QStringLiteral("状态栏2"));
    status->addWidget(status1_, 1);
    status->addWidget(status2_, 1);
    outer->addLayout(form);
    outer->addWidget(toolbar_);
    outer->addWidget(grid_, 1);
    outer->addWidget(status);

    // Each term item carries its month count, 1 to 360, as data; selectTerm and the term handler
    // look items up by that number, not by their text.
    for (int m = 1; m <= 360; ++m)
        term_->addItem(QString::number(m) + QStringLiteral("个月"), m);
    term_->setCurrentIndex(0);

    principal_->installEventFilter(this);
    rate_->installEventFilter(this);
    // A hand edit of the principal turns a borrower's schedule into a free calculation (see
    // detach); textEdited fires only on user edits, so the setText further down does not detach.
    connect(principal_, &QLineEdit::textEdited, this, [this] { detach(); });
    // Choosing a term moves the due date to the loan date plus that many months; syncing_ keeps
    // the dateChanged handler below from reselecting the term in return.
    connect(term_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        syncing_ = true;
        dueDate_->setDate(toQDate(addMonths(fromQDate(loanDate_->date()), term_->itemData(i).toInt())));
        syncing_ = false;
    });
    // A due date edited by hand picks the term equal to the months between the two dates; if that
    // count has no item (below 1 or above 360), the term stays as it was.
    connect(dueDate_, &QDateEdit::dateChanged, this, [this] {
        if (!syncing_)
            selectTerm(diffMonths(fromQDate(dueDate_->date()), fromQDate(loanDate_->date())));
    });
    connect(grid_, &InstalmentGrid::blockSelected, this, &MortgageWindow::blockSelected);
    connect(grid_, &InstalmentGrid::rightButtonPressed, this, [this](const QPoint &p) { rightButton(p); });

    if (opens == Opens::Calculator) {
        tools_[7]->setEnabled(false);
        setWindowTitle(kCalculatorCaption);
        principal_->setFocus();
        return;
    }
    RecordStore &st = *ctx_.store;
    // Without a current loan the window sets closedAtOpening_ and returns with empty fields,
    // leaving the opener to check isClosedAtOpening.
    if (!loanIsCurrent(st)) {
        ctx_.dialogs->message(QStringLiteral("未选中客户"));
        closedAtOpening_ = true;
        return;
    }
    record_ = st.recordNumber();
    const DateTime loan = st.readDate(lf::LoanDate);
    const DateTime due = st.readDate(lf::DueDate);
    const QString restart = st.readText(lf::EarlyRestart);
    // An early restart date shifts the schedule: offset_ is its distance in months from the loan
    // date, and when it is positive the schedule starts at the restart date instead.
    if (!restart.isEmpty())
        offset_ = diffMonths(parseDate(restart), loan);
    tools_[7]->setEnabled(isInstalmentLoan());
    principal_->setText(numberText(st.readDouble(lf::Original)));
    rate_->setText(floatText(float(st.readDouble(lf::Rate))));
    DateTime start = loan;
    if (offset_ > 0)
        start = parseDate(restart);
    // Both dates are set under syncing_ so neither change reselects the term halfway; the term is
    // then chosen once from the final pair.
    syncing_ = true;
    loanDate_->setDate(toQDate(start));
    dueDate_->setDate(toQDate(due));
    syncing_ = false;
    selectTerm(diffMonths(due, start));
    // The stored method text picks the combo item by its text; unknown text keeps the first item,
    // equal instalments.
    const int m = method_->findText(st.readText(lf::RepayMethod));
    if (m >= 0)
        method_->setCurrentIndex(m);
    setWindowTitle(QStringLiteral("按揭贷款本息计算表------当前贷户 ") + st.readText(lf::Name));
    // Computing at once shows the paid rows and the repay hint as soon as the window opens.
    computeSchedule();
}

QAction *MortgageWindow::toolButton(int position) const
{
    // A position out of range gives nullptr rather than an invalid index.
    return position >= 0 && position < tools_.size() ? tools_[position] : nullptr;
}

bool MortgageWindow::isInstalmentLoan() const
{
    RecordStore &st = *ctx_.store;
    // detach parks the store on record 1, so only records from 2 up count as a borrower; go makes
    // record_ the store's current record before the loan type is checked.
    return record_ >= 2 && st.go(record_) && hsb::isInstalmentLoan(st);
}

void MortgageWindow::selectTerm(int months)
{
    const int i = term_->findData(months);
    if (i >= 0)
        term_->setCurrentIndex(i);
}

void MortgageWindow::detach()
{
    // Only the first hand edit does the work; later edits find record_ already 0.
    if (record_ == 0)
        return;
    // Once the store is parked and record_ cleared, isInstalmentLoan fails, so neither the
    // toolbar, the menu nor repayNext can post for the former borrower.
    ctx_.store->go(1);
    record_ = 0;
    firstUnpaid_ = 0;
    allPaid_ = false;
    tools_[7]->setEnabled(false);
    setWindowTitle(kCalculatorCaption);
    // The hint belongs to the borrower's loan, which is gone.
    if (status1_->text() == kRepayHint)
        status1_->clear();
}

bool MortgageWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Return, Enter, Tab or Down in the principal box jumps to the rate box, and Up in the rate
    // box jumps back; returning true consumes the key so the line edit never sees it.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == principal_
            && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Down)) {
            rate_->setFocus();
            return true;
        }
        if (watched == rate_ && key == Qt::Key_Up) {
            principal_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MortgageWindow::computeSchedule()
{
    // An empty field only takes the focus, without a message.
    if (principal_->text().isEmpty()) {
        principal_->setFocus();
        return;
    }
    if (rate_->text().isEmpty()) {
        rate_->setFocus();
        return;
    }
    // "inf", "nan" and other text that is no finite number are refused,
    // never computed as 0.
    const auto principal = readTypedNumber(principal_->text());
    const auto rate = readTypedNumber(rate_->text());
    if (!principal || !rate) {
        // When both fields fail, the principal is the one reported and focused.
        const QString caption = principal ? QStringLiteral("贷款利率") : QStringLiteral("贷款本金");
        ctx_.dialogs->message(caption + QStringLiteral("填写有误,请填入数字"), QStringLiteral("错误："),
                              BoxIcon::Warning);
        (principal ? rate_ : principal_)->setFocus();
        return;
    }
    InstalmentCells &cells = grid_->cells();
    cells.reset();
    const RepayMethod method =
        method_->currentData().toInt() == 1 ? RepayMethod::EqualInstalments : RepayMethod::EqualPrincipal;
    const int n = term_->currentData().toInt();
    // Method item data 1 means equal instalments and anything else equal principal; the result
    // stays in last_, whose row count bounds repayNext.
    last_ = hsb::computeSchedule(method, *principal, *rate, n,
                                 fromQDate(loanDate_->date()));
    // offset_ counts only for the first computation after opening: it is reset to 0 just below, so
    // any later recompute runs without it.
    const auto texts = scheduleTexts(last_, offset_);
    const int rows = int(texts.size());
    cells.setSize(rows, 6);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 6; ++c)
            cells.setCell(r, c, kCellKindText, texts[size_t(r)][c]);
    // Row 0 is the header and the last row holds the totals; the rows between are right-aligned,
    // except column 0, which is centred.
    cells.setAlignment({0, 0, 0, 5}, kAlignCentre);
    cells.setStyle({0, 0, 0, 5}, kHeaderRowStyle);
    cells.setAlignment({1, 1, rows - 1, 5}, kAlignRight);
    cells.setAlignment({1, 0, rows - 1, 0}, kAlignCentre);
    for (int c = 2; c <= 5; ++c) {
        cells.setColumnType(c, kCellKindText);
        cells.setColumnValue(c, kMoneyColumnValue);
    }
    cells.setBackground({rows - 1, 0, rows - 1, 5}, kTotalsRowColour);
    offset_ = 0;

    firstUnpaid_ = 0;
    allPaid_ = false;
    // For a borrower, the stored paid-up date gives the number of paid instalments: with n = 12
    // and 3 paid, rows 1 to 3 are shaded and row 4 is next, while 12 paid sets allPaid_. Without a
    // paid date, firstUnpaid_ stays 0.
    if (record_ >= 2 && ctx_.store->go(record_)) {
        const QString paidText = ctx_.store->readText(lf::InstalmentPaid);
        if (!paidText.isEmpty()) {
            const int paid = paidRows(last_, parseDate(paidText));
            if (paid > 0)
                cells.setBackground({1, 1, paid, 5}, kPaidRowColour);
            if (paid < n)
                firstUnpaid_ = paid + 1;
            else
                allPaid_ = true;
        }
    }
    grid_->reload();
    if (isInstalmentLoan())
        status1_->setText(kRepayHint);
}

void MortgageWindow::blockSelected()
{
    // A negative first row means no block is selected, and both status parts keep their text.
    const InstalmentRange r = grid_->selectionBlock();
    if (r.firstRow < 0)
        return;
    double sum = 0.0;
    for (int row = r.firstRow; row <= r.lastRow; ++row)
        for (int col = r.firstCol; col <= r.lastCol; ++col)
            sum += readNumber(grid_->cells().text(row, col));
    // Part 2 shows the block's corners and part 1 its sum, e.g. "求和=1,234.50", which replaces any
    // repay hint.
    status2_->setText(QStringLiteral("开始行列(%1:%2)—结束行列(%3:%4)")
                          .arg(r.firstRow)
                          .arg(r.firstCol)
                          .arg(r.lastRow)
                          .arg(r.lastCol));
    status1_->setText(QStringLiteral("求和=") + groupedTwoDecimals(sum));
}

bool MortgageWindow::rightButton(const QPoint &pos)
{
    // The menu appears only over a data cell (row and column past the first ones) of a borrower's
    // instalment loan; false tells the caller nothing was offered.
    if (grid_->cursorRow() <= 0 || grid_->cursorColumn() <= 0 || !isInstalmentLoan())
        return false;
    auto *menu = new QMenu(QStringLiteral("还贷款"), this);
    // popup returns at once and nothing else owns the menu, so it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("还款"), this, &MortgageWindow::repayNext);
    menu->popup(pos);
    return true;
}

void MortgageWindow::repayNext()
{
    if (!isInstalmentLoan())
        return;
    if (allPaid_) {
        // Every instalment is paid: nothing to offer, 第几期 stays.
        ctx_.dialogs->message(QStringLiteral("该户按揭贷款已全部还清"), QStringLiteral("提示："),
                              BoxIcon::Information);
        return;
    }
    // With no paid date recorded, firstUnpaid_ is 0 and the first instalment row is offered.
    const int k = firstUnpaid_ > 0 ? firstUnpaid_ : 1;
    const InstalmentCells &cells = grid_->cells();
    // last_ is empty before any computation, so every k is out of range and nothing is offered.
    if (k > int(last_.rows.size()))
        return;  // nothing computed
    // Amounts come from columns 4 and 5 of row k, the date from column 1 and the label from column
    // 0, all read back from the displayed cells rather than from last_.
    const double principal = roundTo(readNumber(cells.text(k, 4)), 2);
    const double interest = roundTo(readNumber(cells.text(k, 5)), 2);
    const QString date = cells.text(k, 1);
    if (!ctx_.dialogs->question(cells.text(k, 0) + QStringLiteral("本金 ") + fenText(principal)
                                + QStringLiteral("利息 ") + fenText(interest) + QStringLiteral("确定归还吗?")))
        return;
    RepaymentPrefill prefill;
    // A zero amount leaves its box in the repayment window empty.
    if (greater(principal, 0))
        prefill.principal = fenText(principal);
    if (greater(interest, 0))
        prefill.interest = fenText(interest);
    // The instalment's date serves both as the proposed settled date and as the instalment date
    // passed on to the posting.
    prefill.settled = date;
    prefill.instalmentDate = date;
    // With no opener set, confirming only closes the window.
    if (openRepayment)
        openRepayment(record_, prefill);
    accept();
}

void MortgageWindow::openScheduleFile()
{
    const QString path =
        ctx_.dialogs->openFile(QStringLiteral("打开"), ctx_.dataDir, QStringLiteral("表格文件 (*.sgd)"));
    if (path.isEmpty())
        return;
    if (!grid_->readFile(path))
        ctx_.dialogs->message(QStringLiteral("该文件不是按揭计算表,无法打开"), QStringLiteral("错误："),
                              BoxIcon::Warning);
}

void MortgageWindow::saveScheduleFile()
{
    QString path = ctx_.dialogs->saveFile(QStringLiteral("保存"), ctx_.dataDir, QStringLiteral("表格文件 (*.sgd)"));
    if (path.isEmpty())
        return;
    // E.g. "plan" is saved as "plan.sgd", while "PLAN.SGD" keeps its name.
    if (!path.endsWith(QStringLiteral(".sgd"), Qt::CaseInsensitive))
        path += QStringLiteral(".sgd");
    if (!grid_->saveFile(path))
        ctx_.dialogs->message(QStringLiteral("计算表保存失败"), QStringLiteral("错误："), BoxIcon::Warning);
}

void MortgageWindow::printSchedule()
{
    // Without a printer in the context nothing happens; otherwise it gets the window title and a
    // callback that prints the grid.
    if (ctx_.printer)
        ctx_.printer->print(windowTitle(), [this](QPrinter &p) { return grid_->print(&p); });
}

}  // namespace hsb
