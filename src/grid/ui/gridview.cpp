/*
 * Shows a CellStore as a spreadsheet-like widget. GridModel maps Qt's 0-based indexes to the
 * store's 1-based rows and columns and reads every value live from the store, but caches the row
 * and column counts until reload() resets it. Four GridTable views share that model and one
 * selection model: the main table scrolls and takes focus, and three overlays (top, left, corner)
 * are laid over its viewport to keep the header rows and columns in place, following its scroll
 * bars. Zoom scales column widths, and also row heights and font when zoomRows_ is set. print()
 * draws the store at store-pixel sizes scaled to the page with repeating header rows, while
 * printListPreview hands drawing to paintList.
 */
#include "grid/ui/gridview.h"

#include "grid/print/listprint.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace hsb {

namespace {

// Used both for header cells on screen and for header cells in print().
const QColor kHeaderColour(0xEC, 0xEC, 0xEC);  // light grey of header cells
const QColor kPrintGridColour(0x80, 0x80, 0x80);
// Carries the store's diagonal code from the model to GridDelegate.
constexpr int kDiagonalRole = Qt::UserRole + 1;
// The store's widths and heights are pixels of a 96 dpi screen; printing
// converts them to the printer's resolution.
constexpr double kStoreDpi = 96.0;
// Set as both name and description on the view and on the main table.
const QString kAccessibleName = QStringLiteral("表格");

// A single diagonal runs from the top-left to the bottom-right corner; a
// double one is the two-line header cell: from the top-left corner to the
// middle of the right edge and to the middle of the bottom edge.
void drawDiagonal(QPainter *p, const QRectF &r, int code)
{
    // Any other code draws nothing, so print() can pass every cell's code without checking it.
    if (code == kDiagonalSingle) {
        p->drawLine(r.topLeft(), r.bottomRight());
    } else if (code == kDiagonalDouble) {
        p->drawLine(r.topLeft(), QPointF(r.right(), r.center().y()));
        p->drawLine(r.topLeft(), QPointF(r.center().x(), r.bottom()));
    }
}

class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base paint goes first so the diagonal lies over the background and text.
        QStyledItemDelegate::paint(p, option, index);
        const int code = index.data(kDiagonalRole).toInt();
        if (code != kDiagonalSingle && code != kDiagonalDouble)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Drawn in the palette's text colour, 1 pixel wide, inside save/restore so the
        // antialiasing hint does not reach other cells.
        p->setPen(QPen(option.palette.color(QPalette::Text), 1));
        drawDiagonal(p, QRectF(option.rect), code);
        p->restore();
    }
};

}  // namespace

// The table model answers every question straight from the store; it only
// remembers the size the views were last told about.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(GridView *view) : QAbstractTableModel(view), view_(view) {}

    // Only here do the counts the views see change; a store that grows or shrinks stays at its old
    // size on screen until reload() calls this.
    void resetFromStore()
    {
        beginResetModel();
        rows_ = view_->store_->rowCount();
        cols_ = view_->store_->columnCount();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : cols_; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const CellStore &s = *view_->store_;
        // Model rows and columns are 0-based, the store's 1-based: index (0, 0) is store cell (1,
        // 1).
        const int r = index.row() + 1, c = index.column() + 1;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::AccessibleTextRole:
            return s.text(r, c);
        case Qt::TextAlignmentRole:
            return alignmentFor(s.alignment(r, c)).toInt();
        case Qt::BackgroundRole:
            // With 1-based r, headerRows 2 greys rows 1 and 2; the same test covers header
            // columns.
            if (r <= s.headerRows() || c <= s.headerColumns())
                return QBrush(kHeaderColour);
            return {};
        case kDiagonalRole:
            return s.diagonal(r, c);
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Cells become editable only while the view is; setData checks the same flag again.
        if (index.isValid() && view_->editable_)
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || !view_->editable_)
            return false;
        const int r = index.row() + 1, c = index.column() + 1;
        // Written straight to the store; dataChanged then makes all four tables repaint the cell,
        // and cellEdited reports it 1-based.
        view_->store_->setText(r, c, value.toString());
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::AccessibleTextRole});
        emit view_->cellEdited(r, c);
        return true;
    }

    // The headers are hidden, but this still numbers sections 1-based.
    QVariant headerData(int section, Qt::Orientation, int role) const override
    {
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }

private:
    GridView *view_;
    int rows_ = 0, cols_ = 0;
};

