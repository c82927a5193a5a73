// The instalment window through its widgets: a borrower's schedule with its
// paid rows, the repayment of the next instalment down to the ledger, the
// restart after an early repayment, the calculator, the status bar, files.
#include <gtest/gtest.h>

#include <tuple>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/context.h"
#include "collect/ui/mortgagewindow.h"
#include "collect/ui/repaymentwindow.h"
#include "core/gbtext.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "fakeprinter.h"
#include "fakes.h"
#include "modal.h"
#include "ledgerwindows.h"
#include "grid/ui/instalmentgrid.h"
#include "mainwin/ui/mainwindow.h"
#include "store/ledger.h"
#include "previewpages.h"

using namespace hsb;
using hsb::test::FakeClock;
using hsb::test::FakeDialogs;
using hsb::test::FakePrinter;

namespace {

// Defaults describe a 600 等额本息 loan from 2008-01-31 due 2008-04-30, which the window shows as a
// three-month term. An empty paid date means no instalment is paid yet, and an empty restart means
// there is none.
struct Loan {
    QString name = QStringLiteral("赵六");
    QString mortgage = QStringLiteral("是");
    double original = 600;
    double balance = 600;
    QString method = QStringLiteral("等额本息");
    QString paid;
    QString restart;
    DateTime loan = makeDate(2008, 1, 31);
    DateTime due = makeDate(2008, 4, 30);
};

// The fixture clock stands at 2008-03-05 10:00 through the LedgerWindows base, which also supplies
// the store, context, dialogs, printer and temporary directory used below.
class Mortgage : public hsb::test::LedgerWindows {
protected:
    Mortgage() : LedgerWindows(QDateTime(QDate(2008, 3, 5), QTime(10, 0))) {}

    // Appends one record to the store and fills it from l, with rate 5 and time limit 2009-01-01
    // for every loan. It returns the new record's number so tests can go back to it after the
    // store moves.
    int addLoan(const Loan &l)
    {
        EXPECT_TRUE(store.addBlank());
        store.writeText(lf::Name, l.name);
        store.writeText(lf::Mortgage, l.mortgage);
        store.writeDouble(lf::Original, l.original);
        store.writeDouble(lf::Balance, l.balance);
        store.writeDouble(lf::Rate, 5);
        store.writeText(lf::RepayMethod, l.method);
        store.writeText(lf::InstalmentPaid, l.paid);
        store.writeText(lf::EarlyRestart, l.restart);
        store.writeDate(lf::LoanDate, l.loan);
        store.writeDate(lf::DueDate, l.due);
        store.writeDate(lf::TimeLimit, makeDate(2009, 1, 1));
        return store.recordNumber();
    }

    // Reads the six schedule columns of row r as displayed text, which tests join with '|' to
    // compare a whole row at once.
    static QStringList row(const MortgageWindow &w, int r)
    {
        QStringList out;
        for (int c = 0; c < 6; ++c)
            out << w.grid()->cells().text(r, c);
        return out;
    }
};

}  // namespace

