// The interest calculator, the rate-pick window, the interest statement and
// the rate-table editor, driven through their widgets.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <array>
#include <memory>

#include "app/context.h"
#include "core/paths.h"
#include "fakes.h"
#include "modal.h"
#include "ledgerwindows.h"
#include "grid/cellstore.h"
#include "grid/ui/gridview.h"
#include "interest/ui/interestwindow.h"
#include "interest/ui/ratepickwindow.h"
#include "interest/ui/ratetablewindow.h"
#include "interest/ui/statementwindow.h"
#include "mainwin/ui/mainwindow.h"
#include <QAction>
#include <QComboBox>
#include <QTimer>
#include <QTableView>
#include "store/ledger.h"
#include "previewpages.h"

using namespace hsb;
using hsb::test::FakeClock;
using hsb::test::FakeDialogs;

namespace {

// Default loan that addLoan writes into the ledger. Each test changes only the fields it checks: a
// collective loan of 10000 at monthly rate 5, settled to 2007-12-31, with empty mortgage,
// instalment and sjy fields.
struct Loan {
    QString name = QStringLiteral("王五");
    double balance = 10000;
    float rate = 5.0f;
    QString nature = QStringLiteral("集体");
    DateTime settled = makeDate(2007, 12, 31);
    QString mortgage;
    QString instalment;
    QString sjy;
};

// Fixture over LedgerWindows with the clock fixed at 2008-08-11 10:00. The tests use its store,
// ctx, dialogs, printer and tmp, and they lean on that date as today: the rate-pick grid's third
// row and the statement's last stretch both end on 2008年8月11日.
class Calculator : public hsb::test::LedgerWindows {
protected:
    Calculator() : LedgerWindows(QDateTime(QDate(2008, 8, 11), QTime(10, 0))) {}

    // Appends a blank record and writes every Loan field into it. An InterestWindow built
    // afterwards shows this loan. A failing ASSERT_TRUE here returns only from this helper, not
    // from the calling test.
    void addLoan(const Loan &l)
    {
        ASSERT_TRUE(store.addBlank());
        store.writeText(lf::Name, l.name);
        store.writeDouble(lf::Balance, l.balance);
        // The float rate is widened to double. 5.0f and 4.5f are exact in binary, so the rate box
        // later reads "5" and "4.5" with no stray digits.
        store.writeDouble(lf::Rate, l.rate);
        store.writeText(lf::Nature, l.nature);
        store.writeDate(lf::SettledTo, l.settled);
        store.writeText(lf::Mortgage, l.mortgage);
        store.writeText(lf::InstalmentPaid, l.instalment);
        store.writeText(lf::RateTable, l.sjy);
    }

    // 利率表1 in the data folder: 5.31 from 2008-01-01, 6.12 from 2008-07-01.
    bool saveTwoRowRateTable()
    {
        // Two rows by four columns: the date goes in column 1 and the rate in column 3, the same
        // columns RateTableWindow gives date and decimal input formats. The two date spellings,
        // plain digits and 年月日, must both be read; the pick test shows the second row coming back
        // as 2008/7/1.
        CellStore table;
        table.setSize(2, 4);
        table.setText(1, 1, QStringLiteral("20080101"));
        table.setText(1, 3, QStringLiteral("5.31"));
        table.setText(2, 1, QStringLiteral("2008年7月1日"));
        table.setText(2, 3, QStringLiteral("6.12"));
        // Saved in the data folder under tmp, which is where a loan whose sjy is 利率表1 has its
        // table looked up.
        return table.save(dataPath(tmp.path(), QStringLiteral("利率表1")));
    }

    // Focus comes first so that the focus checks after each enter() start from the box being
    // filled. setText itself sends no key presses.
    static void type(QLineEdit *box, const QString &text)
    {
        box->setFocus();
        box->setText(text);
    }

    // Sends Return straight to the box. The window then moves focus on only when the box's value
    // is acceptable, as the Enter-walk test checks.
    static void enter(QLineEdit *box) { QTest::keyClick(box, Qt::Key_Return); }