// One of the four tables of the grid: the main one, which scrolls both
// ways and holds the keyboard focus, and the overlays laid over its top
// and left edges that keep the header rows and columns in place. All four
// share the model and the selection.
class GridTable : public QTableView {
public:
    enum Part { Main, Top, Left, Corner };

    GridTable(GridView *view, Part part, QWidget *parent) : QTableView(parent), view_(view), part_(part)
    {
        for (QHeaderView *h : {horizontalHeader(), verticalHeader()}) {
            h->hide();
            // A minimum of 0 lets columns or rows of size 0 in the store be shown as size 0.
            h->setMinimumSectionSize(0);
        }
        horizontalHeader()->setDefaultSectionSize(CellStore::kDefaultColWidth);
        verticalHeader()->setDefaultSectionSize(CellStore::kDefaultRowHeight);
        setHorizontalScrollMode(ScrollPerPixel);
        setVerticalScrollMode(ScrollPerPixel);
        setSelectionMode(ExtendedSelection);
        setSelectionBehavior(SelectItems);
        // Editing starts off; setEditable turns it on for all four tables.
        setEditTriggers(NoEditTriggers);
        setCornerButtonEnabled(false);
        setWordWrap(false);
        // Overlays take no focus, show no frame or scroll bars, and stay hidden until
        // updateFrozenGeometry gives them a size.
        if (part != Main) {
            setFocusPolicy(Qt::NoFocus);
            setFrameShape(QFrame::NoFrame);
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            setAutoScroll(false);
            hide();
        }
    }

    using QTableView::edit;

    // The main table scrolls so the cell comes out from under the frozen
    // overlays; a header row or column needs no scrolling along its axis.
    // The overlays never scroll by themselves: they follow the main table.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        if (part_ != Main || !index.isValid())
            return;
        const CellStore &s = *view_->store_;
        const QRect r = visualRect(index);
        // A 0-based row below headerRows is a body row, and it must end up below the top overlay.
        // Example: frozenHeight 40, cell spanning 20..45 in the viewport, EnsureVisible: delta is
        // 20 - 40 = -20, so the bar moves up 20 and the cell's top lands at 40.
        if (index.row() >= s.headerRows()) {
            QScrollBar *bar = verticalScrollBar();
            bar->setValue(bar->value() + delta(r.top(), r.bottom() + 1, view_->frozenHeight(),
                                               viewport()->height(), hint));
        }
        if (index.column() >= s.headerColumns()) {
            QScrollBar *bar = horizontalScrollBar();
            bar->setValue(bar->value() + delta(r.left(), r.right() + 1, view_->frozenWidth(),
                                               viewport()->width(), hint));
        }
    }

    // A public way in to the base edit(), so the main table can start an edit in an overlay.
    bool editHere(const QModelIndex &index, EditTrigger trigger, QEvent *event)
    {
        return QTableView::edit(index, trigger, event);
    }
    // Lets an overlay forward its wheel to the main table's own handling.
    void wheelHere(QWheelEvent *event) { QTableView::wheelEvent(event); }