TEST_F(Mortgage, BorrowerScheduleWithPaidRowsAndTheNextInstalment)
{
    Loan l;
    l.paid = QStringLiteral("2008年3月31日");
    const int rec = addLoan(l);
    MortgageWindow w(ctx);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("按揭贷款本息计算表------当前贷户 赵六"));
    EXPECT_EQ(w.principalBox()->text(), QStringLiteral("600"));
    EXPECT_EQ(w.rateBox()->text(), QStringLiteral("5"));
    EXPECT_EQ(w.termList()->currentText(), QStringLiteral("3个月"));
    EXPECT_EQ(w.methodList()->currentText(), QStringLiteral("等额本息"));
    EXPECT_TRUE(w.toolButton(7)->isEnabled());
    const InstalmentCells &c = w.grid()->cells();
    // A header row, one row per instalment (three here) and a totals row.
    ASSERT_EQ(c.rowCount(), 5);
    EXPECT_EQ(row(w, 0).join(QLatin1Char('|')), QStringLiteral("还贷期次|还贷日期|贷款本金|月还款额|月还本金|月还利息"));
    // Interest is 5‰ of the principal still owed: 600 × 0.005 = 3, and the rest of the 202
    // payment, 199, is principal.
    EXPECT_EQ(row(w, 1).join(QLatin1Char('|')), QStringLiteral("第1期|2008年2月29日|600|202|199|3"));
    // 401 × 0.005 = 2.005 shows as 2.01, leaving 199.99 of principal.
    EXPECT_EQ(row(w, 2).join(QLatin1Char('|')), QStringLiteral("第2期|2008年3月31日|401|202|199.99|2.01"));
    // The last row pays off the 201.01 left, so its payment of 202.02 differs from the 202 before
    // it.
    EXPECT_EQ(row(w, 3).join(QLatin1Char('|')), QStringLiteral("第3期|2008年4月30日|201.01|202.02|201.01|1.01"));
    // The principal column totals the balances owed (600 + 401 + 201.01 = 1202.01), while the
    // other columns total what is paid.
    EXPECT_EQ(row(w, 4).join(QLatin1Char('|')), QStringLiteral("|累   计：|1202.01|606.02|600|6.02"));
    EXPECT_EQ(c.style(0, 3), kHeaderRowStyle);
    EXPECT_EQ(c.alignment(0, 3), kAlignCentre);
    EXPECT_EQ(c.alignment(2, 0), kAlignCentre);
    EXPECT_EQ(c.alignment(2, 3), kAlignRight);
    EXPECT_EQ(c.columnValue(2), kMoneyColumnValue);
    EXPECT_EQ(c.columnValue(1), 0);
    // Rows 1 and 2 are paid (第几期 is row 2's date), columns 1 to 5.
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(c.background(r, 0), kNoColour);
        EXPECT_EQ(c.background(r, 1), kPaidRowColour);
        EXPECT_EQ(c.background(r, 5), kPaidRowColour);
    }
    EXPECT_EQ(c.background(3, 1), kNoColour);
    EXPECT_EQ(c.background(4, 0), kTotalsRowColour);
    // Row 3 is the first row after the one whose date equals InstalmentPaid.
    EXPECT_EQ(w.firstUnpaidRow(), 3);
    EXPECT_EQ(w.statusPart(1)->text(), QStringLiteral("归还贷款请右击表格"));

    // The right button offers "还款" only away from row 0 and column 0.
    w.grid()->setCursor(0, 2);
    EXPECT_FALSE(w.rightButton(QPoint()));
    w.grid()->setCursor(2, 2);
    // A paid row (row 2) still offers the menu; only row 0 or column 0 withholds it.
    EXPECT_TRUE(w.rightButton(QPoint()));

    // "还款": the question, then the hand-over of row 3.
    int handedRecord = 0;
    RepaymentPrefill handed;
    // Replaces the opening of RepaymentWindow, so the test sees the record and prefill that
    // repayNext hands over.
    w.openRepayment = [&](int r, const RepaymentPrefill &p) {
        handedRecord = r;
        handed = p;
    };
    // The first answer is no, and the question still names row 3's amounts.
    dialogs.answers.push_back(false);
    w.repayNext();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("第3期本金 201.01利息 1.01确定归还吗?"));
    EXPECT_EQ(handedRecord, 0);  // No: nothing happens
    // No answer is queued this time, and the call goes on to hand over row 3.
    w.repayNext();
    EXPECT_EQ(handedRecord, rec);
    EXPECT_EQ(handed.principal, QStringLiteral("201.01"));
    EXPECT_EQ(handed.interest, QStringLiteral("1.01"));
    // The settled date handed on is row 3's date.
    EXPECT_EQ(handed.settled, QStringLiteral("2008年4月30日"));
}