    // Fills the six date boxes, start then end, from unpadded year, month and day texts. Each list
    // needs at least three entries.
    static void dates(InterestWindow &w, QStringList start, QStringList end)
    {
        type(w.startYear(), start[0]);
        type(w.startMonth(), start[1]);
        type(w.startDay(), start[2]);
        type(w.endYear(), end[0]);
        type(w.endMonth(), end[1]);
        type(w.endDay(), end[2]);
    }
};

}  // namespace

TEST_F(Calculator, OpensWithTheLoanAndItsRule)
{
    Loan l;
    // Settled to 30 March. The collective rule proposes the next calendar day, 31 March, which the
    // three unpadded boxes join into "2008331".
    l.settled = makeDate(2008, 3, 30);
    addLoan(l);
    InterestWindow w(ctx);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("你现在计算的是“王五”的贷款利息"));
    EXPECT_EQ(w.principalBox()->text(), QStringLiteral("10000"));
    EXPECT_EQ(w.rateBox()->text(), QStringLiteral("5"));
    EXPECT_TRUE(w.collectiveButton()->isChecked());
    EXPECT_FALSE(w.individualButton()->isChecked());
    EXPECT_TRUE(w.explanationLabel()->text().startsWith(QStringLiteral("集体贷款按实际天数计算")));
    EXPECT_EQ(w.startYear()->text() + w.startMonth()->text() + w.startDay()->text(), QStringLiteral("2008331"));
    // Clicking the individual rule proposes the day after the 30th of a
    // 31-day month as the 1st of the next.
    w.individualButton()->click();
    EXPECT_TRUE(w.individualButton()->isChecked());
    EXPECT_FALSE(w.collectiveButton()->isChecked());
    EXPECT_EQ(w.startYear()->text() + w.startMonth()->text() + w.startDay()->text(), QStringLiteral("200841"));
    EXPECT_FALSE(w.segmentButton()->isEnabled());
    EXPECT_TRUE(dialogs.shown.empty());
    // Nothing computed yet: posting is refused and the window stays.
    ASSERT_TRUE(w.postButton()->isEnabled());
    w.postButton()->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("利息还没算好"));
    // The refusal leaves Ending::Closed and a result of 0, so no amount is handed back to the
    // caller.
    EXPECT_EQ(w.ending(), InterestWindow::Ending::Closed);
    EXPECT_EQ(w.result(), 0);
}

TEST_F(Calculator, UnknownNatureWaitsForAChoiceAndMortgageWarns)
{
    Loan l;
    // 企业 fits neither rule, so neither radio is checked and the start boxes stay empty until a
    // rule is picked. 是 as the mortgage gives exactly one warning while the window is built.
    l.nature = QStringLiteral("企业");
    l.mortgage = QStringLiteral("是");
    l.instalment = QStringLiteral("2008年6月15日");
    addLoan(l);
    InterestWindow w(ctx);
    EXPECT_FALSE(w.individualButton()->isChecked());
    EXPECT_FALSE(w.collectiveButton()->isChecked());
    EXPECT_EQ(w.explanationLabel()->text(), QStringLiteral("请先选择个体还是集体一路敲回车即可"));
    EXPECT_TRUE(w.startYear()->text().isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("此为按揭,系统默认的是归还全部贷款")));
    // The proposed start 2008-6-16 is the day after the instalment date, not after the settled
    // date 2007-12-31 (that would give "200811").
    w.collectiveButton()->click();
    EXPECT_EQ(w.startYear()->text() + w.startMonth()->text() + w.startDay()->text(), QStringLiteral("2008616"));
}

