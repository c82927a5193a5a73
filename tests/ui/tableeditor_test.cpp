// The table editor driven through its menus and grid: the save question,
// opening and saving grid files, the column sum and the merge of a second
// table's column, cell attributes kept through a save, rows, columns and
// sizes, the clipboard, zoom, preview, and the command in the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/context.h"
#include "app/ui/qtdialogs.h"
#include "fakes.h"
#include "modal.h"
#include "grid/cellstore.h"
#include "grid/ui/gridview.h"
#include "mainwin/ui/mainwindow.h"
#include "store/ledger.h"
#include "store/recordstore.h"
#include "tableeditor/ui/tableeditorwindow.h"
#include "previewpages.h"

using namespace hsb;
using hsb::test::FakeClock;
using hsb::test::FakeDialogs;

namespace {

// Menu paths are written as "menu/item" with their mnemonic ampersands, the form that w->action()
// looks items up by. kQuestion is the exact text of the save question.
const QString kExit = QStringLiteral("&F.文件/&X.退出");
const QString kNew = QStringLiteral("&F.文件/&N.新建表格");
const QString kOpen = QStringLiteral("&F.文件/&O.打开表格");
const QString kLoadMerge = QStringLiteral("&F.文件/&B.欲并入子表");
const QString kSave = QStringLiteral("&F.文件/&S.保存表格");
const QString kSaveAs = QStringLiteral("&F.文件/&A.另存为");
const QString kSum = QStringLiteral("&C.单元格/&E.本列求和");
const QString kMergeColumn = QStringLiteral("&C.单元格/&R.本列并表");
const QString kQuestion = QStringLiteral("文件已经被修改，是否保存？");

// The grid's inner view is found by its object name. Its model indices start at 0, while CellStore
// rows and columns start at 1, so store cell (4,2) is model index (3,1).
QTableView *tableOf(GridView *grid)
{
    return grid->findChild<QTableView *>(QStringLiteral("gridMain"));
}

// Each test gets a fresh temporary folder, a fake dialog service and an editor window built on the
// context. The folder is removed together with the fixture.
class TableEditor : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    FakeDialogs dialogs;
    AppContext ctx;
    std::unique_ptr<TableEditorWindow> w;

    void SetUp() override
    {
        // The context must point at the folder and at the fake dialogs before the window is
        // constructed from it.
        ctx.dataDir = tmp.path();
        ctx.dialogs = &dialogs;
        w = std::make_unique<TableEditorWindow>(ctx);
        // The window is shown and waited on until it is exposed, because key clicks, focus,
        // visibility checks and geometry need a mapped window.
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    QString file(const QString &name) const { return tmp.filePath(name); }

    // Fires the item synchronously. If no action exists at that path, the path is printed with the
    // failure.
    void trigger(const QString &path)
    {
        QAction *a = w->action(path);
        ASSERT_TRUE(a) << qPrintable(path);
        a->trigger();
    }

    // A grid file of `rows` x 3 whose column 2 holds `texts` from row 1 on.
    QString writeTable(const QString &name, int rows, const QStringList &texts)
    {
        // Coordinates start at 1: texts {"1","2"} land in (1,2) and (2,2), and every other cell
        // stays empty.
        CellStore s;
        s.setSize(rows, 3);
        for (int i = 0; i < texts.size(); ++i)
            s.setText(i + 1, 2, texts[i]);
        const QString path = file(name);
        EXPECT_TRUE(s.save(path));
        return path;
    }

    void open(const QString &path)
    {
        // The fake hands queued file names to the next file dialog. The assertion shows that the
        // open went through and that the name became the table's file.
        dialogs.files.push_back(path);
        trigger(kOpen);
        ASSERT_EQ(w->fileName(), path);
    }

    // Types into a cell of the shown grid as the user does.
    void typeInto(int row, int col, const QString &text)
    {
        // The cursor is placed first, so the first key goes to that cell.
        w->grid()->setCursor(row, col);
        QTableView *t = tableOf(w->grid());
        t->setFocus();
        QTest::keyClicks(t, text.left(1));  // the first key opens the cell's editor
        // After the first key, the focused widget must be the cell's line editor; the rest of the
        // text is typed there.
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the delegate commits through a queued call
    }

    // This is the store behind the main table grid, which is not always the grid currently shown:
    // after a merge table is loaded, the merge grid is shown.
    CellStore &table() { return w->tableGrid()->cells(); }
};

}  // namespace