protected:
    // Keys that take the cursor into the header rows or columns (Ctrl+Home,
    // Page Up at the top) also take the table back to its start along
    // that axis, as the header is where the table begins.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex from = currentIndex();
        const QModelIndex next = QTableView::moveCursor(action, modifiers);
        if (part_ == Main && next.isValid()) {
            // Scrolls back only when the cursor enters a header row from another row. For example,
            // Ctrl+Home from the body goes to row 0 and resets the vertical bar.
            if (next.row() < view_->store_->headerRows() && next.row() != from.row())
                verticalScrollBar()->setValue(0);
            if (next.column() < view_->store_->headerColumns() && next.column() != from.column())
                horizontalScrollBar()->setValue(0);
        }
        return next;
    }

    // A cell under an overlay is edited in the overlay, where it can be seen.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        if (part_ == Main && index.isValid()) {
            // A header cell is edited in the overlay covering it; if that overlay is hidden
            // (headers of size 0), the edit stays in the main table.
            GridTable *overlay = view_->overlayFor(index.row(), index.column());
            if (overlay && !overlay->isHidden())
                return overlay->editHere(index, trigger, event);
        }
        return QTableView::edit(index, trigger, event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        const bool left = event->button() == Qt::LeftButton;
        QTableView::mousePressEvent(event);
        // Overlays never take focus, so a click on one gives focus to the main table and keys keep
        // reaching it.
        if (part_ != Main)
            view_->main_->setFocus(Qt::MouseFocusReason);
        // Only a left press on a cell is reported, 1-based, through cellPressed.
        if (left && index.isValid())
            view_->pressedOn(index.row(), index.column());
    }

    void wheelEvent(QWheelEvent *event) override
    {
        if (part_ == Main)
            QTableView::wheelEvent(event);
        else
            view_->main_->wheelHere(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Copy and paste are handled here only outside editing, so an open editor keeps its own
        // copy and paste. Paste on a read-only grid falls through to the base handler.
        if (part_ == Main && state() != EditingState) {
            if (event->matches(QKeySequence::Copy)) {
                view_->copySelection();
                event->accept();
                return;
            }
            if (event->matches(QKeySequence::Paste) && view_->editable_) {
                view_->pasteAtCursor();
                event->accept();
                return;
            }
        }
        QTableView::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Focus that reaches an overlay is passed on to the main table with the same reason.
        if (part_ != Main) {
            view_->main_->setFocus(event->reason());
            return;
        }
        QTableView::focusInEvent(event);
    }

private:
    // How far to scroll so the span [lo, hi) lies within [start, end).
    static int delta(int lo, int hi, int start, int end, ScrollHint hint)
    {
        switch (hint) {
        case PositionAtTop: return lo - start;
        case PositionAtBottom: return hi - end;
        case PositionAtCenter: return (lo + hi) / 2 - (start + end) / 2;
        case EnsureVisible: break;
        }
        if (lo < start)
            return lo - start;
        // A span taller than the room scrolls to show its top. Example: lo 50, hi 400, start 40,
        // end 300: min(100, 10) is 10, which puts lo at start.
        if (hi > end)
            return std::min(hi - end, lo - start);
        return 0;
    }

    GridView *view_;
    Part part_;
};

// This view owns the store through own_; with the other constructor the store is not owned and
// must outlive the view.
GridView::GridView(QWidget *parent) : QWidget(parent), own_(std::make_unique<CellStore>()), store_(own_.get())
{
    init();
}

GridView::GridView(CellStore &store, QWidget *parent) : QWidget(parent), store_(&store)
{
    init();
}

GridView::~GridView()
{
    // The tables and the model go before a store of the view's own does.
    // The main table's viewport stops reporting to this view first: while
    // the table is being destroyed its viewport still gets events, and the
    // filter would call into the half-destroyed table.
    main_->viewport()->removeEventFilter(this);
    // The overlays are children of main_, so deleting it deletes them too.
    delete main_;
    delete model_;
}

void GridView::init()
{
    model_ = new GridModel(this);
    main_ = new GridTable(this, GridTable::Main, this);
    main_->setObjectName(QStringLiteral("gridMain"));
    // Overlays are children of main_, placed over its viewport by updateFrozenGeometry.
    top_ = new GridTable(this, GridTable::Top, main_);
    top_->setObjectName(QStringLiteral("gridFrozenTop"));
    left_ = new GridTable(this, GridTable::Left, main_);
    left_->setObjectName(QStringLiteral("gridFrozenLeft"));
    corner_ = new GridTable(this, GridTable::Corner, main_);
    corner_->setObjectName(QStringLiteral("gridFrozenCorner"));

    // Each table has a delegate of its own: a delegate announces the end of
    // an edit to every table it serves.
    main_->setModel(model_);
    main_->setItemDelegate(new GridDelegate(main_));
    QItemSelectionModel *selection = main_->selectionModel();
    for (GridTable *t : {top_, left_, corner_}) {
        t->setModel(model_);
        t->setItemDelegate(new GridDelegate(t));
        QItemSelectionModel *own = t->selectionModel();
        // Every table then moves one selection and one cursor. setSelectionModel does not delete
        // the replaced model, so it is deleted here.
        t->setSelectionModel(selection);
        delete own;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(main_);
    // Focus given to the view goes to the main table.
    setFocusProxy(main_);

    setAccessibleName(kAccessibleName);
    setAccessibleDescription(kAccessibleName);
    main_->setAccessibleName(kAccessibleName);
    main_->setAccessibleDescription(kAccessibleName);

    // The header columns scroll up and down with the main table, the
    // header rows left and right. The overlays never scroll by themselves
    // (their wheel goes to the main table), so following is one way.
    auto follow = [this](QScrollBar *from, QScrollBar *to) {
        connect(from, &QScrollBar::valueChanged, to, &QScrollBar::setValue);
        // When the follower's range changes (after a resize or reload), it takes the leader's
        // value again, because an earlier setValue may have been clamped to the old range.
        connect(to, &QScrollBar::rangeChanged, this, [from, to] { to->setValue(from->value()); });
    };
    follow(main_->verticalScrollBar(), left_->verticalScrollBar());
    follow(main_->horizontalScrollBar(), top_->horizontalScrollBar());

    // currentMoved filters out moves that leave the cursor cell unchanged.
    connect(selection, &QItemSelectionModel::currentChanged, this, [this] { currentMoved(); });
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { emit selectionChanged(); });

    // Viewport resizes reach eventFilter, which re-places the overlays.
    main_->viewport()->installEventFilter(this);
    reload();
}

