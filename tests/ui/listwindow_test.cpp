// The list commands through the main window's menus: the list window with
// its grid, totals and running-sum tooltip, saving and exporting, the
// search within results, the column choice, a sort, the ledger summary and
// the journal report.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "core/gbtext.h"
#include "modal.h"
#include "core/paths.h"
#include "grid/cellstore.h"
#include "grid/print/listprint.h"
#include "grid/ui/gridview.h"
#include "lists/listfile.h"
#include "lists/standardlists.h"
#include "lists/ui/columnchoicewindow.h"
#include "lists/ui/lists_wiring.h"
#include "lists/ui/listwindow.h"
#include "processes.h"
#include "programrun.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Fixture for list commands run through the main window. savedGridFile and resultLookup belong to
// ListWindow itself and are shared by every window, so they are reset around each test. A lookup
// left set would change how search behaves, and the lookup below captures a test's locals by
// reference, which would then dangle.
class ListCommands : public hsb::test::ProgramRun {
protected:
    void SetUp() override
    {
        ListWindow::savedGridFile().clear();
        ListWindow::resultLookup() = nullptr;
    }
    void TearDown() override
    {
        ListWindow::resultLookup() = nullptr;
        ProgramRun::TearDown();
    }

    // Starts the program over a ledger holding these loans (name, balance,
    // extension date).
    void start(const std::vector<std::tuple<QString, double, DateTime>> &loans)
    {
        // fresh() before and after the batch: the ledger is built and closed, then MainWindow
        // opens it from disk as a real start would. Loans are appended after the ledger's first
        // record, so tests reach the first added loan as record 2.
        fresh();
        // NotFound lets the ledger be created in the empty data folder; it must end Ready.
        ASSERT_EQ(ensureLedgerCurrent(*store, tmp.path(), LedgerOpen::NotFound), LedgerReady::Ready);
        ASSERT_TRUE(store->beginBatch());
        for (const auto &[name, balance, extension] : loans) {
            ASSERT_TRUE(store->addBlank());
            store->writeText(lf::Name, name);
            store->writeDouble(lf::Balance, balance);
            store->writeDate(lf::Extension, extension);
        }
        ASSERT_TRUE(store->commitBatch());
        store->closeAll();
        fresh();
        ctx.unitName = QStringLiteral("东乡社");
        main = std::make_unique<MainWindow>(ctx);
        ASSERT_TRUE(main->startedOk());
    }

    // A file in the test's data folder.
    QString file(const QString &name) const { return dataPath(tmp.path(), name); }

    // Runs `f` on the modal window of type W once it is open (whenModal).
    template <class W>
    static void whenOpen(std::function<void(W *)> f)
    {
        test::whenModal<W>([f](W &w) { f(&w); });
    }

    // Finds the menu action by its full path, accelerators included, and triggers it.
    void run(const char *path) { main->action(QString::fromUtf8(path))->trigger(); }
};

const char *kDefault = "&D.资料打印/&N.列出清单/&1.默认";

// Empty when the file cannot be opened, so the caller's checks fail rather than stop the run.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST_F(ListCommands, DefaultListShowsTotalsTooltipAndLeavesNoListFile)
{
    // Row 1 holds headings, rows 2 and 3 the loans, row 4 the totals: 1000.5 + 2000.25 = 3000.75
    // in the amount column.
    start({{QStringLiteral("张三"), 1000.5, kEmptyDate}, {QStringLiteral("李四"), 2000.25, kEmptyDate}});
    bool seen = false;
    whenOpen<ListWindow>([&](ListWindow *w) {
        seen = true;
        const CellStore &c = w->grid()->cells();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("东乡社禾穗簿  默认清单"));
        EXPECT_EQ(c.text(1, 3), QStringLiteral("贷 款 金 额"));
        EXPECT_EQ(c.text(2, 2), QStringLiteral("张三"));
        EXPECT_EQ(c.text(4, 1), QStringLiteral("合计"));
        EXPECT_EQ(c.text(4, 3), QStringLiteral("3000.75"));
        // The list file exists while the window is open; once it closes it is gone.
        EXPECT_TRUE(QFile::exists(file(QString::fromLatin1(kListFile))));
        EXPECT_TRUE(w->searchButton()->isEnabled());  // the lookup within the shown records
        // A block of two cells shows their sum; one cell its text.
        w->grid()->selectRange({2, 3, 2, 1});
        EXPECT_EQ(w->grid()->toolTip(), QStringLiteral("3000.75"));
        w->grid()->selectRange({3, 2, 1, 1});
        EXPECT_EQ(w->grid()->toolTip(), QStringLiteral("李四"));
        w->close();
    });
    run(kDefault);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(QFile::exists(file(QString::fromLatin1(kListFile))));
    EXPECT_EQ(main->view().showing, Showing::List);
    // The text area holds a single space after the list.
    EXPECT_EQ(main->textArea()->toPlainText(), QStringLiteral(" "));

    // The next list command goes back to the ledger first.
    whenOpen<ListWindow>([](ListWindow *w) {
        EXPECT_EQ(w->recordCount(), 2);
        w->close();
    });
    run(kDefault);
    // The second run left the ledger store current, as after the first.
    EXPECT_EQ(store->currentAlias(), QStringLiteral("hszb"));
}