// A new table has 50 rows and 10 columns, a title without a file name and a clear flag, so exiting
// closes the window with no dialog.
TEST_F(TableEditor, ExitingANewUntouchedTableAsksNothing)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("表格"));
    EXPECT_EQ(table().rowCount(), 50);
    EXPECT_EQ(table().columnCount(), 10);
    EXPECT_FALSE(w->isModified());
    trigger(kExit);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(TableEditor, SaveQuestionBeforeClosing)
{
    // Typing marks the table; each way of closing asks first.
    typeInto(3, 2, QStringLiteral("17"));
    EXPECT_EQ(table().text(3, 2), QStringLiteral("17"));
    ASSERT_TRUE(w->isModified());

    // Cancel, or Yes with the save dialog cancelled: the window stays.
    dialogs.choices = {Answer::Cancel, Answer::Yes};
    // The first question gets Cancel. The close button asks again and gets Yes, which opens the
    // save dialog; with no file queued, that dialog counts as cancelled. That makes three dialogs:
    // question, question, save.
    trigger(kExit);
    w->close();  // the title bar's close button
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("question"));
    EXPECT_EQ(dialogs.shown[0].text, kQuestion);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("询问"));
    EXPECT_EQ(dialogs.shown[0].icon, BoxIcon::Question);
    EXPECT_EQ(dialogs.shown[2].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.shown[2].title, QStringLiteral("请输入欲保存到的表格文件名："));
    EXPECT_TRUE(w->isModified());

    // Yes and a name without extension: saved as a .grd, then closed.
    dialogs.shown.clear();
    // The name is given without an extension, so "报表" is saved as "报表.grd", and reloading it finds
    // the 17 typed at (3,2).
    dialogs.choices = {Answer::Yes};
    dialogs.files = {file(QStringLiteral("报表"))};
    trigger(kExit);
    EXPECT_FALSE(w->isVisible());
    CellStore back;
    ASSERT_EQ(back.load(file(QStringLiteral("报表.grd"))), GridFileResult::Ok);
    EXPECT_EQ(back.text(3, 2), QStringLiteral("17"));
}

TEST_F(TableEditor, NoGoesOnWithoutSavingAndCancelKeepsTheTable)
{
    typeInto(1, 1, QStringLiteral("x"));
    // New on a modified table asks first; Cancel leaves the typed x and the flag in place.
    dialogs.choices = {Answer::Cancel};
    trigger(kNew);
    EXPECT_EQ(table().text(1, 1), QStringLiteral("x"));
    EXPECT_TRUE(w->isModified());

    // No discards the edit and starts a fresh table without a save dialog, so the folder stays
    // empty.
    dialogs.choices = {Answer::No};
    trigger(kNew);
    EXPECT_EQ(table().text(1, 1), QString());
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(dialogs.shown.size(), 2u);  // the two questions, no save dialog
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 0);
}

TEST_F(TableEditor, SaveRemembersTheFileAndSaveAsAlwaysAsks)
{
    typeInto(2, 2, QStringLiteral("a"));
    // The table has no file yet, so this first Save asks for a name.
    dialogs.files = {file(QStringLiteral("一.grd"))};
    trigger(kSave);
    EXPECT_EQ(w->fileName(), file(QStringLiteral("一.grd")));
    EXPECT_FALSE(w->isModified());

    // The second save goes to the same file without a dialog.
    typeInto(2, 2, QStringLiteral("b"));
    dialogs.shown.clear();
    trigger(kSave);
    EXPECT_TRUE(dialogs.shown.empty());
    CellStore back;
    ASSERT_EQ(back.load(file(QStringLiteral("一.grd"))), GridFileResult::Ok);
    EXPECT_EQ(back.text(2, 2), QStringLiteral("b"));

    // Save as: a cancelled dialog changes nothing; a chosen name becomes
    // the table's file.
    typeInto(2, 2, QStringLiteral("c"));
    // The first save used up the fake's queued file, so this Save As dialog is cancelled: the flag
    // stays set and the file name stays "一.grd".
    trigger(kSaveAs);
    ASSERT_EQ(dialogs.shown.back().title, QStringLiteral("请输入欲另存到的表格文件名："));
    EXPECT_TRUE(w->isModified());
    dialogs.files = {file(QStringLiteral("二.grd"))};
    trigger(kSaveAs);
    EXPECT_EQ(w->fileName(), file(QStringLiteral("二.grd")));
    EXPECT_FALSE(w->isModified());
    // The old file still holds b, written before c was typed.
    ASSERT_EQ(back.load(file(QStringLiteral("一.grd"))), GridFileResult::Ok);
    EXPECT_EQ(back.text(2, 2), QStringLiteral("b"));
}