void GridView::reload()
{
    // Kept 1-based before the model reset discards the cursor and selection.
    const int oldRow = cursorRow(), oldCol = cursorColumn();
    const CellRange oldSel = selectionBounds();
    // Sizes are set one by one; with updates off no table repaints or
    // measures itself in between.
    const bool updates = updatesEnabled();
    if (updates)
        setUpdatesEnabled(false);
    // Spans are cleared first because applySpans only adds; a merge taken out of the store would
    // otherwise stay on screen.
    for (GridTable *t : {main_, top_, left_, corner_})
        t->clearSpans();
    model_->resetFromStore();
    applySizes();
    applySpans();

    // Back to the old cursor and selection, moved inside the store.
    const int rows = model_->rowCount(), cols = model_->columnCount();
    if (rows > 0 && cols > 0) {
        // Example: an old cursor on row 50 of a store now 20 rows long moves to row 20; no old
        // cursor (0) becomes row 1.
        const int r = std::clamp(oldRow > 0 ? oldRow : 1, 1, rows);
        const int c = std::clamp(oldCol > 0 ? oldCol : 1, 1, cols);
        QItemSelectionModel *sm = main_->selectionModel();
        sm->setCurrentIndex(model_->index(r - 1, c - 1), QItemSelectionModel::NoUpdate);
        // The old selection is cut to the new size, e.g. rows 18..25 become 18..20 in a 20-row
        // store; if nothing is left, only the cursor cell is selected.
        const int r1 = std::max(oldSel.row, 1), c1 = std::max(oldSel.col, 1);
        const int r2 = std::min(oldSel.row + oldSel.rows - 1, rows);
        const int c2 = std::min(oldSel.col + oldSel.cols - 1, cols);
        if (oldSel.rows > 0 && r1 <= r2 && c1 <= c2)
            sm->select(QItemSelection(model_->index(r1 - 1, c1 - 1), model_->index(r2 - 1, c2 - 1)),
                       QItemSelectionModel::ClearAndSelect);
        else
            sm->select(model_->index(r - 1, c - 1), QItemSelectionModel::ClearAndSelect);
    } else {
        // With an empty table the last reported cursor is cleared, so the next move is reported.
        lastRow_ = lastCol_ = 0;
    }
    if (updates)
        setUpdatesEnabled(true);
    // Run after sizes and spans so the overlays match the new header sizes.
    updateFrozenGeometry();
}

void GridView::applySizes()
{
    const CellStore &s = *store_;
    const int rows = model_->rowCount(), cols = model_->columnCount();
    const int headerRows = std::min(s.headerRows(), rows);
    for (int c = 1; c <= cols; ++c) {
        // Column widths always follow the zoom; row heights follow it only when zoomRows_ is set.
        const int shown = shownSize(s.columnWidth(c));
        for (GridTable *t : {main_, top_, left_, corner_})
            if (t->columnWidth(c - 1) != shown)
                t->setColumnWidth(c - 1, shown);
    }
    // Only rows whose height differs from what a table shows are touched,
    // so a large store of default rows costs one look-up per row.
    for (int r = 1; r <= rows; ++r) {
        const int h = zoomRows_ ? shownSize(s.rowHeight(r)) : s.rowHeight(r);
        for (GridTable *t : {main_, left_})
            if (t->rowHeight(r - 1) != h)
                t->setRowHeight(r - 1, h);
        // Top and corner show only the header rows, so only those rows are sized there.
        if (r <= headerRows)
            for (GridTable *t : {top_, corner_})
                if (t->rowHeight(r - 1) != h)
                    t->setRowHeight(r - 1, h);
    }
}

