/*
 * Shows an InstalmentCells table in a read-only QTableView through a private table model, and
 * prints it. The model keeps no data of its own: each call reads straight from the grid's cells_,
 * so after the cells change the caller must call reload() to make the view read everything again.
 * The cursor and selection helpers turn view indices into 0-based row and column numbers or
 * InstalmentRange blocks, with -1 meaning none. print paints the rows one after another and starts
 * a new page when the next row would not fit.
 */
#include "grid/ui/instalmentgrid.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace hsb {

namespace {

// Unpacks a colour held as an int: red in the lowest byte, green in the next, blue in the third.
// For example 0x0000FF gives (255, 0, 0); the top byte is ignored.
QColor colourOf(int v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// Any code other than kAlignCentre or kAlignRight falls back to left. Vertical centring is added
// in every case.
Qt::Alignment alignOf(int code)
{
    const Qt::Alignment h = code == kAlignCentre ? Qt::AlignHCenter
                            : code == kAlignRight ? Qt::AlignRight
                                                  : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}

}  // namespace

class InstalmentModel : public QAbstractTableModel {
public:
    // Holds a reference to the cells, not a copy, so they must stay valid for as long as the model
    // is used.
    InstalmentModel(InstalmentCells &cells, QObject *parent) : QAbstractTableModel(parent), cells_(cells) {}
    // Only the root has rows and columns, which keeps the model a flat table.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : cells_.rowCount(); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : cells_.columnCount(); }
    QVariant data(const QModelIndex &i, int role) const override
    {
        // cell() can return null, and then every role comes back empty.
        const InstalmentCells::Cell *c = cells_.cell(i.row(), i.column());
        if (!c)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return cells_.shownText(i.row(), i.column());
        case Qt::BackgroundRole:
            // kNoColour keeps the view's default background; any other value is unpacked by
            // colourOf.
            return c->colour == kNoColour ? QVariant() : QVariant(colourOf(c->colour));
        case Qt::ForegroundRole:
            // Text stays readable on the dark totals colour.
            return c->colour == kTotalsRowColour ? QVariant(QColor(Qt::white)) : QVariant();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(alignOf(c->align));
        case Qt::FontRole:
            // Only header-style cells get a bold font. Other cells return an empty value, so the
            // view's own font applies.
            if (c->style == kHeaderRowStyle) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        default:
            return {};
        }
    }
    // An empty begin/end pair: the data already sits in cells_, so this only makes attached views
    // drop what they cached and read the row and column counts and all data again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    InstalmentCells &cells_;
};

InstalmentGrid::InstalmentGrid(QWidget *parent) : QTableView(parent)
{
    // The model has to be set before the connect below, because selectionModel() belongs to the
    // model set on the view.
    model_ = new InstalmentModel(cells_, this);
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(110);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // blockSelected carries no arguments; receivers call selectionBlock() to learn the new block.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit blockSelected(); });
}

void InstalmentGrid::reload()
{
    model_->reset();
}

void InstalmentGrid::resetGrid()
{
    // The cells are emptied first, so the model reset that follows shows zero rows and columns.
    cells_.reset();
    reload();
}

int InstalmentGrid::cursorRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int InstalmentGrid::cursorColumn() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void InstalmentGrid::setCursor(int row, int col)
{
    // index() gives an invalid index for out-of-range numbers such as -1, so such calls leave the
    // current cell as it was.
    const QModelIndex i = model_->index(row, col);
    if (i.isValid())
        setCurrentIndex(i);
}

InstalmentRange InstalmentGrid::selectionBlock() const
{
    // Takes the smallest and largest row and column over all selected cells. Two separate blocks,
    // rows 1-2 and rows 5-6, give rows 1 to 6, including the unselected rows between them.
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    if (sel.isEmpty())
        return {-1, -1, -1, -1};
    InstalmentRange r{sel[0].row(), sel[0].column(), sel[0].row(), sel[0].column()};
    for (const QModelIndex &i : sel) {
        r.firstRow = std::min(r.firstRow, i.row());
        r.firstCol = std::min(r.firstCol, i.column());
        r.lastRow = std::max(r.lastRow, i.row());
        r.lastCol = std::max(r.lastCol, i.column());
    }
    return r;
}