TEST_F(Calculator, EnterWalkEnablesTheSegmentButtonOnlyWhenReady)
{
    Loan l;
    // An empty nature leaves no rule chosen, so every date can be valid and the segment button
    // still stays off.
    l.nature = QString();
    addLoan(l);
    InterestWindow w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    type(w.principalBox(), QStringLiteral("10000"));
    enter(w.principalBox());
    EXPECT_EQ(QApplication::focusWidget(), w.rateBox());
    enter(w.rateBox());
    EXPECT_EQ(QApplication::focusWidget(), w.startYear());  // start year still empty
    // 1800 is refused: focus stays on the year until a later year is typed.
    type(w.startYear(), QStringLiteral("1800"));
    enter(w.startYear());
    EXPECT_EQ(QApplication::focusWidget(), w.startYear());  // not after 1800
    type(w.startYear(), QStringLiteral("2008"));
    enter(w.startYear());
    EXPECT_EQ(QApplication::focusWidget(), w.startMonth());
    type(w.startMonth(), QStringLiteral("13"));
    enter(w.startMonth());
    EXPECT_EQ(QApplication::focusWidget(), w.startMonth());
    type(w.startMonth(), QStringLiteral("1"));
    enter(w.startMonth());
    type(w.startDay(), QStringLiteral("1"));
    enter(w.startDay());
    EXPECT_EQ(QApplication::focusWidget(), w.endYear());
    type(w.endYear(), QStringLiteral("2008"));
    enter(w.endYear());
    type(w.endMonth(), QStringLiteral("2"));
    enter(w.endMonth());
    EXPECT_EQ(QApplication::focusWidget(), w.endDay());
    // End day already has focus from the month's Enter, so only the text is set.
    w.endDay()->setText(QStringLiteral("1"));
    enter(w.endDay());
    EXPECT_FALSE(w.segmentButton()->isEnabled());  // no rule chosen yet
    w.collectiveButton()->click();
    w.startDay()->setText(QStringLiteral("1"));  // the click proposed a start; type ours again
    w.startMonth()->setText(QStringLiteral("1"));
    w.startYear()->setText(QStringLiteral("2008"));
    // Enter in the end day is pressed again, now with a rule chosen; this time the segment button
    // becomes enabled and the default button.
    w.endDay()->setFocus();
    enter(w.endDay());
    EXPECT_TRUE(w.segmentButton()->isEnabled());
    EXPECT_TRUE(w.segmentButton()->isDefault());
    // Typing 1 to 8 in the end-day box enables it too.
    InterestWindow other(ctx);
    EXPECT_FALSE(other.segmentButton()->isEnabled());
    QTest::keyClick(other.endDay(), Qt::Key_9);
    EXPECT_FALSE(other.segmentButton()->isEnabled());
    QTest::keyClick(other.endDay(), Qt::Key_8);
    EXPECT_TRUE(other.segmentButton()->isEnabled());
}

TEST_F(Calculator, SegmentsByBothRules)
{
    addLoan(Loan{});
    InterestWindow w(ctx);
    dates(w, {QStringLiteral("2008"), QStringLiteral("1"), QStringLiteral("1")},
          {QStringLiteral("2008"), QStringLiteral("2"), QStringLiteral("1")});
    // A rate that is no finite number computes nothing and says so.
    w.rateBox()->setText(QStringLiteral("inf"));
    // Computed directly, without the segment button's enabled state in the way. After the refusal
    // the dates stay as typed, so fixing the rate and computing again uses the same stretch.
    w.computeSegmentNow();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("月利率填写有误,请填入数字"));
    EXPECT_TRUE(w.resultLabel()->text().isEmpty());
    w.rateBox()->setText(QStringLiteral("5"));
    w.computeSegmentNow();
    // 10000 x 5 x 31 / 30000 = 51.666.. -> 51.67
    EXPECT_EQ(w.resultLabel()->text(), QStringLiteral("51.67元"));
    EXPECT_EQ(w.explanationLabel()->text(),
              QStringLiteral("        本段利息计算算式\r\n10000(元) X 5(月息) X 31(天) ÷ 30 ÷ 1000"));
    // The result is read out as what it shows; its caption is the description.
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(w.resultLabel());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("51.67元"));
    EXPECT_EQ(shown->text(QAccessible::Description), QStringLiteral("本段利息"));
    // The stretch covers the start day through the day before the end date. lastDay is therefore
    // 31 January, while the next start below is the end date itself.
    EXPECT_EQ(ctx.interest.lastDay(), makeDate(2008, 1, 31));
    EXPECT_EQ(ctx.interest.principal(), 10000.0);
    EXPECT_DOUBLE_EQ(ctx.interest.total(), 10000.0 * 5 * 31 / 30000);
    // The next segment starts where this one ended.
    EXPECT_EQ(w.startYear()->text() + w.startMonth()->text() + w.startDay()->text(), QStringLiteral("200821"));
    // Rate and end boxes are emptied, ready for the next stretch; principal and rule are kept.
    EXPECT_TRUE(w.rateBox()->text().isEmpty());
    EXPECT_TRUE(w.endYear()->text().isEmpty() && w.endMonth()->text().isEmpty() && w.endDay()->text().isEmpty());

    // Individual rule: a start on the 31st counts as the 30th.
    w.individualButton()->click();
    dates(w, {QStringLiteral("2008"), QStringLiteral("1"), QStringLiteral("31")},
          {QStringLiteral("2008"), QStringLiteral("2"), QStringLiteral("29")});
    w.rateBox()->setText(QStringLiteral("6"));
    w.computeSegmentNow();
    // n = 30 x 1 + (29 - 30) = 29; 10000 x 6 x 29 / 30000 = 58
    EXPECT_EQ(w.resultLabel()->text(), QStringLiteral("58元"));
    EXPECT_TRUE(w.explanationLabel()->text().endsWith(QStringLiteral("X 29(天) ÷ 30 ÷ 1000")));
    // As with the first stretch, lastDay is the day before the end date 29 February.
    EXPECT_EQ(ctx.interest.lastDay(), makeDate(2008, 2, 28));
    // The total adds both stretches kept in ctx.interest.
    w.totalButton()->click();
    // 51.666.. + 58 = 109.666.. -> 109.67
    EXPECT_EQ(w.resultLabel()->text(), QStringLiteral("109.67元"));
    // A changed principal starts a new total.
    w.principalBox()->setText(QStringLiteral("5000"));
    // The edit alone resets the sum, before any button is pressed.
    EXPECT_EQ(ctx.interest.total(), 0.0);
    w.totalButton()->click();
    EXPECT_EQ(w.resultLabel()->text(), QStringLiteral("0元"));
}

