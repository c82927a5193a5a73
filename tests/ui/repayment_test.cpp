// The repayment window and its commands, driven through the widgets: labels,
// focus and prefilled boxes by operation, the Enter walk to the posting,
// the receipt, the menus, and the hand-over from the interest calculator to
// the borrower it was opened for while the village tree's poll runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

#include "app/context.h"
#include "collect/journal.h"
#include "collect/ui/repaymentwindow.h"
#include "core/gbtext.h"
#include "core/inifile.h"
#include "core/paths.h"
#include "fakeprinter.h"
#include "fakes.h"
#include "ledgerwindows.h"
#include "modal.h"
#include "gridfit.h"
#include "grid/cellstore.h"
#include "grid/ui/gridview.h"
#include "interest/ui/interestwindow.h"
#include "interest/ui/ratepickwindow.h"
#include "mainwin/ui/mainwindow.h"
#include "store/ledger.h"

using namespace hsb;
using hsb::test::FakeClock;
using hsb::test::FakeDialogs;
using hsb::test::FakePrinter;
using hsb::test::kWaitMs;
using hsb::test::whenModal;

namespace {

struct Loan {
    QString name = QStringLiteral("王五");
    QString address = QStringLiteral("柳溪村");
    double balance = 10000;
    QString mortgage{};
    QString sjy{};
    float rate = 5.0f;
};

// Fixture built with a fixed clock time, so the date at the start of each journal line and the
// clock-derived checks come out the same on every run.
class Repayment : public hsb::test::LedgerWindows {
protected:
    Repayment() : LedgerWindows(QDateTime(QDate(2008, 8, 11), QTime(10, 0))) {}

    // Appends a blank record, fills it and returns its record number, which the tests later pass
    // to the window or to store.go. The fixed dates put the settled-to date before the clock and
    // the due date within 730 days of it. EXPECT_TRUE is used instead of ASSERT_TRUE because
    // ASSERT_* macros can only return from functions that return void, and this one returns int.
    int addLoan(const Loan &l)
    {
        EXPECT_TRUE(store.addBlank());
        store.writeText(lf::Name, l.name);
        store.writeText(lf::Address, l.address);
        store.writeDouble(lf::Balance, l.balance);
        store.writeDouble(lf::Rate, l.rate);
        store.writeText(lf::Nature, QStringLiteral("集体"));
        store.writeDate(lf::LoanDate, makeDate(2007, 6, 1));
        store.writeDate(lf::DueDate, makeDate(2009, 6, 1));
        store.writeDate(lf::SettledTo, makeDate(2007, 12, 31));
        store.writeDate(lf::TimeLimit, makeDate(2009, 6, 1));
        store.writeText(lf::Mortgage, l.mortgage);
        store.writeText(lf::RateTable, l.sjy);
        return store.recordNumber();
    }