TEST_F(Mortgage, RepaymentFromTheMenuPostsTheInstalmentAndThenAllArePaid)
{
    Loan l;
    l.method = QStringLiteral("等额本金");
    l.original = l.balance = 100;
    l.paid = QStringLiteral("2008年2月29日");
    const int rec = addLoan(l);
    store.closeAll();
    MainWindow main(ctx);
    main.nameBox()->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to make the
    // main window take the borrower.
    emit main.nameBox()->activated(0);
    QString top, principal, interest, settled;
    // Handlers are registered before the menu action because that action blocks in the modal
    // window. The inner handler runs when toolButton(7) opens the RepaymentWindow from inside it.
    test::whenModal<MortgageWindow>([&](MortgageWindow &m) {
        EXPECT_EQ(m.firstUnpaidRow(), 2);
        test::whenModal<RepaymentWindow>([&](RepaymentWindow &r) {
            top = r.topLabel()->text();
            principal = r.principalBox()->text();
            interest = r.interestBox()->text();
            settled = r.settledBox()->text();
            // Clicking OK posts the instalment to the ledger, which is checked below after both
            // modal windows return.
            r.okButton()->click();
        });
        m.toolButton(7)->trigger();
    });
    main.action(QStringLiteral("&S.贷款收回/&0.按揭还款"))->trigger();
    EXPECT_EQ(top, QStringLiteral("赵六开始还款喽"));
    // Row 2 of 100 over 3 months at 5‰: 33.33 principal, 0.33 interest.
    EXPECT_EQ(principal, QStringLiteral("33.33"));
    EXPECT_EQ(interest, QStringLiteral("0.33"));
    EXPECT_EQ(settled, QStringLiteral("2008年3月31日"));
    store.go(rec);
    EXPECT_EQ(store.readText(lf::InstalmentPaid), QStringLiteral("2008年3月31日"));
    // SettledTo moves to the date of the instalment just paid.
    EXPECT_DOUBLE_EQ(store.readDate(lf::SettledTo), makeDate(2008, 3, 31));
    // 100 − 33.33 = 66.67 is left on the balance.
    EXPECT_NEAR(store.readDouble(lf::Balance), 66.67, 1e-9);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Original), 100);  // an instalment leaves 原金 alone

    // With every instalment paid, "还款" says so and posts nothing.
    store.writeText(lf::InstalmentPaid, QStringLiteral("2008年4月30日"));
    MortgageWindow again(ctx);
    // Clearing makes the size check below count only the message from this call.
    dialogs.shown.clear();
    again.repayNext();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("该户按揭贷款已全部还清"));
    EXPECT_EQ(store.readText(lf::InstalmentPaid), QStringLiteral("2008年4月30日"));
    main.shutdown();
}

TEST_F(Mortgage, RestartAfterAnEarlyRepaymentNumbersOn)
{
    Loan l;
    // An original of 400 against the default 600 balance: the schedule below starts from 400, so
    // it follows 原金.
    l.original = 400;
    l.method = QStringLiteral("等额本金");
    l.paid = QStringLiteral("2008年2月29日");
    l.restart = QStringLiteral("2008年2月29日");
    addLoan(l);
    MortgageWindow w(ctx);
    // The restart date replaces the loan date, and the term runs from it to 2008-04-30.
    EXPECT_EQ(w.loanDate()->date(), QDate(2008, 2, 29));
    EXPECT_EQ(w.termList()->currentText(), QStringLiteral("2个月"));
    EXPECT_EQ(w.offset(), 0);  // used by the computation, then back to 0
    // One instalment was paid, so numbering starts at 第2期. Dates step monthly from the 29th, and
    // 等额本金 splits 400 into 200 a month, with interest of 400 × 0.005 = 2 and then 200 × 0.005 = 1.
    EXPECT_EQ(row(w, 1).join(QLatin1Char('|')), QStringLiteral("第2期|2008年3月29日|400|202|200|2"));
    EXPECT_EQ(row(w, 2).join(QLatin1Char('|')), QStringLiteral("第3期|2008年4月29日|200|201|200|1"));
    // Computing again numbers from 1.
    w.computeSchedule();
    EXPECT_EQ(w.grid()->cells().text(1, 0), QStringLiteral("第1期"));
}