TEST_F(Calculator, EndBeforeStartIsRefused)
{
    addLoan(Loan{});
    InterestWindow w(ctx);
    dates(w, {QStringLiteral("2008"), QStringLiteral("3"), QStringLiteral("1")},
          {QStringLiteral("2008"), QStringLiteral("2"), QStringLiteral("1")});
    w.computeSegmentNow();
    // A refused end date is left in its boxes for correcting, and nothing is added to the total.
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("结止日期填写可能有误,比起始日期还小!"));
    EXPECT_EQ(w.endMonth()->text(), QStringLiteral("2"));
    EXPECT_EQ(ctx.interest.total(), 0.0);
    // Start equal to end: 0 days, accepted.
    dates(w, {QStringLiteral("2008"), QStringLiteral("3"), QStringLiteral("1")},
          {QStringLiteral("2008"), QStringLiteral("3"), QStringLiteral("1")});
    w.computeSegmentNow();
    EXPECT_EQ(w.resultLabel()->text(), QStringLiteral("0元"));
}

TEST_F(Calculator, RatePickFillsEndDateAndThePreviousRate)
{
    ASSERT_TRUE(saveTwoRowRateTable());
    Loan l;
    l.rate = 4.5f;
    l.sjy = QStringLiteral("利率表1");
    addLoan(l);
    InterestWindow w(ctx);
    w.show();
    // Clicking the end-date caption opens the pick window. Its title is the loan's table name.
    QTest::mouseClick(w.endLabel(), Qt::LeftButton);
    RatePickWindow *pick = w.ratePick();
    ASSERT_TRUE(pick);
    EXPECT_TRUE(pick->isVisible());
    EXPECT_EQ(pick->windowTitle(), QStringLiteral("利率表1"));
    GridView *g = pick->grid();
    // The two saved rows plus a third dated today, 2008-08-11. The cursor starts in row 1, column
    // 2.
    ASSERT_EQ(g->cells().rowCount(), 3);
    EXPECT_EQ(g->cells().text(3, 1), QStringLiteral("2008年8月11日"));
    EXPECT_EQ(g->cursorRow(), 1);
    EXPECT_EQ(g->cursorColumn(), 2);

    // Picking a date fills the end date with it and the rate box with the rate of the row above.
    // That is the rate in force until that date: row 2 (2008-7-1) brings row 1's 5.31.
    g->setCursor(2, 1);
    EXPECT_EQ(w.endYear()->text() + QLatin1Char('/') + w.endMonth()->text() + QLatin1Char('/') + w.endDay()->text(),
              QStringLiteral("2008/7/1"));
    EXPECT_EQ(w.rateBox()->text(), QStringLiteral("5.31"));
    // Row 1 has no row above, so the loan's own rate, 4.5, is used.
    g->setCursor(1, 1);
    EXPECT_EQ(w.endMonth()->text(), QStringLiteral("1"));
    EXPECT_EQ(w.rateBox()->text(), QStringLiteral("4.5"));
    // Today's row takes row 2's 6.12.
    g->setCursor(3, 1);
    EXPECT_EQ(w.endDay()->text(), QStringLiteral("11"));
    EXPECT_EQ(w.rateBox()->text(), QStringLiteral("6.12"));
    g->setCursor(2, 3);  // another column: nothing
    EXPECT_EQ(w.endDay()->text(), QStringLiteral("11"));
    // A mouse click on a date cell does the same.
    auto *view = g->findChild<QTableView *>(QStringLiteral("gridMain"));
    ASSERT_TRUE(view);
    // The model counts from 0 and the cells from 1, so model row 1 is cell row 2, the 2008-7-1
    // entry.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    EXPECT_EQ(w.endMonth()->text(), QStringLiteral("7"));
    EXPECT_EQ(w.rateBox()->text(), QStringLiteral("5.31"));
    // Closing the calculator hides the pick window it opened.
    w.closeButton()->click();
    EXPECT_FALSE(pick->isVisible());
}