    // Reads the journal file as raw bytes. A missing file gives an empty array, so "nothing was
    // posted" is tested by comparing with empty.
    QByteArray journal() const
    {
        QFile f(dataPath(tmp.path(), QStringLiteral("liushui.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A Return key press on the box that has the focus; this is what drives the window's Enter
    // walk from box to box.
    static void enter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }
};

}  // namespace

TEST_F(Repayment, LabelFocusAndPrefillByOperation)
{
    const int rec = addLoan(Loan{});
    // One calculator segment: 2500 principal and interest 51.666666. The FromCalculator case
    // expects it shown as 51.67, rounded to two places, with the segment's last day in the settled
    // box.
    ctx.interest.accumulate([] {
        SegmentResult s;
        s.status = SegmentStatus::Ok;
        s.principal = 2500;
        s.interest = 51.666666;
        s.lastDay = makeDate(2008, 1, 31);
        return s;
    }());
    struct Case {
        int op;
        const char *top;
        const char *focus;  // accessible name of the first box
        const char *principal, *interest, *settled;
    } cases[] = {
        {repay::Principal, "王五开始还款喽", "还本", "", "", ""},
        {repay::Interest, "王五开始结息喽", "结息", "", "", ""},
        {repay::Collection, "你真的去催过王五吗?", "催收日或协议最后还款日期", "", "", ""},
        {repay::FromCalculator, "王五开始还款喽", "还本", "2500", "51.67", "2008年1月31日"},
        {repay::FromSchedule, "王五开始还款喽", "还本", "199", "3", "2008年9月1日"},
    };
    // A fresh window for each case, so the label, focus and box texts are the ones the constructor
    // sets for that operation.
    for (const Case &c : cases) {
        RepaymentWindow w(ctx, c.op, rec, nullptr, {QStringLiteral("199"), QStringLiteral("3"),
                                              QStringLiteral("2008年9月1日"), QStringLiteral("2008年9月1日")});
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_EQ(w.topLabel()->text(), QString::fromUtf8(c.top)) << c.op;
        // The boxes are told apart by accessible name, which is also how the test in the
        // refused-input cases names the box that should hold the focus.
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QString::fromUtf8(c.focus)) << c.op;
        EXPECT_EQ(w.principalBox()->text(), QString::fromUtf8(c.principal)) << c.op;
        EXPECT_EQ(w.interestBox()->text(), QString::fromUtf8(c.interest)) << c.op;
        EXPECT_EQ(w.settledBox()->text(), QString::fromUtf8(c.settled)) << c.op;
        EXPECT_TRUE(w.collectionBox()->text().isEmpty());
        EXPECT_TRUE(w.timeLimitDue());  // 2009-06-01 is less than 730 days ahead
        w.close();
    }
}

TEST_F(Repayment, EnterWalksToThePostingAndPrintsTheReceipt)
{
    const int rec = addLoan(Loan{});
    // With the flag at this value the posting is expected to print. The end of the test checks for
    // exactly one painted job on the fake printer.
    ctx.autoPrintFlag = 3;
    // Grid the receipt is laid out in. The checks below read the new balance at cell (6,6) and the
    // principal at (4,2).
    GridView printGrid;
    RepaymentWindow w(ctx, repay::Principal, rec, &printGrid);
    int current = 0;
    // Records the record number the window reports after posting. The test expects the record it
    // was opened for.
    w.setCurrentRecord = [&](int r) { current = r; };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClicks(w.principalBox(), QStringLiteral("500"));
    enter(w.principalBox());
    EXPECT_EQ(QApplication::focusWidget(), w.interestBox());
    QTest::keyClicks(w.interestBox(), QStringLiteral("20"));
    enter(w.interestBox());
    EXPECT_EQ(QApplication::focusWidget(), w.collectionBox());
    enter(w.collectionBox());
    EXPECT_EQ(QApplication::focusWidget(), w.settledBox());
    // Interest without a settled date: refused, the window stays.
    enter(w.settledBox());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("该户已付利息，请输入利息结止日期"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(journal().isEmpty());
    // The settled date is typed as eight digits, year then month then day.
    QTest::keyClicks(w.settledBox(), QStringLiteral("20080810"));
    enter(w.settledBox());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("恭喜："));
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("记账结束"));
    EXPECT_EQ(current, rec);
    // Expected line: a CRLF, then the clock's day, the name, the interest and then the principal,
    // converted by toGb to the file's encoding. The balance becomes 10000 - 500 = 9500.
    EXPECT_EQ(journal(), toGb(QStringLiteral("\r\n2008年8月11日王五还利息20元; 还本金500元")));
    store.go(rec);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Balance), 9500);
    // The receipt went to the printer from the print grid.
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_TRUE(printer.jobs[0].painted);
    EXPECT_EQ(printGrid.cells().text(6, 6), QStringLiteral("9500"));
    EXPECT_EQ(printGrid.cells().text(4, 2), QStringLiteral("500"));
    EXPECT_EQ(hsb::test::textsCutOff(printGrid), QStringList());  // every date prints whole
}