void InstalmentGrid::selectBlock(const InstalmentRange &r)
{
    // Both corners must be inside the model; if either is not, neither the current cell nor the
    // selection changes.
    const QModelIndex a = model_->index(r.firstRow, r.firstCol), b = model_->index(r.lastRow, r.lastCol);
    if (!a.isValid() || !b.isValid())
        return;
    // The current index is set before selecting, and ClearAndSelect then replaces whatever
    // selection that left with exactly the block.
    setCurrentIndex(a);
    selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::ClearAndSelect);
}

bool InstalmentGrid::readFile(const QString &path)
{
    // When loading fails the view is not reset and false is returned.
    if (!cells_.load(path))
        return false;
    reload();
    return true;
}

void InstalmentGrid::mousePressEvent(QMouseEvent *event)
{
    // A right click moves the current cell to the clicked cell but is not passed on to QTableView,
    // so the selection is not extended. The signal is emitted even when the click misses every
    // cell.
    if (event->button() == Qt::RightButton) {
        const QModelIndex i = indexAt(event->position().toPoint());
        if (i.isValid())
            setCurrentIndex(i);
        emit rightButtonPressed(event->globalPosition().toPoint());
        return;
    }
    QTableView::mousePressEvent(event);
}

bool InstalmentGrid::print(QPrinter *printer) const
{
    QPainter p;
    if (!p.begin(printer))
        return false;
    // The paintable area in device pixels at the printer's resolution; its size decides column
    // widths and page breaks.
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const int cols = cells_.columnCount();
    // With no columns the width division below would divide by zero, so an empty table ends the
    // painter at once and counts as printed.
    if (cols == 0) {
        p.end();
        return true;
    }
    QFont font(QStringLiteral("SimSun"));
    font.setPointSizeF(10);
    p.setFont(font);
    // Each row is one and a half text lines high; a font height of 20 px gives rows of 30 px.
    const int rowH = p.fontMetrics().height() * 3 / 2;
    // The page width is split evenly, whatever the cells hold; for example 2000 px over 8 columns
    // gives 250 px per column.
    const double colW = double(page.width()) / cols;
    int y = 0;
    for (int r = 0; r < cells_.rowCount(); ++r) {
        // Checked before each row is drawn, so a row never runs across a page break; y then starts
        // again at the top of the new page.
        if (y + rowH > page.height()) {
            printer->newPage();
            y = 0;
        }
        for (int c = 0; c < cols; ++c) {
            const InstalmentCells::Cell *cell = cells_.cell(r, c);
            const QRectF box(c * colW, y, colW, rowH);
            if (cell->colour != kNoColour)
                p.fillRect(box, colourOf(cell->colour));
            p.setPen(cell->colour == kTotalsRowColour ? Qt::white : Qt::black);
            QFont f = font;
            f.setBold(cell->style == kHeaderRowStyle);
            p.setFont(f);
            // The 4 px inset on each side keeps the text off the grid lines.
            p.drawText(box.adjusted(4, 0, -4, 0), int(alignOf(cell->align)), cells_.shownText(r, c));
            // The gray border is drawn last, over the fill and the text.
            p.setPen(Qt::gray);
            p.drawRect(box);
        }
        y += rowH;
    }
    // The result of end() becomes the result of the whole print.
    return p.end();
}

void InstalmentGrid::printPreview(QWidget *parent)
{
    QPrintPreviewDialog dlg(parent);
    // The result of print is ignored here; the preview shows whatever was painted.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *pr) { print(pr); });
    dlg.exec();
}

}  // namespace hsb