int GridView::shownSize(int size) const
{
    // Sizes of 0 or less pass unchanged, so hidden rows and columns stay hidden. Otherwise the
    // result is floored with a minimum of 1: 100 px at 0.75 gives 75, and 1 px at 0.3 gives 1.
    if (zoom_ == 1.0 || size <= 0)
        return size;
    return std::max(1, static_cast<int>(std::floor(size * zoom_)));
}

// The tables' text follows the zoom when the rows do; the view's own font
// stays the unzoomed one (printing uses it).
void GridView::applyZoomedFont()
{
    const double factor = zoomRows_ ? zoom_ : 1.0;
    if (factor == 1.0) {
        // A font that sets nothing: the tables inherit the view's again.
        for (GridTable *t : {main_, top_, left_, corner_})
            t->setFont(QFont());
        return;
    }
    QFont f = font();
    // A point-sized font is scaled in points, a pixel-sized one in pixels; a font with neither is
    // set unscaled.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(1.0, f.pointSizeF() * factor));
    else if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, qRound(f.pixelSize() * factor)));
    for (GridTable *t : {main_, top_, left_, corner_})
        t->setFont(f);
}

void GridView::applySpans()
{
    for (const CellRange &m : store_->merges()) {
        // Merges reaching past the model are skipped: a 3-row merge from row 19 of a 20-row table
        // ends on row 21 and is not set.
        if (m.row + m.rows - 1 > model_->rowCount() || m.col + m.cols - 1 > model_->columnCount())
            continue;
        for (GridTable *t : {main_, top_, left_, corner_})
            t->setSpan(m.row - 1, m.col - 1, m.rows, m.cols);
    }
}

int GridView::frozenHeight() const
{
    const int n = std::min(store_->headerRows(), model_->rowCount());
    int h = 0;
    // Sums the main table's shown heights, zoom included, so the overlays match what is drawn.
    for (int i = 0; i < n; ++i)
        h += main_->rowHeight(i);
    return h;
}

int GridView::frozenWidth() const
{
    const int n = std::min(store_->headerColumns(), model_->columnCount());
    int w = 0;
    for (int i = 0; i < n; ++i)
        w += main_->columnWidth(i);
    return w;
}

void GridView::updateFrozenGeometry()
{
    const QRect vp = main_->viewport()->geometry();
    const int fh = std::min(frozenHeight(), vp.height());
    const int fw = std::min(frozenWidth(), vp.width());
    // The overlays are children of main_, so they are placed at the viewport's offset inside it
    // and cut to the viewport's size.
    top_->setGeometry(vp.x(), vp.y(), vp.width(), fh);
    left_->setGeometry(vp.x(), vp.y(), fw, vp.height());
    corner_->setGeometry(vp.x(), vp.y(), fw, fh);
    top_->setVisible(fh > 0);
    left_->setVisible(fw > 0);
    corner_->setVisible(fh > 0 && fw > 0);
    // The corner overlaps both top and left, so it is raised above them.
    corner_->raise();
    // Along their frozen axis the overlays stay at 0; along the other they take the main table's
    // current position.
    top_->verticalScrollBar()->setValue(0);
    left_->horizontalScrollBar()->setValue(0);
    corner_->verticalScrollBar()->setValue(0);
    corner_->horizontalScrollBar()->setValue(0);
    top_->horizontalScrollBar()->setValue(main_->horizontalScrollBar()->value());
    left_->verticalScrollBar()->setValue(main_->verticalScrollBar()->value());
}

bool GridView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == main_->viewport() && event->type() == QEvent::Resize)
        updateFrozenGeometry();
    // The event still reaches the viewport.
    return QWidget::eventFilter(watched, event);
}

GridTable *GridView::overlayFor(int row0, int col0) const
{
    // Takes 0-based indexes; a cell in both header rows and header columns belongs to the corner.
    const bool inRows = row0 < store_->headerRows();
    const bool inCols = col0 < store_->headerColumns();
    if (inRows && inCols)
        return corner_;
    if (inRows)
        return top_;
    if (inCols)
        return left_;
    return nullptr;
}

int GridView::cursorRow() const
{
    const QModelIndex i = main_->selectionModel()->currentIndex();
    // 0 when there is no current cell, otherwise 1-based.
    return i.isValid() ? i.row() + 1 : 0;
}

int GridView::cursorColumn() const
{
    const QModelIndex i = main_->selectionModel()->currentIndex();
    return i.isValid() ? i.column() + 1 : 0;
}