// Every text of the list is shown whole: dates, account numbers and the
// headings fit their columns, in the standard and the custom layout. Without
// a unit name the window is still captioned with the program's name.
TEST_F(ListCommands, ColumnsAreWideEnoughForTheirTexts)
{
    start({{QStringLiteral("张三"), 1000.5, makeDate(2027, 12, 31)}});
    ctx.unitName.clear();
    // Record 2 is the first added loan. A long account number and full dates are written to test
    // the widest texts.
    ASSERT_TRUE(store->go(2));
    store->writeInt(lf::Account, 8102010001000001LL);
    store->writeDate(lf::LoanDate, makeDate(2026, 12, 28));
    store->writeDate(lf::DueDate, makeDate(2027, 12, 28));
    auto check = [](ListWindow *w) {
        const CellStore &c = w->grid()->cells();
        const QFontMetrics fm = w->grid()->fontMetrics();
        for (int col = 1; col <= c.columnCount(); ++col)
            for (int r = 1; r <= c.rowCount(); ++r)
                EXPECT_LE(fm.horizontalAdvance(c.text(r, col)) + 8, c.columnWidth(col))
                    << "row " << r << " column " << col << ": " << c.text(r, col).toStdString();
        w->close();
    };
    QString caption;
    whenOpen<ListWindow>([&](ListWindow *w) {
        caption = w->windowTitle();
        check(w);
    });
    run(kDefault);
    EXPECT_EQ(caption, QStringLiteral("禾穗簿  默认清单"));

    // Two more columns are ticked. The list window check is queued before OK, so it runs on the
    // custom list that OK opens.
    whenOpen<ColumnChoiceWindow>([&](ColumnChoiceWindow *w) {
        w->box(4)->setChecked(true);
        w->box(5)->setChecked(true);
        whenOpen<ListWindow>(check);
        w->okButton()->click();
    });
    run("&D.资料打印/&N.列出清单/&2.自选");
}

// Records each progress window shown and its text.
class ProgressWatch : public QObject {
public:
    QStringList shown;
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    // Watches the whole application for Show events and notes the label of each progress dialog
    // shown. Returning false lets every event go on as usual.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *p = qobject_cast<QProgressDialog *>(o))
                shown << p->labelText();
        return false;
    }
};