TEST_F(TableEditor, FailedSaveIsReportedAndTheTableStaysModified)
{
    // Starting from a saved file gives a file name that a failed Save As must not replace.
    const QString earlier = writeTable(QStringLiteral("早.grd"), 4, {"1"});
    open(earlier);
    typeInto(1, 2, QStringLiteral("2"));
    // The folder in this path does not exist, so the write fails.
    dialogs.files = {file(QStringLiteral("没有的文件夹/表.grd"))};
    trigger(kSaveAs);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("保存文件失败！"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("错误"));
    EXPECT_EQ(dialogs.shown.back().icon, BoxIcon::Error);
    EXPECT_EQ(w->fileName(), earlier);
    EXPECT_TRUE(w->isModified());

    // A save that fails in the save question keeps the window open.
    dialogs.shown.clear();
    QFile::remove(earlier);
    QDir().mkdir(earlier);  // the table's file is now a folder: it cannot be written
    dialogs.choices = {Answer::Yes};
    // Yes saves to the known file name without a dialog. The write fails, so closing is called
    // off.
    trigger(kExit);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("保存文件失败！"));
}

TEST_F(TableEditor, UnreadableFilesAreRefusedAndTheTableStaysAsItWas)
{
    const QString good = writeTable(QStringLiteral("好.grd"), 5, {"金额", "12"});
    QByteArray bytes;
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    QByteArray damagedBytes = bytes;
    // One middle byte is flipped by XOR with 0x55, so the file keeps its length but its content
    // differs.
    damagedBytes[damagedBytes.size() / 2] = char(damagedBytes[damagedBytes.size() / 2] ^ 0x55);
    const QString damaged = file(QStringLiteral("坏.grd"));
    const QString notAGrid = file(QStringLiteral("文本.grd"));
    for (auto [path, data] : {std::pair{damaged, damagedBytes}, {notAGrid, QByteArray("金额,12\n")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    open(good);
    // Typing sets the flag, so each open below first asks the save question, which is answered No.
    typeInto(3, 2, QStringLiteral("7"));
    // Each failed open must leave this copy equal to the store, keep the file name and the flag,
    // and keep the main grid shown.
    const CellStore before = table();
    // The third name does not exist at all.
    for (const QString &bad : {damaged, notAGrid, file(QStringLiteral("没有.grd"))}) {
        dialogs.shown.clear();
        dialogs.choices = {Answer::No};
        dialogs.files = {bad};
        trigger(kOpen);
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("打开文件失败！")) << qPrintable(bad);
        EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("错误"));
        EXPECT_EQ(dialogs.shown.back().icon, BoxIcon::Error);
        EXPECT_TRUE(table() == before);
        EXPECT_EQ(w->fileName(), good);
        EXPECT_TRUE(w->isModified());
        EXPECT_EQ(w->grid(), w->tableGrid());
    }

    // Nor is a damaged table taken as the table to merge.
    dialogs.choices = {Answer::No};
    // After No, the merge command refuses the damaged file in the same way.
    dialogs.files = {damaged};
    trigger(kLoadMerge);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("打开文件失败！"));
    EXPECT_FALSE(w->hasMergeTable());
    EXPECT_EQ(w->grid(), w->tableGrid());
}

TEST_F(TableEditor, ColumnSumWritesIntoTheLastRow)
{
    // A name typed without its extension opens the table file.
    const QString path = writeTable(QStringLiteral("和.grd"), 4, {"1", "2", "3"});
    // writeTable put 1, 2 and 3 in rows 1 to 3 of column 2 of a four-row table; the name is typed
    // without ".grd".
    dialogs.files = {file(QStringLiteral("和"))};
    trigger(kOpen);
    ASSERT_EQ(w->fileName(), path);
    // The cursor's row does not matter. The sum 1+2+3=6 goes into row 4, the last row of the
    // cursor's column, both in the store and at the view's index (3,1).
    w->grid()->setCursor(2, 2);
    trigger(kSum);
    EXPECT_EQ(table().text(4, 2), QStringLiteral("6"));
    EXPECT_EQ(tableOf(w->grid())->model()->index(3, 1).data().toString(), QStringLiteral("6"));
    EXPECT_TRUE(w->isModified());
}