void GridView::setCursor(int row, int col)
{
    // Coordinates outside the model are ignored; a valid cell becomes the only selected cell.
    if (row < 1 || col < 1 || row > model_->rowCount() || col > model_->columnCount())
        return;
    const QModelIndex index = model_->index(row - 1, col - 1);
    main_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    main_->scrollTo(index);
}

void GridView::selectRange(const CellRange &range)
{
    if (range.rows <= 0 || range.cols <= 0)
        return;
    const int r1 = std::max(range.row, 1), c1 = std::max(range.col, 1);
    const int r2 = std::min(range.row + range.rows - 1, model_->rowCount());
    const int c2 = std::min(range.col + range.cols - 1, model_->columnCount());
    if (r1 > r2 || c1 > c2)
        return;
    const QModelIndex first = model_->index(r1 - 1, c1 - 1);
    QItemSelectionModel *sm = main_->selectionModel();
    // The current index is set without touching the selection, and the whole range is then
    // selected in one step.
    sm->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    sm->select(QItemSelection(first, model_->index(r2 - 1, c2 - 1)), QItemSelectionModel::ClearAndSelect);
    main_->scrollTo(first);
}

CellRange GridView::selectionBounds() const
{
    const QItemSelection sel = main_->selectionModel()->selection();
    // Gives the bounding box of all selected ranges, including any gaps between them. Example:
    // 1-based rows 2..3 of column 1 together with row 5, columns 4..6, gives row 2, col 1, 4 rows,
    // 6 columns. With no selection it gives rows 0 and cols 0 at (1, 1).
    int top = -1, left = -1, bottom = -1, right = -1;
    for (const QItemSelectionRange &r : sel) {
        if (!r.isValid())
            continue;
        if (top < 0) {
            top = r.top(), left = r.left(), bottom = r.bottom(), right = r.right();
            continue;
        }
        top = std::min(top, r.top());
        left = std::min(left, r.left());
        bottom = std::max(bottom, r.bottom());
        right = std::max(right, r.right());
    }
    if (top < 0)
        return CellRange{1, 1, 0, 0};
    return CellRange{top + 1, left + 1, bottom - top + 1, right - left + 1};
}

std::vector<CellRange> GridView::selectedRanges() const
{
    std::vector<CellRange> out;
    for (const QItemSelectionRange &r : main_->selectionModel()->selection())
        if (r.isValid())
            out.push_back(CellRange{r.top() + 1, r.left() + 1, r.bottom() - r.top() + 1, r.right() - r.left() + 1});
    return out;
}

int GridView::selectedRowCount() const
{
    return selectionBounds().rows;
}

int GridView::selectedColumnCount() const
{
    return selectionBounds().cols;
}

CellRange GridView::selectedRange() const
{
    const CellRange range = selectionBounds();
    // With nothing selected, falls back to the cursor cell, or to an empty range when there is no
    // cursor.
    if (range.rows > 0)
        return range;
    if (cursorRow() == 0)
        return CellRange{1, 1, 0, 0};
    return CellRange{cursorRow(), cursorColumn(), 1, 1};
}

QString GridView::copyRange(const CellRange &range) const
{
    if (range.rows <= 0 || range.cols <= 0)
        return {};
    const CellStore &s = *store_;
    // Cut to the store; columns are joined by tabs and rows by newlines, with no line break after
    // the last row.
    const int r1 = std::max(range.row, 1), c1 = std::max(range.col, 1);
    const int r2 = std::min(range.row + range.rows - 1, s.rowCount());
    const int c2 = std::min(range.col + range.cols - 1, s.columnCount());
    if (r1 > r2 || c1 > c2)
        return {};
    QString out;
    for (int r = r1; r <= r2; ++r) {
        if (r > r1)
            out += QLatin1Char('\n');
        for (int c = c1; c <= c2; ++c) {
            if (c > c1)
                out += QLatin1Char('\t');
            out += s.text(r, c);
        }
    }
    return out;
}

void GridView::copySelection()
{
    // A selection of separate parts copies its whole bounding box.
    CellRange range = selectionBounds();
    if (range.rows == 0) {
        if (cursorRow() == 0)
            return;
        range = CellRange{cursorRow(), cursorColumn(), 1, 1};
    }
    QGuiApplication::clipboard()->setText(copyRange(range));
}