// Building a list, a sort and the summary take seconds on a large ledger:
// a window says the program is at work, and it is gone once the list shows.
TEST_F(ListCommands, LongWorkShowsThatTheProgramIsBusy)
{
    start({{QStringLiteral("张三"), 1, kEmptyDate}});
    for (const char *path : {kDefault, "&Q.其他功能/&R.数据排序/&1.按金额"}) {
        // A new watch per command, so each list holds only that command's windows.
        ProgressWatch watch;
        bool busyWhileShown = true;
        whenOpen<ListWindow>([&](ListWindow *w) {
            // The busy cursor must be gone before the list window shows, and stays gone
            // afterwards.
            busyWhileShown = QApplication::overrideCursor() != nullptr;
            w->close();
        });
        run(path);
        // Exactly one progress window per command, with this text.
        EXPECT_EQ(watch.shown, QStringList{QStringLiteral("正在生成清单,请稍候…")}) << path;
        EXPECT_FALSE(busyWhileShown) << path;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << path;
    }
    ProgressWatch watch;
    run("&Q.其他功能/&P.打开总帐");
    EXPECT_EQ(watch.shown, QStringList{QStringLiteral("正在统计,请稍候…")});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ListCommands, SecondSaveWritesTheSameFileWithoutAsking)
{
    start({{QStringLiteral("张三"), 1, kEmptyDate}});
    // Chosen without an extension; the grid is written with ".grd" added.
    const QString chosen = file(QStringLiteral("清单"));
    dialogs.files.push_back(chosen);
    whenOpen<ListWindow>([](ListWindow *w) { w->saveButton()->click(); });
    run(kDefault);
    CellStore saved;
    ASSERT_EQ(saved.load(chosen + QStringLiteral(".grd")), GridFileResult::Ok);
    EXPECT_EQ(saved.text(2, 2), QStringLiteral("张三"));

    // The second save of the run: no dialog, the same file, another list.
    whenOpen<ListWindow>([](ListWindow *w) { w->saveButton()->click(); });
    run("&D.资料打印/&N.列出清单/&4.优良贷款(五级)");
    int asked = 0;
    for (const auto &m : dialogs.shown)
        asked += m.kind == QLatin1String("save");
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(saved.load(chosen + QStringLiteral(".grd")), GridFileResult::Ok);
    // Only headings and totals, because no loan has the grades this list picks.
    EXPECT_EQ(saved.rowCount(), 2);  // headings and totals: no loan is 正常 or 关注

    // A file that cannot be written: the error, and the name stays.
    ListWindow::savedGridFile() = file(QStringLiteral("no/such/folder/x.grd"));
    whenOpen<ListWindow>([](ListWindow *w) { w->saveButton()->click(); });
    run(kDefault);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("保存文件失败！"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("错误"));
    EXPECT_EQ(ListWindow::savedGridFile(), file(QStringLiteral("no/such/folder/x.grd")));
}

TEST_F(ListCommands, ExportButtonWritesTheWorkbookUnderTheTypedName)
{
    start({{QStringLiteral("张<三>"), 1, kEmptyDate}});
    // The input dialog's answer: a path without extension, to which ".xls" is added.
    dialogs.inputs.push_back(file(QStringLiteral("表1")));
    whenOpen<ListWindow>([](ListWindow *w) {
        w->exportButton()->click();
        w->close();
    });
    run(kDefault);
    const QString xls = QFileInfo(file(QStringLiteral("表1.xls"))).absoluteFilePath();
    EXPECT_TRUE(QFileInfo(xls).size() > 0);
    // "已转换" only when LibreOffice made a native workbook of it.
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first four bytes decide whether the file counts as converted. The message must start
    // with 已转换 exactly when they match, so the test holds with or without LibreOffice.
    const bool native = f.read(4) == QByteArray("\xD0\xCF\x11\xE0", 4);
    EXPECT_EQ(dialogs.lastText().startsWith(QStringLiteral("已转换\n文件：")), native) << dialogs.lastText().toStdString();
    EXPECT_TRUE(dialogs.lastText().endsWith(QStringLiteral("文件：") + xls));
    // The first dialog is the name prompt.
    EXPECT_EQ(dialogs.shown.front().title, QStringLiteral("请输入:欲保存的电子表格名称"));
}

TEST_F(ListCommands, SearchWithinResultsHandsTheShownRecordsToTheLookup)
{
    start({{QStringLiteral("张三"), 1, kEmptyDate}, {QStringLiteral("李四"), 2, kEmptyDate}});
    Showing showing = Showing::Ledger;
    int records = 0, selected = 0;
    QString alias;
    // Replaces the lookup the search button calls. It records what the host shows and which store
    // is current at that moment, then runs its own list.
    ListWindow::resultLookup() = [&](LedgerHost &host) {
        AppContext &c = host.context();
        showing = host.view().showing;
        alias = c.store->currentAlias();
        records = c.store->recordCount();
        // A query within the results: it selects from the result store,
        // whose fields carry the long names.
        ListDef def = *standardList(QStringLiteral("默认"), 0);
        // The result store names its fields in full, so the balance is found by its long name.
        const int balance = c.store->fieldNumber(QStringLiteral("借款金额"));
        def.cond = [balance](RecordStore &s) { return s.readDouble(balance) > 1; };
        def.restore = Restore::Never;
        whenOpen<ListWindow>([&](ListWindow *w) {
            selected = w->recordCount();
            EXPECT_EQ(w->grid()->cells().text(2, 2), QStringLiteral("李四"));
            w->close();
        });
        showList(*main, def);
    };
    whenOpen<ListWindow>([](ListWindow *w) {
        ASSERT_TRUE(w->searchButton()->isEnabled());
        w->searchButton()->click();
    });
    run(kDefault);
    // During the search the results store, lsk, with both shown records, was current. Afterwards
    // the ledger is current again and the list file is removed.
    EXPECT_EQ(showing, Showing::WithinResults);
    EXPECT_EQ(alias, QStringLiteral("lsk"));
    EXPECT_EQ(records, 2);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(store->currentAlias(), QStringLiteral("hszb"));  // one search per result
    EXPECT_EQ(main->view().showing, Showing::List);
    EXPECT_FALSE(QFile::exists(file(QString::fromLatin1(kListFile))));
}