TEST_F(Mortgage, CalculatorStatusBarFilesAndDetaching)
{
    Loan plain;
    plain.name = QStringLiteral("钱七");
    // An empty 按揭 field makes this borrower no instalment loan.
    plain.mortgage = QString();
    addLoan(plain);
    // The second borrower is a default instalment loan, used at the end to show detaching.
    const int rec = addLoan(Loan{});
    store.closeAll();
    MainWindow main(ctx);
    // Not an instalment loan: said so, and the window is the calculator.
    main.nameBox()->setCurrentIndex(0);
    emit main.nameBox()->activated(0);
    QString caption;
    bool repayEnabled = true;
    test::whenModal<MortgageWindow>([&](MortgageWindow &m) {
        caption = m.windowTitle();
        repayEnabled = m.toolButton(7)->isEnabled();
        EXPECT_EQ(m.grid()->cells().rowCount(), 0);  // nothing computed yet
        // Closing the window lets the menu action return.
        m.close();
    });
    main.action(QStringLiteral("&S.贷款收回/&0.按揭还款"))->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("当前客户非按揭贷款"));
    EXPECT_EQ(caption, QStringLiteral("按揭贷款计算器"));
    EXPECT_FALSE(repayEnabled);
    main.shutdown();

    // Opens::Calculator builds the window with no borrower.
    MortgageWindow calc(ctx, MortgageWindow::Opens::Calculator);
    calc.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&calc));
    EXPECT_EQ(QApplication::focusWidget(), calc.principalBox());
    // toolButton(6) computes the schedule.
    calc.toolButton(6)->trigger();  // principal empty: focus stays there
    EXPECT_EQ(QApplication::focusWidget(), calc.principalBox());
    QTest::keyClicks(calc.principalBox(), QStringLiteral("100000"));
    // Return moves focus on to the rate box.
    QTest::keyClick(calc.principalBox(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), calc.rateBox());
    calc.toolButton(6)->trigger();  // rate empty
    EXPECT_EQ(QApplication::focusWidget(), calc.rateBox());
    // Up moves focus back to the principal box.
    QTest::keyClick(calc.rateBox(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), calc.principalBox());
    calc.rateBox()->setText(QStringLiteral("0"));
    calc.loanDate()->setDate(QDate(2008, 1, 31));
    // Index 11 is the twelve-month term, so the due date becomes one year after the loan date.
    calc.termList()->setCurrentIndex(11);
    emit calc.termList()->activated(11);
    EXPECT_EQ(calc.dueDate()->date(), QDate(2009, 1, 31));
    // Setting the due date picks the term back: from 2008-01-31 to 2008-07-15 selects 6个月.
    calc.dueDate()->setDate(QDate(2008, 7, 15));
    EXPECT_EQ(calc.termList()->currentText(), QStringLiteral("6个月"));
    calc.toolButton(6)->trigger();
    // A header row, six instalments and a totals row.
    ASSERT_EQ(calc.grid()->cells().rowCount(), 8);
    // A zero rate splits the principal evenly.
    EXPECT_EQ(row(calc, 1).join(QLatin1Char('|')), QStringLiteral("第1期|2008年2月29日|100000|16666.67|16666.67|0"));
    // The last instalment takes the remainder, 100000 − 5 × 16666.67 = 16666.65. Its date is still
    // a month step (2008-07-31), not the due date chosen.
    EXPECT_EQ(row(calc, 6).join(QLatin1Char('|')), QStringLiteral("第6期|2008年7月31日|16666.65|16666.65|16666.65|0"));
    // Rows 1–2 and columns 2–3 sum to 100000 + 16666.67 + 83333.33 + 16666.67 = 216666.67.
    calc.grid()->selectBlock({1, 2, 2, 3});
    EXPECT_EQ(calc.statusPart(2)->text(), QStringLiteral("开始行列(1:2)—结束行列(2:3)"));
    EXPECT_EQ(calc.statusPart(1)->text(), QStringLiteral("求和=216,666.67"));

    // Save, change, open again.
    const QString file = dataPath(tmp.path(), QStringLiteral("计划"));
    // The queued name answers the save dialog, and the window adds the .sgd suffix itself.
    dialogs.files.push_back(file);
    calc.toolButton(1)->trigger();
    ASSERT_TRUE(QFile::exists(file + QStringLiteral(".sgd")));
    const InstalmentCells saved = calc.grid()->cells();
    // Clearing the grid first proves that opening reloads the cells from the file.
    calc.grid()->resetGrid();
    dialogs.files.push_back(file + QStringLiteral(".sgd"));
    calc.toolButton(0)->trigger();
    EXPECT_TRUE(calc.grid()->cells() == saved);
    // toolButton(4) prints through the fake printer.
    calc.toolButton(4)->trigger();
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_TRUE(printer.jobs[0].painted);

    // Typing into the principal box detaches a borrower's window.
    RecordStore &st = *ctx.store;
    // The ledger is opened again through the context's store so that a borrower window can read
    // record rec.
    ASSERT_EQ(openLedgerNormally(st, tmp.path()), LedgerOpen::Opened);
    st.go(rec);
    MortgageWindow w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.grid()->setCursor(1, 1);
    EXPECT_TRUE(w.rightButton(QPoint()));
    // One keystroke in 贷款本金 detaches the window. The title turns to the calculator's, the store
    // stands on record 1, firstUnpaidRow drops to 0 and the repayment menu goes.
    QTest::keyClicks(w.principalBox(), QStringLiteral("5"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("按揭贷款计算器"));
    EXPECT_EQ(st.recordNumber(), 1);
    EXPECT_EQ(w.firstUnpaidRow(), 0);
    EXPECT_FALSE(w.rightButton(QPoint()));
}