// A refused box gets the focus back, so that the officer corrects the box
// the warning names instead of the one the Enter walk ended in.
TEST_F(Repayment, RefusedInputPutsTheFocusIntoTheBoxNamed)
{
    const int rec = addLoan(Loan{});
    struct Case {
        const char *principal, *interest, *collection, *settled;
        const char *box;  // accessible name of the box that gets the focus
    } cases[] = {
        {"abc", "", "", "", "还本"},
        {"20000", "", "", "", "还本"},
        {"", "-5", "", "20080810", "结息"},
        {"", "", "xyz", "", "催收日或协议最后还款日期"},
        {"100", "", "", "20070101", "利息结止日期"},
    };
    for (const Case &c : cases) {
        RepaymentWindow w(ctx, repay::Principal, rec, nullptr);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.principalBox()->setText(QString::fromUtf8(c.principal));
        w.interestBox()->setText(QString::fromUtf8(c.interest));
        w.collectionBox()->setText(QString::fromUtf8(c.collection));
        w.settledBox()->setText(QString::fromUtf8(c.settled));
        // Enter is pressed in the last box of the walk, so every box is checked at once. The focus
        // must then move back to the box the warning names.
        w.settledBox()->setFocus();
        enter(w.settledBox());
        EXPECT_TRUE(w.isVisible()) << c.box;
        EXPECT_FALSE(dialogs.lastText().isEmpty());
        ASSERT_TRUE(QApplication::focusWidget()) << c.box;
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QString::fromUtf8(c.box)) << dialogs.lastText().toStdString();
        w.close();
    }
    // None of the refused postings may reach the journal.
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(Repayment, MenusNeedABorrowerAndAnInstalmentLoanAsksFirst)
{
    addLoan(Loan{});
    Loan m;
    m.name = QStringLiteral("赵六");
    m.mortgage = QStringLiteral("是");
    addLoan(m);
    // The store is closed so that the main window opens the ledger itself.
    store.closeAll();
    MainWindow main(ctx);
    // This action pointer is kept and triggered again for both borrowers below.
    QAction *principal = main.action(QStringLiteral("&S.贷款收回/&H.归还本金"));
    for (const char *path : {"&S.贷款收回/&H.归还本金", "&S.贷款收回/&J.结付利息", "&S.贷款收回/&T.通知催收"}) {
        dialogs.shown.clear();
        main.action(QString::fromUtf8(path))->trigger();  // the start selection is beyond this ledger
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("您还未选中还款客户")) << path;
    }

    // 王五: the window opens; "确定" with nothing typed.
    main.nameBox()->setCurrentIndex(0);
    main.showBorrower();
    QString top;
    // The handler is registered before the trigger because the window runs modally and the trigger
    // only returns after it closes. With all boxes empty, OK leads to the "nothing done" message.
    whenModal<RepaymentWindow>([&](RepaymentWindow &r) {
        top = r.topLabel()->text();
        r.okButton()->click();
    });
    principal->trigger();
    EXPECT_EQ(top, QStringLiteral("王五开始还款喽"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("抱歉："));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("不好意思，我什么也没做"));

    // 赵六 is an instalment loan: Yes opens the calculator.
    main.nameBox()->setCurrentIndex(1);
    main.showBorrower();
    dialogs.shown.clear();
    // Answers the instalment-loan question with Yes, which is expected to open the interest
    // calculator instead of the repayment window.
    dialogs.answers.push_back(true);
    QString opened;
    whenModal<InterestWindow>([&](InterestWindow &w) {
        opened = w.windowTitle();
        w.close();
    });
    principal->trigger();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("此户为按揭贷款提前还贷请点 是，按月还款请点 否."));
    EXPECT_EQ(opened, QStringLiteral("你现在计算的是“赵六”的贷款利息"));
    main.shutdown();
}