TEST_F(TableEditor, MergingAColumnTwiceAddsItTwice)
{
    // Column 2 of the main table holds 金额, 10, empty, 1.5; column 2 of the sub table holds 子表, 5,
    // 2.5, 0.5.
    const QString mainFile = writeTable(QStringLiteral("主.grd"), 4, {"金额", "10", "", "1.5"});
    const QString subFile = writeTable(QStringLiteral("子.grd"), 4, {"子表", "5", "2.5", "0.5"});
    open(mainFile);

    // With no merge table loaded, the command only shows a notice and changes nothing.
    trigger(kMergeColumn);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("请先确定欲并入的表格"));
    EXPECT_EQ(table().text(2, 2), QStringLiteral("10"));

    // The table to merge is shown until its column is added.
    typeInto(1, 1, QStringLiteral("x"));
    dialogs.shown.clear();
    // The typed x makes loading the merge table ask the save question first. After No, the dialogs
    // are that question and the open dialog, the flag is clear and the file name is still the main
    // table's.
    dialogs.choices = {Answer::No};
    dialogs.files = {subFile};
    trigger(kLoadMerge);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("请输入欲打开的表格文件名："));
    ASSERT_TRUE(w->hasMergeTable());
    EXPECT_EQ(w->grid(), w->mergeGrid());
    EXPECT_TRUE(w->mergeGrid()->isVisible());
    EXPECT_FALSE(w->tableGrid()->isVisible());
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(w->fileName(), mainFile);

    // Merging switches back to the main grid and sets the flag. Both merges add the whole column
    // whatever the cursor's row: row 2 becomes 10+5+5=20, the empty row 3 becomes 2.5+2.5=5, and
    // row 4 becomes 1.5+0.5+0.5=2.5. The text 金额 in row 1 is kept, and the merge table is left as
    // it was loaded.
    w->grid()->setCursor(3, 2);
    trigger(kMergeColumn);
    EXPECT_EQ(w->grid(), w->tableGrid());
    EXPECT_TRUE(w->tableGrid()->isVisible());
    EXPECT_TRUE(w->isModified());
    w->grid()->setCursor(1, 2);
    trigger(kMergeColumn);
    EXPECT_EQ(table().text(1, 2), QStringLiteral("金额"));
    EXPECT_EQ(table().text(2, 2), QStringLiteral("20"));
    EXPECT_EQ(table().text(3, 2), QStringLiteral("5"));
    EXPECT_EQ(table().text(4, 2), QStringLiteral("2.5"));
    EXPECT_EQ(w->mergeGrid()->cells().text(2, 2), QStringLiteral("5"));

    // The merged table is what gets saved.
    trigger(kSave);
    CellStore back;
    ASSERT_EQ(back.load(mainFile), GridFileResult::Ok);
    EXPECT_EQ(back.text(2, 2), QStringLiteral("20"));
}

