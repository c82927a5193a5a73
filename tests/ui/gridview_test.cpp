#include "grid/ui/gridview.h"
#include "modal.h"
#include "previewpages.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace hsb;

namespace {

struct Tables {
    QTableView *main, *top, *left, *corner;
};

Tables tablesOf(GridView &view)
{
    return {view.findChild<QTableView *>(QStringLiteral("gridMain")),
            view.findChild<QTableView *>(QStringLiteral("gridFrozenTop")),
            view.findChild<QTableView *>(QStringLiteral("gridFrozenLeft")),
            view.findChild<QTableView *>(QStringLiteral("gridFrozenCorner"))};
}

void showView(GridView &view, int w = 600, int h = 400)
{
    view.resize(w, h);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
}

// Each cell holds "r,c".
void fillCoordinates(CellStore &s)
{
    for (int r = 1; r <= s.rowCount(); ++r)
        for (int c = 1; c <= s.columnCount(); ++c)
            s.setText(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
}

int sumOfColumnWidths(QTableView *t)
{
    int sum = 0;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        sum += t->columnWidth(c);
    return sum;
}

// Pages of a PDF written by Qt: one "/Type /Page" object each.
int pdfPageCount(const QByteArray &pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    int n = 0;
    auto it = page.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

}  // namespace

TEST(GridView, ModelReadsTextsSizesAndAttributesFromTheStore)
{
    CellStore s;
    s.setSize(6, 5);
    fillCoordinates(s);
    s.setHeaderRows(1);
    s.setHeaderColumns(1);
    s.setColumnWidth(2, 2, 120);  // columns 2 and 3
    s.setRowHeight(4, 1, 40);
    s.merge(CellRange{2, 2, 2, 3});
    GridView view(s);
    const Tables t = tablesOf(view);
    ASSERT_TRUE(t.main && t.top && t.left && t.corner);
    QAbstractItemModel *m = t.main->model();

    EXPECT_EQ(m->rowCount(), 6);
    EXPECT_EQ(m->columnCount(), 5);
    EXPECT_EQ(m->data(m->index(4, 3)).toString(), QStringLiteral("5,4"));
    EXPECT_EQ(m->data(m->index(4, 3), Qt::AccessibleTextRole).toString(), QStringLiteral("5,4"));
    // Read straight from the store: a change shows without a reload.
    s.setText(6, 5, QStringLiteral("新"));
    EXPECT_EQ(m->data(m->index(5, 4)).toString(), QStringLiteral("新"));

    for (QTableView *table : {t.main, t.top, t.left, t.corner}) {
        EXPECT_FALSE(table->horizontalHeader()->isVisible());
        EXPECT_FALSE(table->verticalHeader()->isVisibleTo(table));
        EXPECT_EQ(table->model(), m);
        EXPECT_EQ(table->selectionModel(), t.main->selectionModel());
    }
    for (QTableView *table : {t.main, t.left}) {
        EXPECT_EQ(table->columnWidth(0), 80);
        EXPECT_EQ(table->columnWidth(1), 120);
        EXPECT_EQ(table->columnWidth(2), 120);
        EXPECT_EQ(table->columnWidth(3), 80);
        EXPECT_EQ(table->rowHeight(2), 22);
        EXPECT_EQ(table->rowHeight(3), 40);
        EXPECT_EQ(table->rowSpan(1, 1), 2);
        EXPECT_EQ(table->columnSpan(1, 1), 3);
    }

    // Header cells get the header colour, the others none.
    EXPECT_EQ(m->data(m->index(0, 3), Qt::BackgroundRole).value<QBrush>().color(), QColor(0xEC, 0xEC, 0xEC));
    EXPECT_EQ(m->data(m->index(3, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(0xEC, 0xEC, 0xEC));
    EXPECT_FALSE(m->data(m->index(3, 3), Qt::BackgroundRole).isValid());

    // Sizes and spans that changed in the store show after a reload; old
    // ones are gone.
    s.setRowHeight(4, 1, 22);
    s.setColumnWidth(1, 1, 30);
    s.split(CellRange{2, 2, 1, 1});
    view.reload();
    EXPECT_EQ(t.main->rowHeight(3), 22);
    EXPECT_EQ(t.main->columnWidth(0), 30);
    EXPECT_EQ(t.corner->columnWidth(0), 30);
    EXPECT_EQ(t.main->rowSpan(1, 1), 1);
    EXPECT_EQ(t.main->columnSpan(1, 1), 1);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("表格"));
    EXPECT_EQ(t.main->accessibleName(), QStringLiteral("表格"));
}

TEST(GridView, AlignmentCodesFollowTheKeypadLayout)
{
    const struct {
        int code;
        Qt::Alignment align;
    } cases[] = {
        {0, Qt::AlignVCenter | Qt::AlignLeft},   {1, Qt::AlignTop | Qt::AlignLeft},
        {2, Qt::AlignTop | Qt::AlignHCenter},    {3, Qt::AlignTop | Qt::AlignRight},
        {4, Qt::AlignVCenter | Qt::AlignLeft},   {5, Qt::AlignVCenter | Qt::AlignHCenter},
        {6, Qt::AlignVCenter | Qt::AlignRight},  {7, Qt::AlignBottom | Qt::AlignLeft},
        {8, Qt::AlignBottom | Qt::AlignHCenter}, {9, Qt::AlignBottom | Qt::AlignRight},
    };
    CellStore s;
    s.setSize(10, 1);
    for (const auto &c : cases)
        s.setAlignment(CellRange{c.code + 1, 1, 1, 1}, c.code);
    GridView view(s);
    QAbstractItemModel *m = tablesOf(view).main->model();
    for (const auto &c : cases)
        EXPECT_EQ(m->data(m->index(c.code, 0), Qt::TextAlignmentRole).toInt(), c.align.toInt())
            << "code " << c.code;
}

TEST(GridView, DiagonalsAreDrawnInTheirCells)
{
    CellStore s;
    s.setSize(3, 3);
    s.setColumnWidth(1, 3, 80);
    s.setRowHeight(1, 3, 40);
    s.setDiagonal(CellRange{1, 1, 1, 1}, kDiagonalSingle);
    s.setDiagonal(CellRange{1, 2, 1, 1}, kDiagonalDouble);
    GridView view(s);
    view.setCursor(3, 3);
    showView(view, 400, 300);
    QTableView *main = tablesOf(view).main;
    const QImage img = main->viewport()->grab().toImage();
    auto dark = [&](QPoint p) {
        // Antialiased: look at the pixel and its neighbours.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (qGray(img.pixel(p + QPoint(dx, dy))) < 128)
                    return true;
        return false;
    };
    const QRect single = main->visualRect(main->model()->index(0, 0));
    const QRect dbl = main->visualRect(main->model()->index(0, 1));
    const QRect plain = main->visualRect(main->model()->index(1, 0));
    // Half way along the single diagonal.
    EXPECT_TRUE(dark(single.topLeft() + QPoint(single.width() / 2, single.height() / 2)));
    EXPECT_FALSE(dark(plain.topLeft() + QPoint(plain.width() / 2, plain.height() / 2)));
    // The double one: half way to the right edge's middle and to the
    // bottom edge's middle, and not on the single diagonal.
    EXPECT_TRUE(dark(dbl.topLeft() + QPoint(dbl.width() / 2, dbl.height() / 4)));
    EXPECT_TRUE(dark(dbl.topLeft() + QPoint(dbl.width() / 4, dbl.height() / 2)));
    EXPECT_FALSE(dark(dbl.topLeft() + QPoint(dbl.width() / 2, dbl.height() / 2 + 6)));
}

TEST(GridView, FrozenHeaderStaysInPlaceWhileTheRestScrolls)
{
    CellStore s;
    s.setSize(1000, 30);
    fillCoordinates(s);
    s.setHeaderRows(1);
    s.setHeaderColumns(1);
    s.setRowHeight(1, 1, 30);
    GridView view(s);
    showView(view);
    const Tables t = tablesOf(view);
    const QRect vp = t.main->viewport()->geometry();

    ASSERT_TRUE(t.top->isVisible());
    ASSERT_TRUE(t.left->isVisible());
    ASSERT_TRUE(t.corner->isVisible());
    EXPECT_EQ(t.top->geometry(), QRect(vp.x(), vp.y(), vp.width(), 30));
    EXPECT_EQ(t.left->geometry(), QRect(vp.x(), vp.y(), 80, vp.height()));
    EXPECT_EQ(t.corner->geometry(), QRect(vp.x(), vp.y(), 80, 30));

    t.main->scrollToBottom();
    t.main->horizontalScrollBar()->setValue(t.main->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    // The main table shows the last row at its bottom and the last column
    // at its right...
    EXPECT_EQ(t.main->rowAt(vp.height() - 1), 999);
    EXPECT_EQ(t.main->columnAt(vp.width() - 1), 29);
    // ...while the header row is still at the top and the header column at
    // the left, each following the other axis.
    EXPECT_EQ(t.top->rowAt(0), 0);
    EXPECT_EQ(t.top->rowAt(29), 0);
    EXPECT_EQ(t.top->columnAt(vp.width() - 1), 29);
    EXPECT_EQ(t.left->columnAt(0), 0);
    EXPECT_EQ(t.left->columnAt(79), 0);
    EXPECT_EQ(t.left->rowAt(vp.height() - 1), 999);
    EXPECT_EQ(t.left->verticalScrollBar()->value(), t.main->verticalScrollBar()->value());
    EXPECT_EQ(t.corner->indexAt(QPoint(1, 1)), t.main->model()->index(0, 0));

    // Moving the cursor back up brings the cell out from under the frozen
    // parts instead of hiding it behind them.
    view.setCursor(10, 5);
    QApplication::processEvents();
    const QRect cell = t.main->visualRect(t.main->model()->index(9, 4));
    EXPECT_GE(cell.top(), 30);
    EXPECT_GE(cell.left(), 80);
    EXPECT_LE(cell.bottom(), vp.height());
    EXPECT_EQ(t.main->rowAt(30), 9);
    EXPECT_EQ(t.main->columnAt(80), 4);

    // The wheel over the frozen row scrolls the main table, not the row.
    const int before = t.main->verticalScrollBar()->value();
    QWheelEvent wheel(QPointF(200, 10), t.top->viewport()->mapToGlobal(QPointF(200, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(t.top->viewport(), &wheel);
    EXPECT_GT(t.main->verticalScrollBar()->value(), before);
    EXPECT_EQ(t.top->rowAt(0), 0);

    // Ctrl+Home goes to the header corner and takes the table back to its
    // start.
    QTest::keyClick(t.main, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.cursorRow(), 1);
    EXPECT_EQ(view.cursorColumn(), 1);
    EXPECT_EQ(t.main->verticalScrollBar()->value(), 0);
    EXPECT_EQ(t.main->horizontalScrollBar()->value(), 0);

    // Without header rows or columns there are no overlays.
    s.setHeaderRows(0);
    s.setHeaderColumns(0);
    view.reload();
    EXPECT_FALSE(t.top->isVisible());
    EXPECT_FALSE(t.left->isVisible());
    EXPECT_FALSE(t.corner->isVisible());
}

TEST(GridView, CursorAndSelection)
{
    GridView view;  // its own store: 50 x 10
    EXPECT_EQ(view.cells().rowCount(), 50);
    QSignalSpy moved(&view, &GridView::cursorMoved);
    QSignalSpy selected(&view, &GridView::selectionChanged);

    view.setCursor(3, 4);
    EXPECT_EQ(view.cursorRow(), 3);
    EXPECT_EQ(view.cursorColumn(), 4);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0), (QList<QVariant>{3, 4}));
    EXPECT_GE(selected.count(), 1);
    EXPECT_EQ(view.selectedRowCount(), 1);
    EXPECT_EQ(view.selectedColumnCount(), 1);

    // Outside the store, or the same cell again: nothing moves.
    for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {51, 1}, {1, 11}, {3, 4}})
        view.setCursor(r, c);
    EXPECT_EQ(view.cursorRow(), 3);
    EXPECT_EQ(view.cursorColumn(), 4);
    EXPECT_EQ(moved.count(), 1);

    view.selectRange(CellRange{2, 2, 3, 4});
    EXPECT_EQ(view.selectedRowCount(), 3);
    EXPECT_EQ(view.selectedColumnCount(), 4);
    EXPECT_EQ(view.cursorRow(), 2);
    EXPECT_EQ(view.cursorColumn(), 2);
    EXPECT_EQ(moved.count(), 2);

    // Cut to the store.
    view.selectRange(CellRange{48, 9, 10, 10});
    EXPECT_EQ(view.selectedRowCount(), 3);
    EXPECT_EQ(view.selectedColumnCount(), 2);
    // Wholly outside: the selection stays.
    view.selectRange(CellRange{60, 1, 2, 2});
    EXPECT_EQ(view.selectedRowCount(), 3);

    // A reload keeps the cursor and selection; a smaller store pulls the
    // cursor inside it.
    view.reload();
    EXPECT_EQ(view.cursorRow(), 48);
    EXPECT_EQ(view.selectedRowCount(), 3);
    const int movesBefore = moved.count();
    view.cells().setSize(20, 5);
    view.reload();
    EXPECT_EQ(view.cursorRow(), 20);
    EXPECT_EQ(view.cursorColumn(), 5);
    EXPECT_EQ(moved.count(), movesBefore + 1);

    // An empty store has no cursor.
    view.cells().setSize(0, 0);
    view.reload();
    EXPECT_EQ(view.cursorRow(), 0);
    EXPECT_EQ(view.selectedRowCount(), 0);
}

TEST(GridView, SelectedRangeIsTheSelectionWhereverTheCursorEndsUp)
{
    CellStore s;
    s.setSize(20, 6);
    GridView view(s);
    showView(view);
    const Tables t = tablesOf(view);
    auto cellCentre = [&](int r, int c) { return t.main->visualRect(t.main->model()->index(r - 1, c - 1)).center(); };

    // Either way the block is picked out, the cursor ends on the cell
    // clicked last and the range starts at the block's top left.
    for (auto [from, to] : {std::pair{QPoint(4, 3), QPoint(2, 2)}, {QPoint(2, 2), QPoint(4, 3)}}) {
        QTest::mouseClick(t.main->viewport(), Qt::LeftButton, {}, cellCentre(from.x(), from.y()));
        QTest::mouseClick(t.main->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(to.x(), to.y()));
        EXPECT_EQ(view.cursorRow(), to.x());
        EXPECT_EQ(view.cursorColumn(), to.y());
        EXPECT_EQ(view.selectedRange(), (CellRange{2, 2, 3, 2}));
    }

    // Nothing selected: the cursor cell; no cursor either: an empty range.
    t.main->selectionModel()->clearSelection();
    EXPECT_EQ(view.selectedRange(), (CellRange{4, 3, 1, 1}));
    s.setSize(0, 0);
    view.reload();
    EXPECT_EQ(view.selectedRange().rows, 0);
}

TEST(GridView, MouseAndKeysReportOneBasedCells)
{
    CellStore s;
    s.setSize(20, 6);
    s.setHeaderRows(1);
    GridView view(s);
    showView(view);
    const Tables t = tablesOf(view);
    QSignalSpy pressed(&view, &GridView::cellPressed);
    QSignalSpy moved(&view, &GridView::cursorMoved);

    // A body cell in the main table.
    QTest::mouseClick(t.main->viewport(), Qt::LeftButton, {},
                      t.main->visualRect(t.main->model()->index(4, 2)).center());
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.last(), (QList<QVariant>{5, 3}));
    EXPECT_EQ(moved.last(), (QList<QVariant>{5, 3}));
    EXPECT_EQ(view.cursorRow(), 5);

    // A header cell, pressed in the frozen row.
    QTest::mouseClick(t.top->viewport(), Qt::LeftButton, {},
                      t.top->visualRect(t.top->model()->index(0, 3)).center());
    ASSERT_EQ(pressed.count(), 2);
    EXPECT_EQ(pressed.last(), (QList<QVariant>{1, 4}));
    EXPECT_EQ(moved.last(), (QList<QVariant>{1, 4}));
    EXPECT_TRUE(t.main->hasFocus());

    // The right button moves nothing reported as a press.
    QTest::mouseClick(t.main->viewport(), Qt::RightButton, {},
                      t.main->visualRect(t.main->model()->index(6, 1)).center());
    EXPECT_EQ(pressed.count(), 2);

    // Keys move the cursor too.
    view.setCursor(5, 3);
    QTest::keyClick(t.main, Qt::Key_Down);
    EXPECT_EQ(moved.last(), (QList<QVariant>{6, 3}));
    QTest::keyClick(t.main, Qt::Key_Right);
    EXPECT_EQ(moved.last(), (QList<QVariant>{6, 4}));
    EXPECT_EQ(view.cursorRow(), 6);
    EXPECT_EQ(view.cursorColumn(), 4);
}

TEST(GridView, CopyRangeJoinsCellsWithTabsAndRowsWithNewlines)
{
    CellStore s;
    s.setSize(3, 3);
    fillCoordinates(s);
    s.setText(2, 2, QString());
    GridView view(s);
    const struct {
        CellRange range;
        QString text;
    } cases[] = {
        {{1, 1, 2, 2}, QStringLiteral("1,1\t1,2\n2,1\t")},
        {{2, 2, 5, 5}, QStringLiteral("\t2,3\n3,2\t3,3")},  // cut to the store
        {{0, 0, 2, 2}, QStringLiteral("1,1")},
        {{3, 3, 1, 1}, QStringLiteral("3,3")},
        {{4, 1, 1, 1}, QString()},
        {{1, 1, 0, 3}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(view.copyRange(c.range), c.text)
            << c.range.row << "," << c.range.col << " " << c.range.rows << "x" << c.range.cols;

    view.selectRange(CellRange{2, 1, 2, 3});
    view.copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2,1\t\t2,3\n3,1\t3,2\t3,3"));
    // Ctrl+C does the same.
    QGuiApplication::clipboard()->clear();
    view.selectRange(CellRange{1, 3, 1, 1});
    QTest::keyClick(tablesOf(view).main, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1,3"));
}

TEST(GridView, PasteWritesFromTheCursorAndDropsWhatFallsOutside)
{
    CellStore s;  // 50 x 10
    GridView view(s);
    view.setCursor(49, 9);
    QGuiApplication::clipboard()->setText(QStringLiteral("a\tb\tx\r\nc\td\n\ne\n"));
    view.pasteAtCursor();
    EXPECT_EQ(s.rowCount(), 50);
    EXPECT_EQ(s.columnCount(), 10);
    EXPECT_EQ(s.text(49, 9), QStringLiteral("a"));
    EXPECT_EQ(s.text(49, 10), QStringLiteral("b"));
    EXPECT_EQ(s.text(50, 9), QStringLiteral("c"));
    EXPECT_EQ(s.text(50, 10), QStringLiteral("d"));
    EXPECT_EQ(s.text(48, 9), QString());
    // The pasted part is selected, the cursor at its first cell.
    EXPECT_EQ(view.cursorRow(), 49);
    EXPECT_EQ(view.cursorColumn(), 9);
    EXPECT_EQ(view.selectedRowCount(), 2);
    EXPECT_EQ(view.selectedColumnCount(), 2);
    QAbstractItemModel *m = tablesOf(view).main->model();
    EXPECT_EQ(m->data(m->index(49, 9)).toString(), QStringLiteral("d"));

    // An empty line in the middle empties its cells.
    s.setText(2, 2, QStringLiteral("old"));
    view.setCursor(1, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("p\n\nq"));
    view.pasteAtCursor();
    EXPECT_EQ(s.text(1, 2), QStringLiteral("p"));
    EXPECT_EQ(s.text(2, 2), QString());
    EXPECT_EQ(s.text(3, 2), QStringLiteral("q"));

    // Ctrl+V pastes only into an editable grid, and tells what it wrote.
    std::vector<CellRange> pasted;
    QObject::connect(&view, &GridView::cellsPasted, [&](const CellRange &r) { pasted.push_back(r); });
    view.setCursor(10, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("k\tl"));
    QTest::keyClick(tablesOf(view).main, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(s.text(10, 1), QString());
    EXPECT_TRUE(pasted.empty());
    view.setEditable(true);
    QTest::keyClick(tablesOf(view).main, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(s.text(10, 1), QStringLiteral("k"));
    EXPECT_EQ(pasted, (std::vector<CellRange>{{10, 1, 1, 2}}));
}

TEST(GridView, ZoomToWidthFitsAllColumnsWithoutTouchingTheStore)
{
    CellStore s;
    s.setSize(30, 20);
    s.setColumnWidth(1, 20, 150);
    s.setColumnWidth(3, 1, 40);
    s.setHeaderColumns(1);
    GridView view(s);
    showView(view, 600, 400);
    const Tables t = tablesOf(view);
    ASSERT_GT(sumOfColumnWidths(t.main), t.main->viewport()->width());

    view.zoomToWidth();
    QApplication::processEvents();
    const int avail = t.main->viewport()->width();
    const int sum = sumOfColumnWidths(t.main);
    EXPECT_LE(sum, avail);
    EXPECT_GT(sum, avail - 21);  // each column loses less than a pixel to rounding
    EXPECT_EQ(t.main->horizontalScrollBar()->maximum(), 0);
    EXPECT_LT(t.main->columnWidth(2), t.main->columnWidth(3));  // proportions kept
    EXPECT_EQ(t.left->width(), t.main->columnWidth(0));         // the frozen column follows
    EXPECT_EQ(s.columnWidth(1), 150);
    EXPECT_EQ(s.columnWidth(3), 40);

    // The factor holds over a reload.
    const double zoom = view.zoom();
    EXPECT_LT(zoom, 1.0);
    view.reload();
    EXPECT_EQ(sumOfColumnWidths(t.main), sum);
    view.setZoom(1.0);
    EXPECT_EQ(t.main->columnWidth(0), 150);
}

TEST(GridView, ZoomCanScaleRowsAndTextToo)
{
    CellStore s;
    s.setSize(10, 4);
    s.setRowHeight(2, 1, 30);
    s.setHeaderRows(1);
    GridView view(s);
    showView(view);
    const Tables t = tablesOf(view);
    const double points = t.main->font().pointSizeF();
    ASSERT_GT(points, 0);

    // By default only the widths follow.
    view.setZoom(2.0);
    EXPECT_EQ(t.main->columnWidth(0), 2 * CellStore::kDefaultColWidth);
    EXPECT_EQ(t.main->rowHeight(1), 30);
    EXPECT_EQ(t.main->font().pointSizeF(), points);

    view.setZoomScalesRows(true);
    EXPECT_EQ(t.main->rowHeight(0), 2 * CellStore::kDefaultRowHeight);
    EXPECT_EQ(t.main->rowHeight(1), 60);
    EXPECT_EQ(t.top->rowHeight(0), 2 * CellStore::kDefaultRowHeight);  // the frozen row too
    EXPECT_EQ(t.main->font().pointSizeF(), 2 * points);
    view.setZoom(0.5);
    EXPECT_EQ(t.main->rowHeight(1), 15);
    EXPECT_EQ(t.main->columnWidth(0), CellStore::kDefaultColWidth / 2);
    EXPECT_EQ(t.main->font().pointSizeF(), std::max(1.0, points / 2));
    view.reload();
    EXPECT_EQ(t.main->rowHeight(1), 15);
    EXPECT_EQ(s.rowHeight(2), 30);

    // Back at 1 everything is as stored.
    view.setZoom(1.0);
    EXPECT_EQ(t.main->rowHeight(1), 30);
    EXPECT_EQ(t.main->font().pointSizeF(), points);
    view.setZoom(3.0);
    view.setZoomScalesRows(false);
    EXPECT_EQ(t.main->rowHeight(1), 30);
    EXPECT_EQ(t.main->columnWidth(0), 3 * CellStore::kDefaultColWidth);
    EXPECT_EQ(t.main->font().pointSizeF(), points);
    // Unzoomed, the tables follow the view's font again.
    QFont larger = view.font();
    larger.setPointSizeF(points + 3);
    view.setFont(larger);
    EXPECT_EQ(t.main->font().pointSizeF(), points + 3);
}

TEST(GridView, EditingWritesToTheStoreOnlyWhenEditable)
{
    CellStore s;
    s.setSize(10, 5);
    s.setHeaderRows(1);
    GridView view(s);
    showView(view);
    const Tables t = tablesOf(view);
    QAbstractItemModel *m = t.main->model();
    QSignalSpy edited(&view, &GridView::cellEdited);

    EXPECT_FALSE(m->flags(m->index(3, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(m->index(3, 3), QStringLiteral("x")));
    view.setCursor(4, 4);
    QTest::keyClicks(t.main, QStringLiteral("x"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(s.text(4, 4), QString());

    view.setEditable(true);
    view.setCursor(4, 4);
    QTest::keyClick(t.main, Qt::Key_Z);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
    QTest::keyClick(editor, Qt::Key_9);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits through a queued call
    EXPECT_EQ(s.text(4, 4), QStringLiteral("z9"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.last(), (QList<QVariant>{4, 4}));

    // A header cell is edited in the frozen row, where it can be seen.
    view.setCursor(1, 2);
    t.main->setFocus();
    QTest::keyClick(t.main, Qt::Key_H);
    editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
    EXPECT_TRUE(t.top->isAncestorOf(editor));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits through a queued call
    EXPECT_EQ(s.text(1, 2), QStringLiteral("h"));
}

TEST(GridView, PrintsEveryRowWithTheHeaderOnEachPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CellStore s;
    s.setSize(65, 4);
    fillCoordinates(s);
    s.setHeaderRows(1);
    s.setRowHeight(1, 1, 60);
    s.merge(CellRange{1, 1, 1, 2});
    s.setDiagonal(CellRange{1, 3, 1, 1}, kDiagonalDouble);
    GridView view(s);

    const QString plain = dir.filePath(QStringLiteral("grid.pdf"));
    ASSERT_TRUE(view.printToPdf(plain));
    const QByteArray bytes = readAll(plain);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("%PDF"));

    // A 100 mm square page without margins is 100 / 25.4 * 96 = 377.95
    // store pixels high: the 60 px header row and 14 body rows of 22 px
    // (308 px) fit on each page, so 64 body rows take 14 + 14 + 14 + 14 + 8,
    // 5 pages. (Printed once, the header would leave 4 pages.)
    auto printSquare = [&](const QString &path) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageLayout(QPageLayout(QPageSize(QSizeF(100, 100), QPageSize::Millimeter),
                                          QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        return view.print(&printer);
    };
    const QString square = dir.filePath(QStringLiteral("square.pdf"));
    ASSERT_TRUE(printSquare(square));
    EXPECT_EQ(pdfPageCount(readAll(square)), 5);

    // 40 columns of 80 px (3200 px) are scaled to the 100 mm width, which
    // makes the page 3200 px high too: 145 rows of 22 px a page, so 300 rows
    // without a header take 145 + 145 + 10, 3 pages.
    s.setSize(300, 40);
    s.setHeaderRows(0);
    const QString wide = dir.filePath(QStringLiteral("wide.pdf"));
    ASSERT_TRUE(printSquare(wide));
    EXPECT_EQ(pdfPageCount(readAll(wide)), 3);

    // A place that cannot be written.
    EXPECT_FALSE(view.printToPdf(dir.filePath(QStringLiteral("missing/grid.pdf"))));
}

TEST(GridView, PrintPreviewShowsThePages)
{
    CellStore s;
    s.setSize(200, 3);
    fillCoordinates(s);
    GridView view(s);
    const int pages = previewPageCount([&] { view.printPreview(nullptr); });
    // 200 rows of 22 px (4400 px) need at least 4 pages of any common size.
    EXPECT_GE(pages, 4);
}

// A grid of 100000 rows: every row is there, the last cell is read, and a
// jump to the middle keeps the frozen column on the same row. (How long
// this takes is measured by bench/gridview_bench.)
TEST(GridView, LargeStoreReachesItsLastCellAndKeepsTheFrozenColumnAligned)
{
    CellStore s;
    s.setSize(100000, 20);
    for (int r = 1; r <= 100000; ++r)
        for (int c = 1; c <= 20; ++c)
            s.setText(r, c, QStringLiteral("第%1行%2列").arg(r).arg(c));
    s.setHeaderRows(1);
    s.setHeaderColumns(1);

    GridView view(s);
    view.reload();
    showView(view, 800, 600);
    const Tables t = tablesOf(view);
    t.main->scrollToBottom();
    t.main->viewport()->repaint();
    view.setCursor(50000, 10);
    t.main->viewport()->repaint();

    QAbstractItemModel *m = t.main->model();
    EXPECT_EQ(m->rowCount(), 100000);
    EXPECT_EQ(m->data(m->index(99999, 19)).toString(), QStringLiteral("第100000行20列"));
    const QRect cell = t.main->visualRect(m->index(49999, 9));
    EXPECT_EQ(t.main->rowAt(cell.center().y()), 49999);
    EXPECT_EQ(t.left->rowAt(cell.center().y()), 49999);
}

// A grid inside a window that closes: the grid's tables go one by one while
// their viewports still get events; the view must no longer listen to them.
TEST(GridView, ClosingTheWindowAroundAGridTouchesNoHalfGoneTable)
{
    CellStore s;
    s.setSize(300, 40);
    fillCoordinates(s);
    s.setHeaderRows(1);
    s.setHeaderColumns(1);
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *view = new GridView(s, window);
    view->resize(500, 300);
    window->resize(500, 300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QPointer<QWidget> gone(window);
    window->close();
    HSB_WAIT_TRUE(gone.isNull());
}