// The calculator opened from the tree's pop-up menu keeps its borrower, its
// rate table and its rate while the tree's 100 ms poll runs, and posts to
// that borrower.
TEST_F(Repayment, CalculatorFromTheTreeKeepsItsBorrowerThroughThePosting)
{
    // Aggregate initialisation sets only the name; every other field keeps its default. 甲 ends up
    // as record 2, as the checks at the end of the test show.
    addLoan(Loan{QStringLiteral("甲")});
    Loan yi{QStringLiteral("乙")};
    yi.sjy = QStringLiteral("利率表1");
    yi.rate = 4.5f;
    const int yiRecord = addLoan(yi);
    // A one-row rate table saved under the same name as 乙's rate-table field. The calculator's
    // rate picker is then expected to carry that name as its title.
    CellStore table;
    table.setSize(1, 4);
    table.setText(1, 1, QStringLiteral("2008年3月1日"));
    table.setText(1, 3, QStringLiteral("6.5"));
    ASSERT_TRUE(table.save(dataPath(tmp.path(), QStringLiteral("利率表1"))));
    store.closeAll();
    ASSERT_TRUE(IniFile(dataPath(tmp.path(), QStringLiteral("pz.ini")))
                    .write(QStringLiteral("柳溪"), QStringLiteral("yy"), QStringLiteral("柳溪")));
    MainWindow main(ctx);
    main.show();
    main.nameBox()->setCurrentIndex(0);  // 甲 is the borrower shown
    // setCurrentIndex does not emit activated, since Qt only emits it for user choices, so the
    // signal is sent by hand to make 甲 the shown borrower.
    emit main.nameBox()->activated(0);
    ASSERT_EQ(main.view().currentRecord, 2);

    main.treeDownButton()->click();
    QTreeWidget *tree = main.villageTree();
    tree->expandAll();
    QTreeWidgetItem *item = tree->topLevelItem(0)->child(1);
    ASSERT_EQ(item->text(0), QStringLiteral("乙"));
    // Asking for the menu at the item's centre selects 乙's record. The menu is then hidden, and
    // the store must already sit on 乙.
    main.treeMenuRequested(tree->visualItemRect(item).center());
    main.contextMenu()->hide();
    ASSERT_EQ(store.recordNumber(), yiRecord);

    QString pickTitle, pickRate, top, journalName;
    int recordDuring = 0;
    whenModal<InterestWindow>([&](InterestWindow &w) {
        InterestWindow *calc = &w;
        // The poll ticks three times meanwhile.
        int ticks = 0;
        // The connection captures the local ticks by reference, so it is removed before the lambda
        // returns and that variable goes away.
        const auto counting = QObject::connect(main.treeTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
        (void)QTest::qWaitFor([&] { return ticks >= 3; }, kWaitMs);
        QObject::disconnect(counting);
        // If this fails it returns only from the lambda, so the rest of the calculator steps are
        // skipped.
        ASSERT_GE(ticks, 3);
        recordDuring = store.recordNumber();
        calc->openRatePick();
        pickTitle = calc->ratePick()->windowTitle();
        calc->fillEndFromPick(makeDate(2008, 2, 1), QStringLiteral("5"));
        calc->computeSegmentNow();
        pickRate = calc->rateBox()->text();
        // A nested handler for the repayment window that the post button opens while the
        // calculator is still modal.
        whenModal<RepaymentWindow>([&](RepaymentWindow &r) {
            top = r.topLabel()->text();
            r.okButton()->click();
        });
        calc->postButton()->click();
    });
    main.action(QStringLiteral("右健/计算利息"))->trigger();
    EXPECT_TRUE(tree->isHidden());
    EXPECT_EQ(recordDuring, yiRecord);
    EXPECT_EQ(pickTitle, QStringLiteral("利率表1"));
    EXPECT_EQ(top, QStringLiteral("乙开始还款喽"));
    // 10000 x 5 x 31 / 30000 = 51.666… for 2008-01-01 to 2008-02-01.
    EXPECT_EQ(journal(), toGb(QStringLiteral("\r\n2008年8月11日乙还利息51.67元; 还本金10000元")));
    store.go(yiRecord);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Balance), 0);
    // The settled-to date becomes the segment's last day, one day before the end date passed to
    // fillEndFromPick.
    EXPECT_DOUBLE_EQ(store.readDate(lf::SettledTo), makeDate(2008, 1, 31));
    store.go(2);
    // 甲, the borrower shown before the tree was used, must be untouched.
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Balance), 10000);
    EXPECT_TRUE(store.readText(lf::RepayMemo).isEmpty());
    EXPECT_EQ(main.view().currentRecord, yiRecord);
    main.shutdown();
}

// A line a crash left pending is written when the main window has started.
TEST_F(Repayment, PendingJournalLineIsFinishedAtStart)
{
    addLoan(Loan{});
    const QString line = QStringLiteral("\r\n2008年8月10日王五还本金300元");
    store.go(1);
    // Leaves the marker a crash would leave in record 1's memo field; the main window must find it
    // when it starts.
    ASSERT_TRUE(store.writeText(lf::RepayMemo, Journal::pendingText(0, line)));
    store.closeAll();
    MainWindow main(ctx);
    // Lets the start-up work queued by the main window run before the checks.
    QApplication::processEvents();
    EXPECT_EQ(journal(), toGb(line));
    store.go(1);
    // The memo is cleared after the line is written, so the line is not written again at the next
    // start.
    EXPECT_TRUE(store.readText(lf::RepayMemo).isEmpty());
    main.shutdown();
}