TEST_F(Calculator, RateTableEditorAddsDeletesSavesAndOpens)
{
    RateTableWindow w(ctx);
    CellStore &cells = w.grid()->cells();
    const int rows = cells.rowCount();
    // A new editor has no file yet, hence the empty title.
    EXPECT_TRUE(w.windowTitle().isEmpty());
    // The added row gets a date format in column 1 and a decimal format in column 3. Delete then
    // takes the row count back to where it was.
    w.addRowButton()->click();
    EXPECT_EQ(cells.rowCount(), rows + 1);
    EXPECT_EQ(cells.inputFormat(rows + 1, 1), kFormatDateTime);
    EXPECT_EQ(cells.inputFormat(rows + 1, 3), kFormatDecimal);
    w.deleteRowButton()->click();
    EXPECT_EQ(cells.rowCount(), rows);
    cells.setText(1, 1, QStringLiteral("20080101"));
    cells.setText(1, 3, QStringLiteral("5.31"));
    // A loan names its table in 20 bytes: a longer name is refused unsaved.
    const QString tooLong = dataPath(tmp.path(), QStringLiteral("利率表二〇〇八年七月调整后"));
    // Each entry pushed onto dialogs.files is the path the next file dialog answers with.
    dialogs.files.push_back(tooLong);
    w.saveButton()->click();
    // The name has 13 characters, 26 bytes at two bytes each, over the 10-character limit. The
    // file is never written.
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("利率表名最多10个汉字(20字节),请缩短"));
    EXPECT_FALSE(QFile::exists(tooLong));
    const QString second = dataPath(tmp.path(), QStringLiteral("利率表2"));
    dialogs.files.push_back(second);
    // 利率表2 is short enough. The table is saved at exactly the chosen path, with no extension
    // added.
    w.saveButton()->click();
    CellStore back;
    ASSERT_EQ(back.load(second), GridFileResult::Ok);
    EXPECT_EQ(back.text(1, 3), QStringLiteral("5.31"));

    // Opening a table makes its file name the window title and loads its cells.
    RateTableWindow again(ctx);
    dialogs.files.push_back(second);
    again.openButton()->click();
    EXPECT_EQ(again.windowTitle(), QStringLiteral("利率表2"));
    EXPECT_EQ(again.grid()->cells().text(1, 1), QStringLiteral("20080101"));
    // A file that is no table is refused with a message.
    const QString junk = dataPath(tmp.path(), QStringLiteral("利率表3"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("junk");
    f.close();
    dialogs.files.push_back(junk);
    again.openButton()->click();
    // After the refused file the title still names the table opened before.
    EXPECT_EQ(again.windowTitle(), QStringLiteral("利率表2"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("该文件不是利率表,无法打开"));
}

TEST_F(Calculator, RateTableEditorRefusesADateItCannotReadOrOutOfOrder)
{
    RateTableWindow w(ctx);
    CellStore &cells = w.grid()->cells();
    const QString path = dataPath(tmp.path(), QStringLiteral("利率表1"));
    // One save attempt: its rows of date and rate and the first message expected. An empty message
    // means the save must succeed.
    struct Case {
        const char *what;
        std::vector<std::array<const char *, 2>> rows;  // date, rate
        QString message;  // empty: saved
    } cases[] = {
        {"no such day", {{"20080101", "5.31"}, {"2008-07-32", "6.12"}},
         QStringLiteral("第2行的执行日期不是日期,请按 20080808 的格式输入")},
        {"the empty date", {{"1899年12月30日", "5.31"}}, QStringLiteral("第1行的执行日期不是日期,请按 20080808 的格式输入")},
        {"out of order", {{"20080701", "6.12"}, {"20080101", "5.31"}},
         QStringLiteral("第2行的执行日期早于上一行,利率表中的执行日期请保持由前到后的顺序")},
        // Rows after the first empty rate are not part of the table.
        {"sound, then a row that ends the table", {{"20080101", "5.31"}, {"2008年7月1日", "6.12"}, {"20080901", ""},
                                                    {"junk", "7"}},
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first, so an existing file afterwards proves that this case's save wrote it.
        QFile::remove(path);
        cells.clear();
        // Cleared and resized to 20 by 4 so rows from an earlier case cannot stay behind.
        cells.setSize(20, 4);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            cells.setText(int(i) + 1, 1, QString::fromUtf8(c.rows[i][0]));
            cells.setText(int(i) + 1, 3, QString::fromUtf8(c.rows[i][1]));
        }
        // Emptied so that front() is this save's first message.
        dialogs.shown.clear();
        // Exactly one answer for the one save dialog of this case.
        dialogs.files = {path};
        w.saveButton()->click();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(QFile::exists(path));
            // Other messages may appear on success, but none about a date.
            EXPECT_TRUE(dialogs.texts().filter(QStringLiteral("执行日期")).isEmpty());
        } else {
            EXPECT_FALSE(QFile::exists(path));
            ASSERT_FALSE(dialogs.shown.empty());
            EXPECT_EQ(dialogs.shown.front().text, c.message);
            EXPECT_EQ(dialogs.shown.front().icon, BoxIcon::Warning);
        }
    }
}

TEST_F(Calculator, OpensFromTheMainWindowOnlyForAChosenBorrower)
{
    addLoan(Loan{});
    // Closed so that MainWindow opens the ledger itself, as at start.
    store.closeAll();
    MainWindow main(ctx);
    // Menu path with its & accelerators, as the action is named.
    QAction *item = main.action(QStringLiteral("&S.贷款收回/&L.利息计算"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();  // the start selection (record 169) is beyond this ledger
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("您还未选中还款客户"));

    // Choosing the first name and showing it selects 王五, so the command now opens the calculator.
    // runModal triggers it and inspects the modal window.
    main.nameBox()->setCurrentIndex(0);
    main.showBorrower();
    QString opened;
    test::runModal<InterestWindow>([&] { item->trigger(); }, [&](InterestWindow &w) { opened = w.windowTitle(); });
    EXPECT_EQ(opened, QStringLiteral("你现在计算的是“王五”的贷款利息"));

    // While a list is shown the command only goes back to the ledger.
    main.view().showing = Showing::List;
    opened.clear();
    dialogs.shown.clear();
    item->trigger();
    // The command went back to the ledger and opened no calculator, with the ledger store, hszb,
    // current again.
    EXPECT_EQ(main.view().showing, Showing::Ledger);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(store.currentAlias(), QStringLiteral("hszb"));
    main.shutdown();
}

// The text of a PDF file, or nothing where pdftotext is missing.
static std::optional<QString> pdfText(const QString &pdf)
{
    // Without the tool the result is nullopt and the caller skips the text checks. A run not done
    // within 30 seconds gives an empty string, so the checks fail instead. -layout keeps the
    // columns on their lines, and "-" sends the text to standard output.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(Calculator, StatementShowsEachStretchAndPrintsIt)
{
    ASSERT_TRUE(saveTwoRowRateTable());
    Loan l;
    l.rate = 4.5f;
    l.settled = makeDate(2008, 3, 31);
    l.sjy = QStringLiteral("利率表1");
    addLoan(l);
    store.writeInt(lf::Account, 2101000123456);
    ctx.unitName = QStringLiteral("东风信用社");

    InterestWindow w(ctx);
    w.show();
    // The principal box edited for a partial repayment: the statement stays
    // the loan's own figure.
    type(w.principalBox(), QStringLiteral("500"));
    ASSERT_EQ(w.statementButton()->text(), QStringLiteral("明细"));
    w.statementButton()->click();
    StatementWindow *s = w.statementWindow();
    ASSERT_TRUE(s);
    HSB_WAIT_TRUE(s->isVisible());

    // Today is 2008-08-11: 91 days at 5.31 = 161.07 and 41 days at 6.12 = 83.64; 244.71.
    QTableWidget *t = s->table();
    ASSERT_EQ(t->rowCount(), 2);
    auto rowText = [t](int r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << t->item(r, c)->text();
        return cells;
    };
    EXPECT_EQ(rowText(0), (QStringList{"2008年4月1日", "2008年7月1日", "91", "1", "2008年1月1日", "5.31", "集体",
                                       "10000(元) X 5.31(月息) X 91(天) ÷ 30 ÷ 1000", "161.07"}));
    EXPECT_EQ(rowText(1), (QStringList{"2008年7月1日", "2008年8月11日", "41", "2", "2008年7月1日", "6.12", "集体",
                                       "10000(元) X 6.12(月息) X 41(天) ÷ 30 ÷ 1000", "83.64"}));
    // The label's accessible name carries the bare number, without the caption or 元.
    EXPECT_EQ(s->totalLabel()->accessibleName(), QStringLiteral("244.71"));
    EXPECT_TRUE(s->totalLabel()->text().contains(QStringLiteral("合计: 244.71元")));

    // Printed through the printer; saved as a PDF file where the dialog says.
    s->printButton()->click();
    // The fake printer records one job per print, with its title and whether anything was painted.
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_EQ(printer.jobs[0].title, QStringLiteral("利息明细"));
    EXPECT_TRUE(printer.jobs[0].painted);
    // The answer has no extension; the file appears with ".pdf" added.
    const QString pdf = tmp.filePath(QStringLiteral("明细"));
    dialogs.files.push_back(pdf);
    s->pdfButton()->click();
    ASSERT_TRUE(QFileInfo(pdf + QStringLiteral(".pdf")).size() > 0);
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("已存为PDF")));
    // Runs only where pdftotext exists. The account number and print date must come through as
    // text.
    if (const auto text = pdfText(pdf + QStringLiteral(".pdf"))) {
        for (const char *part : {"东风信用社", "王五", "2101000123456", "10000", "2008年4月1日", "161.07", "83.64",
                                 "合计: 244.71元", "打印日期: 2008年8月11日"})
            EXPECT_TRUE(text->contains(QString::fromUtf8(part))) << part << "\n" << text->toStdString();
    }
    // A cancelled save dialog writes nothing.
    const size_t shown = dialogs.shown.size();
    s->pdfButton()->click();
    EXPECT_EQ(dialogs.shown.size(), shown + 1);  // only the dialog itself
    // A folder that does not exist: reported, not claimed.
    dialogs.files.push_back(tmp.filePath(QStringLiteral("missing/明细.pdf")));
    s->pdfButton()->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("存为PDF失败"));

    // One page holds this two-row statement.
    const int pages = previewPageCount([&] { s->previewButton()->click(); });
    EXPECT_EQ(pages, 1);
    s->closeButton()->click();
    // Closing clears the window the calculator holds, so statementWindow() ends up null.
    HSB_WAIT_TRUE(!w.statementWindow());
}