void GridView::pasteAtCursor()
{
    const int row = cursorRow(), col = cursorColumn();
    QString text = QGuiApplication::clipboard()->text();
    if (row == 0 || text.isEmpty())
        return;
    // CRLF and lone CR both become LF, and a single trailing line break is dropped so it does not
    // paste an extra empty row.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    CellStore &s = *store_;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int widest = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList parts = lines[i].split(QLatin1Char('\t'));
        widest = std::max(widest, static_cast<int>(parts.size()));
        const int r = row + i;
        // Lines below the last row are dropped, and parts beyond the last column are skipped.
        if (r > s.rowCount())
            break;
        for (int j = 0; j < parts.size() && col + j <= s.columnCount(); ++j)
            s.setText(r, col + j, parts[j]);
    }
    // setText goes to the store directly and not through the model, so the views are reset to show
    // the new text.
    reload();
    const CellRange pasted{row, col, static_cast<int>(lines.size()), widest};
    // selectRange cuts the range to the table; cellsPasted gets the range as computed from the
    // clipboard text.
    selectRange(pasted);
    emit cellsPasted(pasted);
}

void GridView::zoomToWidth()
{
    qint64 total = 0;
    // Summed from the store's unzoomed widths. Example: 1200 px of columns in a 900 px viewport
    // gives a zoom just under 0.75, and the floor in shownSize keeps the shown total at or under
    // 900.
    for (int c = 1; c <= store_->columnCount(); ++c)
        total += store_->columnWidth(c);
    const int avail = main_->viewport()->width();
    if (total <= 0 || avail <= 0)
        return;
    // A hair under the exact factor, so rounding never overshoots.
    setZoom((avail - 1e-6) / static_cast<double>(total));
}

void GridView::setZoom(double factor)
{
    // Rejects zero, negative values and NaN.
    if (!(factor > 0))
        return;
    zoom_ = factor;
    const bool updates = updatesEnabled();
    if (updates)
        setUpdatesEnabled(false);
    // setZoom touches the font only while rows zoom, so turning zoomRows_ off relies on
    // setZoomScalesRows restoring the font.
    if (zoomRows_)
        applyZoomedFont();
    applySizes();
    if (updates)
        setUpdatesEnabled(true);
    updateFrozenGeometry();
}

void GridView::setZoomScalesRows(bool on)
{
    if (zoomRows_ == on)
        return;
    zoomRows_ = on;
    applyZoomedFont();
    setZoom(zoom_);
}

void GridView::setEditable(bool editable)
{
    editable_ = editable;
    const QAbstractItemView::EditTriggers triggers =
        editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed
                 : QAbstractItemView::NoEditTriggers;
    // The overlays need the same triggers, because edits of header cells open there.
    for (GridTable *t : {main_, top_, left_, corner_})
        t->setEditTriggers(triggers);
}

void GridView::pressedOn(int row0, int col0)
{
    emit cellPressed(row0 + 1, col0 + 1);
}

void GridView::currentMoved()
{
    // Repeated reports of the same cell are dropped; losing the cursor (row 0) is recorded but not
    // emitted.
    const int r = cursorRow(), c = cursorColumn();
    if (r == lastRow_ && c == lastCol_)
        return;
    lastRow_ = r;
    lastCol_ = c;
    if (r > 0)
        emit cursorMoved(r, c);
}