TEST_F(TableEditor, AlignmentsAndLinesOnASelectedBlockSurviveSaving)
{
    // Each case gives the menu item, the block it is applied to as {row, column, rows, columns},
    // and the value the store should hold for every cell in that block.
    struct Case {
        QString item;
        CellRange block;
        int code;
    };
    const QString a = QStringLiteral("&C.单元格/&A.对齐方式/");
    // The blocks do not overlap, so each cell has at most one expected value.
    const Case aligns[] = {{a + QStringLiteral("&1.上左"), {1, 1, 2, 2}, 1},
                           {a + QStringLiteral("&2.上右"), {3, 1, 1, 3}, 3},
                           {a + QStringLiteral("&3.中中"), {4, 2, 2, 1}, 2},
                           {a + QStringLiteral("&4.下左"), {6, 3, 1, 1}, 7},
                           {a + QStringLiteral("&5.下右"), {7, 1, 3, 4}, 9}};
    for (const Case &c : aligns) {
        w->grid()->selectRange(c.block);
        trigger(c.item);
    }
    const QString l = QStringLiteral("&C.单元格/&L.边框或线条/");
    // A single line goes on rows 12-13, columns 1-3, and a double line on rows 15-17, columns 2-3.
    // Clearing rows 16-17, columns 3-4 then leaves the double line only at (15,2), (15,3), (16,2)
    // and (17,2).
    w->grid()->selectRange({12, 1, 2, 3});
    trigger(l + QStringLiteral("&1.添加单斜线"));
    w->grid()->selectRange({15, 2, 3, 2});
    trigger(l + QStringLiteral("&2.添加双斜线"));
    w->grid()->selectRange({16, 3, 2, 2});  // part of the double block and beyond
    trigger(l + QStringLiteral("&B.清除斜线或交叉线"));
    EXPECT_TRUE(w->isModified());

    // Save, then New (no question, since the save cleared the flag), then reopen, so the checks
    // read what came back from the file.
    dialogs.files = {file(QStringLiteral("式样.grd"))};
    trigger(kSave);
    trigger(kNew);
    open(file(QStringLiteral("式样.grd")));

    // The expected value of a cell is the code of the block holding it, or 0 if no block holds it.
    auto alignmentAt = [&](int r, int col) {
        for (const Case &c : aligns)
            if (c.block.contains(r, col))
                return c.code;
        return 0;
    };
    // Every cell in rows 1-20, columns 1-5 is checked, so cells outside the blocks must keep 0 for
    // both alignment and line.
    for (int r = 1; r <= 20; ++r) {
        for (int c = 1; c <= 5; ++c) {
            EXPECT_EQ(table().alignment(r, c), alignmentAt(r, c)) << r << "," << c;
            int line = 0;
            if (CellRange{12, 1, 2, 3}.contains(r, c))
                line = kDiagonalSingle;
            if (CellRange{15, 2, 3, 2}.contains(r, c) && !CellRange{16, 3, 2, 2}.contains(r, c))
                line = kDiagonalDouble;
            EXPECT_EQ(table().diagonal(r, c), line) << r << "," << c;
        }
    }
    // The cell type and input items act on the block too.
    w->grid()->selectRange({1, 1, 1, 2});
    // The block is row 1, columns 1-2; the checks read its second cell, which is not the block's
    // first.
    trigger(QStringLiteral("&C.单元格/&O.输入方式/&1.通常型"));
    trigger(QStringLiteral("&C.单元格/&T.单元格类型/&T.文本型"));
    EXPECT_EQ(table().inputFormat(1, 2), kFormatPlain);
    EXPECT_EQ(table().cellType(1, 2), kCellText);
    EXPECT_TRUE(w->isModified());
}