TEST_F(ListCommands, ColumnChoiceShowsOnlyTheTickedColumns)
{
    start({{QStringLiteral("张三"), 1, kEmptyDate}});
    QStringList headings;
    whenOpen<ColumnChoiceWindow>([&](ColumnChoiceWindow *w) {
        // Ticking box 22 adds one heading after the three columns this list shows without any
        // tick.
        w->box(22)->setChecked(true);
        whenOpen<ListWindow>([&](ListWindow *lw) {
            for (int c = 1; c <= lw->grid()->cells().columnCount(); ++c)
                headings << lw->grid()->cells().text(1, c);
            lw->close();
        });
        w->okButton()->click();
    });
    run("&D.资料打印/&N.列出清单/&2.自选");
    EXPECT_EQ(headings, (QStringList{QStringLiteral("科 目"), QStringLiteral("客户名称"), QStringLiteral("借 款 金 额"),
                                     QStringLiteral("是 否 按 揭")}));
}

TEST_F(ListCommands, ExtensionSortListsUnextendedLoansFirst)
{
    // Extension dates are given out of order, with one loan not extended.
    start({{QStringLiteral("乙"), 1, makeDate(2027, 1, 1)},
           {QStringLiteral("甲"), 2, kEmptyDate},
           {QStringLiteral("丙"), 3, makeDate(2026, 5, 1)}});
    QStringList order;
    QString extra;
    whenOpen<ListWindow>([&](ListWindow *w) {
        // Rows 2–4 hold the loans in sorted order: the loan with no date first, then ascending
        // dates.
        for (int r = 2; r <= 4; ++r)
            order << w->grid()->cells().text(r, 2);
        // The sort adds the extension-date column, column 21.
        extra = w->grid()->cells().text(1, 21);
        w->close();
    });
    run("&Q.其他功能/&R.数据排序/&9.按展期");
    EXPECT_EQ(order, (QStringList{QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("乙")}));
    EXPECT_EQ(extra, QStringLiteral("展  期  日  期"));
    EXPECT_TRUE(QFile::exists(file(QString::fromLatin1(kSortedCopyFile))));  // left for the next sort
}