// The free calculator belongs to no borrower, even with one shown.
TEST_F(Mortgage, CalculatorIgnoresTheBorrowerShown)
{
    Loan l;
    l.paid = QStringLiteral("2008年3月31日");
    l.restart = QStringLiteral("2008年2月29日");
    addLoan(l);
    // A calculator window is built over a store positioned on a borrower with paid and restart
    // dates.
    MortgageWindow w(ctx, MortgageWindow::Opens::Calculator);
    // Index 2 is the three-month term, as index 11 was twelve months in the calculator test.
    w.termList()->setCurrentIndex(2);
    // A principal or rate that is no finite number computes nothing.
    for (const auto &[principal, rate, message] :
         {std::tuple{"inf", "5", "贷款本金填写有误,请填入数字"}, std::tuple{"600", "nan", "贷款利率填写有误,请填入数字"}}) {
        // Each case leaves the other field valid, so the message names only the field at fault.
        w.principalBox()->setText(QString::fromUtf8(principal));
        w.rateBox()->setText(QString::fromUtf8(rate));
        w.computeSchedule();
        EXPECT_EQ(dialogs.lastText(), QString::fromUtf8(message));
        EXPECT_EQ(w.grid()->cells().rowCount(), 0);
    }
    w.principalBox()->setText(QStringLiteral("600"));
    w.rateBox()->setText(QStringLiteral("5"));
    w.computeSchedule();
    ASSERT_EQ(w.grid()->cells().rowCount(), 5);
    // Numbering starts at 1 even though the borrower shown has a restart and a paid instalment.
    EXPECT_EQ(w.grid()->cells().text(1, 0), QStringLiteral("第1期"));
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(w.grid()->cells().background(r, 1), kNoColour) << r;
    EXPECT_FALSE(w.toolButton(7)->isEnabled());
    EXPECT_FALSE(w.rightButton(QPoint()));

    // The preview shows the schedule's pages.
    const int pages = previewPageCount([&] { w.toolButton(3)->trigger(); });
    EXPECT_EQ(pages, 1);
}

// The repayment offered has two decimals, as the schedule shows it; typing
// into 贷款本金 takes the window off the borrower and its repayment hint.
TEST_F(Mortgage, OfferedInstalmentHasTwoDecimalsAndDetachingDropsTheHint)
{
    // Each case is one loan: its method, principal and due date, the question expected, the
    // principal the grid shows and the amounts handed to the repayment.
    struct Case {
        QString method;
        double principal;
        DateTime due;
        QString question, shownPrincipal, handedPrincipal, handedInterest;
    } cases[] = {
        // 等额本金 261 over 2 months at 5‰: 130.50 principal, 1.31 interest.
        {QStringLiteral("等额本金"), 261, makeDate(2008, 3, 31), QStringLiteral("第1期本金 130.50利息 1.31确定归还吗?"),
         QStringLiteral("130.50"), QStringLiteral("130.50"), QStringLiteral("1.31")},
        // 等额本息 600 over 3 months: 199.00 principal, 3.00 interest.
        {QStringLiteral("等额本息"), 600, makeDate(2008, 4, 30), QStringLiteral("第1期本金 199.00利息 3.00确定归还吗?"),
         QStringLiteral("199.00"), QStringLiteral("199.00"), QStringLiteral("3.00")},
    };
    // Every case adds its own record, so the window reads the newest borrower.
    for (const Case &c : cases) {
        Loan l;
        l.method = c.method;
        l.original = l.balance = c.principal;
        l.due = c.due;
        const int rec = addLoan(l);
        MortgageWindow w(ctx);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // The cell holds the number's plain text, while the model's display data shows it with two
        // decimals, as the question and the prefill do.
        EXPECT_EQ(w.grid()->cells().text(1, 4), numberText(readNumber(c.shownPrincipal)));  // held as the number's text
        EXPECT_EQ(w.grid()->model()->index(1, 4).data().toString(), c.shownPrincipal) << c.method.toStdString();
        RepaymentPrefill handed;
        w.openRepayment = [&](int, const RepaymentPrefill &p) { handed = p; };
        // Answering yes lets the prefill be handed over.
        dialogs.answers.push_back(true);
        w.repayNext();
        EXPECT_EQ(dialogs.lastText(), c.question);
        EXPECT_EQ(handed.principal, c.handedPrincipal);
        EXPECT_EQ(handed.interest, c.handedInterest);

        // The store is put back on the case's record before a second window is built for it.
        ASSERT_TRUE(store.go(rec));
        MortgageWindow again(ctx);
        again.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
        EXPECT_EQ(again.statusPart(1)->text(), QStringLiteral("归还贷款请右击表格"));
        // One typed digit detaches the window: the title changes and the repayment hint in status
        // part 1 is cleared.
        QTest::keyClicks(again.principalBox(), QStringLiteral("0"));
        EXPECT_EQ(again.windowTitle(), QStringLiteral("按揭贷款计算器"));
        EXPECT_EQ(again.statusPart(1)->text(), QString());
    }
}