TEST_F(TableEditor, RowsColumnsSizesAndHeaders)
{
    // The texts are set straight into the store, so reload() is needed for the grid to show them.
    CellStore &t = table();
    t.setText(3, 3, QStringLiteral("c3"));
    t.setText(4, 4, QStringLiteral("d4"));
    w->grid()->reload();

    // With the cursor at (3,3), inserting a row and a column shifts both texts: c3 moves to (4,4),
    // d4 to (5,5), and the table grows from 50x10 to 51x11.
    w->grid()->setCursor(3, 3);
    trigger(QStringLiteral("&D.行列/&I.插入行"));
    trigger(QStringLiteral("&D.行列/&L.插入列"));
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(t.rowCount(), 51);
    EXPECT_EQ(t.columnCount(), 11);
    EXPECT_EQ(t.text(4, 4), QStringLiteral("c3"));
    EXPECT_EQ(t.text(5, 5), QStringLiteral("d4"));

    w->grid()->selectRange({1, 1, 3, 2});  // rows 1-3, columns 1-2
    // Every row of the selection is deleted: rows 1-3 go, 51-3=48 remain, and c3 moves from (4,4)
    // to (1,4). Deleting columns 1-2 then leaves 11-2=9 columns, with c3 at (1,2) and d4 at (2,3).
    trigger(QStringLiteral("&D.行列/&R.删除行"));
    EXPECT_EQ(t.rowCount(), 48);
    EXPECT_EQ(t.text(1, 4), QStringLiteral("c3"));
    w->grid()->selectRange({1, 1, 1, 2});
    trigger(QStringLiteral("&D.行列/&O.删除列"));
    EXPECT_EQ(t.columnCount(), 9);
    EXPECT_EQ(t.text(1, 2), QStringLiteral("c3"));
    EXPECT_EQ(t.text(2, 3), QStringLiteral("d4"));

    // Sizes in tenths of a millimetre: 100 (1 cm) is 38 px, 254 (1 inch) 96.
    const int row5 = t.rowHeight(5);
    w->grid()->selectRange({2, 2, 3, 2});
    // The selection covers rows 2-4 and columns 2-3. The first input answers the row height box
    // and the second the column width box.
    dialogs.inputs = {QStringLiteral("100"), QStringLiteral("254")};
    trigger(QStringLiteral("&D.行列/&H.置行高"));
    trigger(QStringLiteral("&D.行列/&W.置列宽"));
    for (int r : {2, 3, 4})
        EXPECT_EQ(t.rowHeight(r), 38);
    EXPECT_EQ(t.rowHeight(5), row5);
    EXPECT_EQ(t.columnWidth(2), 96);
    EXPECT_EQ(t.columnWidth(3), 96);
    EXPECT_EQ(t.columnWidth(4), CellStore::kDefaultColWidth);
    // The view's row 1 is store row 2.
    EXPECT_EQ(tableOf(w->grid())->rowHeight(1), 38);
    ASSERT_GE(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[dialogs.shown.size() - 2].title, QStringLiteral("新行高"));
    EXPECT_EQ(dialogs.shown[dialogs.shown.size() - 2].text, QStringLiteral("请输入新行高（单位0.1毫米）"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("新列宽"));

    // Nothing, not a number, 0 or less, or a cancelled box: no change, and
    // the flag is not set by them.
    trigger(kSaveAs);  // cancelled
    dialogs.files = {file(QStringLiteral("行列.grd"))};
    trigger(kSave);
    ASSERT_FALSE(w->isModified());
    // Three bad inputs, then a fourth trigger with nothing queued, which the fake treats as a
    // cancelled box.
    dialogs.inputs = {QStringLiteral("0"), QStringLiteral("-3"), QStringLiteral("宽")};
    for (int i = 0; i < 4; ++i)
        trigger(QStringLiteral("&D.行列/&H.置行高"));
    EXPECT_EQ(t.rowHeight(2), 38);
    EXPECT_FALSE(w->isModified());

    // Header rows and columns.
    // A huge width is taken as ten metres.
    dialogs.inputs = {QStringLiteral("1e30")};
    // 1e30 is capped at ten metres, which is 100000 tenths of a millimetre; at about 37.795 px per
    // centimetre, 1000 × 37.795 gives 37795 px for column 1.
    w->grid()->selectRange({1, 1, 1, 1});
    trigger(QStringLiteral("&D.行列/&W.置列宽"));
    EXPECT_EQ(t.columnWidth(1), 37795);

    // The first input sets 2 header rows and the second sets 1 header column.
    dialogs.inputs = {QStringLiteral("2"), QStringLiteral("1")};
    trigger(QStringLiteral("&E.编辑/&E.置表头行数"));
    trigger(QStringLiteral("&E.编辑/&B.置表头列数"));
    EXPECT_EQ(t.headerRows(), 2);
    EXPECT_EQ(t.headerColumns(), 1);
    EXPECT_EQ(dialogs.shown[dialogs.shown.size() - 2].title, QStringLiteral("表头行数设置"));
    EXPECT_EQ(dialogs.shown[dialogs.shown.size() - 2].text, QStringLiteral("请输入表头行数:"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("表头列数设置"));
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("请输入表头列数:"));
    EXPECT_TRUE(w->isModified());
}

TEST_F(TableEditor, ClipboardMergeAndSplit)
{
    CellStore &t = table();
    t.setText(1, 1, QStringLiteral("a"));
    t.setText(1, 2, QStringLiteral("b"));
    t.setText(2, 1, QStringLiteral("c"));
    t.setText(2, 2, QStringLiteral("d"));
    w->grid()->reload();

    // Copy writes the block with tabs between cells and newlines between rows, and does not set
    // the flag.
    w->grid()->selectRange({1, 1, 2, 2});
    trigger(QStringLiteral("&E.编辑/&C.复制"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\tb\nc\td"));
    EXPECT_FALSE(w->isModified());

    // Clearing the clipboard first shows that the cut itself put the text there.
    QGuiApplication::clipboard()->clear();
    trigger(QStringLiteral("&E.编辑/&T.剪切"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\tb\nc\td"));
    EXPECT_EQ(t.text(1, 1), QString());
    EXPECT_EQ(t.text(2, 2), QString());
    EXPECT_TRUE(w->isModified());

    // Paste puts the 2x2 block with its top-left cell at the cursor: a at (5,3), d at (6,4).
    w->grid()->setCursor(5, 3);
    trigger(QStringLiteral("&E.编辑/&V.粘贴"));
    EXPECT_EQ(t.text(5, 3), QStringLiteral("a"));
    EXPECT_EQ(t.text(6, 4), QStringLiteral("d"));

    // Ctrl+V in the grid marks the table as the menu item does.
    dialogs.files = {file(QStringLiteral("剪贴.grd"))};
    // Saving clears the flag, so the keyboard paste can be seen to set it.
    trigger(kSave);
    ASSERT_FALSE(w->isModified());
    w->grid()->setCursor(9, 1);
    // The clipboard still holds the block, so Ctrl+V at (9,1) puts d at (10,2).
    QTest::keyClick(tableOf(w->grid()), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(t.text(10, 2), QStringLiteral("d"));
    EXPECT_TRUE(w->isModified());

    // Combining rows 5-6, columns 3-4 records one merge, shown in the view as a span of 2 at
    // (4,2). Splitting with the cursor on its top-left cell removes it.
    w->grid()->selectRange({5, 3, 2, 2});
    trigger(QStringLiteral("&E.编辑/&M.组合"));
    ASSERT_EQ(t.merges().size(), 1u);
    EXPECT_EQ(t.merges()[0], (CellRange{5, 3, 2, 2}));
    EXPECT_EQ(tableOf(w->grid())->rowSpan(4, 2), 2);
    w->grid()->setCursor(5, 3);
    trigger(QStringLiteral("&E.编辑/&L.分解"));
    EXPECT_TRUE(t.merges().empty());
    EXPECT_EQ(tableOf(w->grid())->rowSpan(4, 2), 1);
}

TEST_F(TableEditor, RightClickPopsUpTheEditMenu)
{
    // The event carries the centre of the view's cell (2,2) and its global position, and is sent
    // to the viewport as a right click would be.
    QTableView *t = tableOf(w->grid());
    const QPoint at = t->visualRect(t->model()->index(2, 2)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, t->viewport()->mapToGlobal(at));
    QApplication::sendEvent(t->viewport(), &event);
    EXPECT_TRUE(w->editMenu()->isVisible());
    EXPECT_EQ(w->editMenu()->actions().size(), 7);
    w->editMenu()->hide();

    // What assistive tools read.
    EXPECT_EQ(w->grid()->accessibleDescription(), QStringLiteral("表格"));
    EXPECT_EQ(w->editMenu()->accessibleName(), QStringLiteral("E.编辑"));
    EXPECT_EQ(w->editMenu()->accessibleDescription(), QStringLiteral("E.编辑"));
}

TEST_F(TableEditor, GridFillsTheWindowAndZooms)
{
    // At 700x500 the grid keeps 5 px on the left and on the right (690 px wide), starts just below
    // the menu bar and ends 10 px above the bottom, at 490.
    w->resize(700, 500);
    QApplication::processEvents();
    const QRect g = w->grid()->geometry();
    EXPECT_EQ(g.left(), 5);
    EXPECT_EQ(g.width(), 690);
    EXPECT_EQ(g.top(), w->menus()->geometry().bottom() + 1);
    EXPECT_EQ(g.bottom() + 1, 490);

    QTableView *t = tableOf(w->grid());
    // Zoom acts on the view only: 200% doubles the default sizes and 50% halves the width.
    trigger(QStringLiteral("&S.显示比例/&3. 200%"));
    EXPECT_EQ(t->columnWidth(0), 2 * CellStore::kDefaultColWidth);
    EXPECT_EQ(t->rowHeight(0), 2 * CellStore::kDefaultRowHeight);
    trigger(QStringLiteral("&S.显示比例/&1. 50%"));
    EXPECT_EQ(t->columnWidth(0), CellStore::kDefaultColWidth / 2);
    // Equal width shares the viewport among the columns, allowing up to one pixel per column for
    // rounding.
    trigger(QStringLiteral("&S.显示比例/&4. 等宽"));
    int sum = 0;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        sum += t->columnWidth(c);
    EXPECT_LE(sum, t->viewport()->width());
    EXPECT_GE(sum, t->viewport()->width() - t->model()->columnCount());
    // At 100% the view is back to the defaults, and neither the store's width nor the flag has
    // changed.
    trigger(QStringLiteral("&S.显示比例/&2. 100%"));
    EXPECT_EQ(t->columnWidth(0), CellStore::kDefaultColWidth);
    EXPECT_EQ(t->rowHeight(0), CellStore::kDefaultRowHeight);
    EXPECT_EQ(table().columnWidth(1), CellStore::kDefaultColWidth);
    EXPECT_FALSE(w->isModified());
}

TEST_F(TableEditor, PrintPreviewShowsTheTable)
{
    // At least one preview page must come out, and the editor must still be open afterwards.
    const int pages = previewPageCount([&] { trigger(QStringLiteral("&F.文件/&V.打印预览")); });
    EXPECT_GE(pages, 1);
    EXPECT_TRUE(w->isVisible());
}

// The real open dialog: a table's name typed without ".grd" opens the
// table file, for the table and for the merge table alike.
TEST_F(TableEditor, ATypedNameWithoutItsExtensionOpensTheTableFile)
{
    const QString path = writeTable(QStringLiteral("表一.grd"), 2, {QStringLiteral("一")});
    // From here on the real file dialogs are used, with the editor as their parent.
    QtDialogs qt(w.get());
    ctx.dialogs = &qt;
    for (const QString &command : {kOpen, kLoadMerge}) {
        bool typed = false;
        // Once the file dialog is modal, the name is typed without ".grd" and Return is pressed;
        // the flag shows the callback ran.
        test::whenModal<QFileDialog>([&](QFileDialog &d) {
            auto *edit = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(edit);
            edit->setText(QStringLiteral("表一"));
            QTest::keyClick(edit, Qt::Key_Return);
            typed = true;
            // Anything the dialog showed instead of accepting is closed.
            QTimer::singleShot(200, [] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    box->reject();
                if (auto *left = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                    left->reject();
            });
        });
        // The table is unmodified, so neither command asks the save question first.
        trigger(command);
        EXPECT_TRUE(typed) << qPrintable(command);
    }
    // Both commands reached the same file, so the main grid and the merge grid each hold its text.
    EXPECT_EQ(w->fileName(), path);
    EXPECT_EQ(w->tableGrid()->cells().text(1, 2), QStringLiteral("一"));
    EXPECT_EQ(w->mergeGrid()->cells().text(1, 2), QStringLiteral("一"));
}

TEST(TableEditorCommand, OpensFromTheMainWindowAskingForATable)
{
    // A ledger store on a fake clock is created and then closed before the main window is built;
    // the grid file is written to the same data folder.
    QTemporaryDir tmp;
    FakeDialogs dialogs;
    FakeClock clock;
    RecordStore store(&clock);
    AppContext ctx;
    ctx.dataDir = tmp.path();
    ctx.store = &store;
    ctx.dialogs = &dialogs;
    ctx.clock = &clock;
    ASSERT_EQ(ensureLedgerCurrent(store, tmp.path(), LedgerOpen::NotFound), LedgerReady::Ready);
    store.closeAll();
    CellStore s;
    s.setText(1, 1, QStringLiteral("表一"));
    ASSERT_TRUE(s.save(tmp.filePath(QStringLiteral("表一.grd"))));

    MainWindow main(ctx);
    QAction *item = main.action(QStringLiteral("&Y.程序运行/&L.打开表格"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    dialogs.shown.clear();
    dialogs.files = {tmp.filePath(QStringLiteral("表一.grd"))};
    QString title, shownText;
    // The editor runs modally. The second callback reads its title and first cell, then exits
    // through the editor's own menu so the modal run ends.
    test::runModal<TableEditorWindow>([&] { item->trigger(); }, [&](TableEditorWindow &w) {
        title = w.windowTitle();
        shownText = w.grid()->cells().text(1, 1);
        w.action(QStringLiteral("&F.文件/&X.退出"))->trigger();
    });
    EXPECT_EQ(title, QStringLiteral("表格"));
    EXPECT_EQ(shownText, QStringLiteral("表一"));
    // The first dialog shown is the open dialog, shown before the editor appears.
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("请输入欲打开的表格文件名："));
    main.shutdown();
}