TEST_F(ListCommands, SummaryShowsTheClassLinesAndTheSubjectTable)
{
    start({{QStringLiteral("张三"), 1000.5, kEmptyDate}, {QStringLiteral("李四"), 2000.25, kEmptyDate}});
    run("&Q.其他功能/&P.打开总帐");
    const QString text = main->textArea()->toPlainText();
    // The text shows the total with a thousands separator (3,000.75); the summary list shows it
    // plain.
    EXPECT_TRUE(text.startsWith(QStringLiteral("\n贷款余额合计为: 3,000.75 元   2笔"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("本年累计收回利息: 0元  0笔")));
    ASSERT_EQ(main->summaryList()->topLevelItemCount(), 1);
    EXPECT_EQ(main->summaryList()->topLevelItem(0)->text(1), QStringLiteral("3000.75"));
    EXPECT_EQ(main->summaryList()->headerItem()->text(3), QStringLiteral("本 年  放 出"));
    EXPECT_EQ(main->view().showing, Showing::List);
    EXPECT_EQ(store->currentAlias(), QStringLiteral("hszb"));
    EXPECT_FALSE(main->summaryList()->isHidden());
    // Refresh hides the summary and goes back to the ledger.
    run("&Y.程序运行/&C.刷新显示");
    EXPECT_TRUE(main->summaryList()->isHidden());
    EXPECT_EQ(main->view().showing, Showing::Ledger);
}

TEST_F(ListCommands, LongJournalWarnsAndIsShownWhole)
{
    start({});
    QByteArray journal;
    // Lines in the journal's two-byte encoding are added until the file reaches 60000 bytes, past
    // the point where the command warns.
    while (journal.size() < 60000)
        journal += toGb(QStringLiteral("\r\n2026年1月2日张三还本金500元"));
    QFile f(file(QString::fromLatin1(kJournalFile)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(journal);
    f.close();
    run("&Q.其他功能/&E.还款记录/&5.历年");
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().text, QString::fromUtf8(kJournalTooBigMessage));
    const QString text = main->textArea()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("     东乡社历年还本还息流水帐\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("张三还本金500元")));
    // Every entry is shown: the count of 还本金 matches the file's.
    EXPECT_EQ(text.count(QStringLiteral("还本金")), fromGb(journal).count(QStringLiteral("还本金")));
}

TEST_F(ListCommands, RepaymentHistoryOfTheBorrowerShown)
{
    start({{QStringLiteral("张三"), 1, kEmptyDate}, {QStringLiteral("李四"), 2, kEmptyDate}});
    // Record 3 is the second added loan, 李四.
    ASSERT_TRUE(store->go(3));
    ASSERT_TRUE(store->writeText(lf::RepayMemo, QStringLiteral("原贷金额：2元")));
    main->nameBox()->setCurrentIndex(1);
    // Emitting activated makes the main window take the borrower chosen by index.
    emit main->nameBox()->activated(1);
    run("&Q.其他功能/&E.还款记录/&1.本户");
    // The shown text is the borrower's name followed by the memo. The name box and village tree
    // are hidden while it shows.
    EXPECT_EQ(main->textArea()->toPlainText(), QStringLiteral("李四原贷金额：2元"));
    EXPECT_TRUE(main->nameBox()->isHidden());
    EXPECT_TRUE(main->villageTree()->isHidden());

    main->nameBox()->setCurrentIndex(0);
    emit main->nameBox()->activated(0);
    run("&Q.其他功能/&E.还款记录/&1.本户");
    // A borrower without a memo gets this message instead.
    EXPECT_EQ(main->textArea()->toPlainText(), QStringLiteral("\n\n\n             张三目前没有还款记录"));
}

TEST_F(ListCommands, SettlementReportsWriteTheirLinesIntoTheTextArea)
{
    start({{QStringLiteral("张三"), 1, kEmptyDate}, {QStringLiteral("李四"), 2, kEmptyDate}});
    // Only 张三 is settled, to 2026-8-1, with account 1001. 李四 keeps the empty date and account 0.
    ASSERT_TRUE(store->go(2));
    ASSERT_TRUE(store->writeDate(lf::SettledTo, makeDate(2026, 8, 1)));
    ASSERT_TRUE(store->writeInt(lf::Account, 1001));
    run("&Q.其他功能/&J.结息情况/&2.一季内未结息");  // the other loan was never settled
    EXPECT_EQ(main->textArea()->toPlainText(), QStringLiteral(" 张三  息止: 2026年8月1日   科目帐号: 1001\n"));
    run("&Q.其他功能/&J.结息情况/&6.三年外未结息");
    EXPECT_EQ(main->textArea()->toPlainText(), QStringLiteral(" 李四  息止: 1899年12月30日   科目帐号: 0\n"));
    run("&Q.其他功能/&J.结息情况/&4.一年内未结息");
    EXPECT_EQ(main->textArea()->toPlainText(), QString());
    // The report's text area is set 480 pixels wide.
    EXPECT_EQ(main->textArea()->width(), 480);
}

// Clicking a cell and shift-clicking another sums the block between them,
// wherever Qt leaves the current cell; in the frozen columns as in the rest.
TEST_F(ListCommands, RunningSumAddsTheCellsSelectedWithTheMouse)
{
    start({{QStringLiteral("甲"), 100, kEmptyDate},
           {QStringLiteral("乙"), 200.5, kEmptyDate},
           {QStringLiteral("丙"), 300, kEmptyDate},
           {QStringLiteral("丁"), 400.25, kEmptyDate},
           {QStringLiteral("戊"), 500, kEmptyDate},
           {QStringLiteral("己"), 600, kEmptyDate}});
    // Rows are cell rows: row 2 is 甲, 100. Worked: 乙 to 丁 is 200.5 + 300 + 400.25 = 900.75, and
    // all six loans sum to 2100.75.
    struct Case {
        int fromRow, toRow;
        QString tip;
    } cases[] = {
        {3, 5, QStringLiteral("900.75")},   // 乙 to 丁, clicked downwards
        {5, 3, QStringLiteral("900.75")},   // and upwards
        {2, 7, QStringLiteral("2100.75")},  // every loan
        {4, 4, QStringLiteral("300")},      // one cell: its text
    };
    whenOpen<ListWindow>([&](ListWindow *w) {
        // Enlarged before the frozen view is looked up and awaited, so the clicks land on cells
        // that are visible.
        w->grid()->resize(900, 500);
        auto *left = w->grid()->findChild<QTableView *>(QStringLiteral("gridFrozenLeft"));
        ASSERT_TRUE(left);
        HSB_WAIT_TRUE(left->isVisible());
        // Model row row−1, column 2 is cell column 3, the amount, inside the frozen left view.
        auto centre = [&](int row) { return left->visualRect(left->model()->index(row - 1, 2)).center(); };
        for (const Case &c : cases) {
            QTest::mouseClick(left->viewport(), Qt::LeftButton, {}, centre(c.fromRow));
            QTest::mouseClick(left->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(c.toRow));
            EXPECT_EQ(w->grid()->toolTip(), c.tip) << c.fromRow << " to " << c.toRow;
        }
        w->close();
    });
    run(kDefault);
}

// The print preview lays a wide list out landscape over several pages, as
// the PDF of the admin tool does, and offers the list's own file name.
TEST_F(ListCommands, PrintPreviewIsLandscapeAndSpreadsWideListsOverPages)
{
    std::vector<std::tuple<QString, double, DateTime>> loans;
    // 60 loans, so the list runs past one page both down and across.
    for (int i = 0; i < 60; ++i)
        loans.emplace_back(QStringLiteral("借户%1").arg(i), 1000 + i, makeDate(2027, 1, 1));
    start(loans);
    int pages = 0, expected = 0;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString docName;
    whenOpen<ListWindow>([&](ListWindow *w) {
        const CellStore &cells = w->grid()->cells();
        // The page count the print layout itself computes, which the preview must match.
        expected = layoutListPages(cells, listPageLayout(cells)).pageCount();
        // Runs once the preview dialog's modal loop has started. It reads that dialog's pages,
        // orientation and title, then closes it.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            auto *preview = dialog->findChild<QPrintPreviewWidget *>();
            ASSERT_TRUE(preview);
            HSB_WAIT_TRUE(preview->pageCount() > 0);
            pages = preview->pageCount();
            orientation = preview->orientation();
            docName = dialog->windowTitle();
            dialog->close();
        });
        w->previewButton()->click();
        w->close();
    });
    run(kDefault);
    EXPECT_EQ(orientation, QPageLayout::Landscape);
    EXPECT_GT(expected, 2);
    EXPECT_EQ(pages, expected);
    EXPECT_EQ(docName, QStringLiteral("默认清单_20261213"));
}

// A conversion that hangs: the window stays live with a progress box whose
// cancel button ends the office's whole process group; the HTML workbook
// is kept and the message says so, with the file's place.
TEST_F(ListCommands, ExportConversionCanBeCancelledAndKeepsTheWorkbook)
{
    QTemporaryDir bin;
    const QString childPid = bin.filePath(QStringLiteral("child.pid"));
    {
        QFile f(bin.filePath(QStringLiteral("soffice")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nsleep 600 &\necho $! > '%1'\nwait\n").arg(childPid).toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    start({{QStringLiteral("张三"), 1, kEmptyDate}});
    dialogs.inputs.push_back(file(QStringLiteral("表2")));
    qint64 child = 0;
    QString label;
    whenOpen<ListWindow>([&](ListWindow *w) {
        // Polled from the event loop the conversion runs: the window is live.
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, [&, w, poll] {
            auto *progress = w->findChild<QProgressDialog *>();
            if (!progress || !progress->isVisible() || QFileInfo(childPid).size() == 0)
                return;
            poll->stop();
            child = readText(childPid).trimmed().toLongLong();
            label = progress->labelText();
            auto *cancel = progress->findChild<QPushButton *>();
            ASSERT_TRUE(cancel);
            EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
            cancel->click();
        });
        poll->start(20);
        w->exportButton()->click();
        w->close();
    });
    run(kDefault);
    // PATH is restored for the rest of the run.
    qputenv("PATH", path);
    const QString xls = QFileInfo(file(QStringLiteral("表2.xls"))).absoluteFilePath();
    // After a cancel the HTML workbook under the typed name is kept and the message gives its full
    // path.
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("已取消转换,保留网页格式的电子表格\n文件：") + xls);
    EXPECT_TRUE(readText(xls).startsWith(QStringLiteral("<html")));
    EXPECT_EQ(label, QStringLiteral("正在转换为Excel格式,请稍候…"));
    ASSERT_GT(child, 0);
    // The background child must end too, showing that the cancel reached more than the script
    // itself.
    HSB_WAIT_TRUE(!hsb::test::processRunning(child));
}