bool GridView::print(QPrinter *printer)
{
    if (!printer)
        return false;
    QPainter p;
    if (!p.begin(printer))
        return false;
    const CellStore &s = *store_;
    const int rows = s.rowCount(), cols = s.columnCount();
    // Edges of the columns and rows in store pixels: xs[c] is the right
    // edge of column c, ys[r] the bottom of row r.
    std::vector<double> xs(cols + 1, 0.0), ys(rows + 1, 0.0);
    for (int c = 1; c <= cols; ++c)
        xs[c] = xs[c - 1] + s.columnWidth(c);
    for (int r = 1; r <= rows; ++r)
        ys[r] = ys[r - 1] + s.rowHeight(r);
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    if (page.width() <= 0 || page.height() <= 0) {
        p.end();
        return false;
    }
    // An empty store just ends the painter, and the result of end() is returned.
    if (rows == 0 || cols == 0 || xs[cols] <= 0 || ys[rows] <= 0)
        return p.end();

    // Example: a 1200 dpi printer gives 12.5; a table 900 store px wide would then be 11250 device
    // px, so on a 9000 px page the scale drops to 10 to fit the width.
    double scale = printer->resolution() / kStoreDpi;
    if (xs[cols] * scale > page.width())
        scale = page.width() / xs[cols];
    p.scale(scale, scale);
    // The page height in store pixels, for comparing against ys.
    const double pageHeight = page.height() / scale;

    QFont font = this->font();
    // The point size is turned into pixels at 96 dpi so text scales with the painter like the
    // cells; 9 pt becomes 12 px.
    if (font.pointSizeF() > 0)
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * kStoreDpi / 72.0)));
    p.setFont(font);
    const QPen gridPen(kPrintGridColour, 0.5);
    const QPen textPen(Qt::black, 0.75);

    auto drawCell = [&](int r, int c, const QRectF &rect) {
        if (r <= s.headerRows() || c <= s.headerColumns())
            p.fillRect(rect, kHeaderColour);
        // Drawn in order background, text, diagonal, then border, so the grid line stays on top.
        p.setPen(textPen);
        const QString text = s.text(r, c);
        if (!text.isEmpty())
            p.drawText(rect.adjusted(3, 1, -3, -1), alignmentFor(s.alignment(r, c)).toInt(), text);
        drawDiagonal(&p, rect, s.diagonal(r, c));
        p.setPen(gridPen);
        p.drawRect(rect);
    };
    // Rows first..last with the top of `first` at y0; a merged cell is drawn
    // whole from its first cell on the band, cut to the band.
    auto drawBand = [&](int first, int last, double y0) {
        // Example: a band starting at row 31 with ys[30] = 600 and y0 = 40 gives a shift of -560,
        // so row 31 is drawn at 40.
        const double shift = y0 - ys[first - 1];
        // Parts of merged cells reaching outside the band are clipped off.
        p.setClipRect(QRectF(-1, y0 - 1, xs[cols] + 2, ys[last] - ys[first - 1] + 2));
        for (int r = first; r <= last; ++r) {
            for (int c = 1; c <= cols; ++c) {
                const CellRange *m = s.mergeAt(r, c);
                if (m && (c != m->col || r != std::max(m->row, first)))
                    continue;
                const CellRange cell = m ? *m : CellRange{r, c, 1, 1};
                const QRectF rect(xs[cell.col - 1], ys[cell.row - 1] + shift,
                                  xs[cell.col + cell.cols - 1] - xs[cell.col - 1],
                                  ys[cell.row + cell.rows - 1] - ys[cell.row - 1]);
                if (rect.width() > 0 && rect.height() > 0)
                    drawCell(cell.row, cell.col, rect);
            }
        }
        p.setClipping(false);
    };

    // The header rows head every page unless they leave no room for a row.
    const int headerRows = s.headerRows();
    const double headerHeight = ys[headerRows];
    // Header rows repeat only when there is also a body row and they leave room for one. Otherwise
    // they print as ordinary rows from row 1.
    const bool repeat = headerRows > 0 && headerRows < rows && headerHeight < pageHeight;
    int first = repeat ? headerRows + 1 : 1;
    bool firstPage = true;
    while (first <= rows) {
        if (!firstPage && !printer->newPage()) {
            p.end();
            return false;
        }
        firstPage = false;
        double top = 0;
        if (repeat) {
            drawBand(1, headerRows, 0);
            top = headerHeight;
        }
        const double room = pageHeight - top;
        int last = first;  // a row taller than the page gets a page of its own
        // Rows are added while the band, counted from the top of first, still fits the room below
        // the header.
        while (last < rows && ys[last + 1] - ys[first - 1] <= room)
            ++last;
        drawBand(first, last, top);
        first = last + 1;
    }
    return p.end();
}

bool GridView::printToPdf(const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // Success also needs the file to exist and not be empty.
    if (!print(&printer))
        return false;
    const QFileInfo info(path);
    return info.exists() && info.size() > 0;
}

void GridView::printPreview(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, parent);
    // The preview asks for a fresh paint each time it renders, for instance after a page setup
    // change.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { print(p); });
    dialog.exec();
}

void GridView::printListPreview(QWidget *parent, const QString &titleLine, const QString &docName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(docName);
    // paintList reads the printer's current layout, so an orientation changed in the dialog is
    // used when it draws.
    printer.setPageLayout(listPageLayout(*store_));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(docName);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this, titleLine](QPrinter *p) { paintList(*p, *store_, titleLine); });
    dialog.exec();
}

void GridView::printWithDialog(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    // Prints only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        print(&printer);
}

}  // namespace hsb
