// The grid window over a cell store: a table view that reads its cells
// straight from the store, keeps the store's header rows and columns frozen
// while the rest scrolls, copies and pastes through the clipboard, zooms the
// columns to the window width and prints the whole table page by page.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "grid/cellstore.h"

class QPrinter;

namespace hsb {

class GridModel;
class GridTable;

class GridView : public QWidget {
    Q_OBJECT

public:
    // A view holding its own store (a new table of 50 rows x 10 columns).
    explicit GridView(QWidget *parent = nullptr);
    // A view over a store owned elsewhere; the store must outlive the view.
    explicit GridView(CellStore &store, QWidget *parent = nullptr);
    ~GridView() override;

    CellStore &cells() { return *store_; }
    const CellStore &cells() const { return *store_; }
    // Shows the store again after it changed: cells, spans, sizes and the
    // frozen parts. The cursor and the selection are kept where they still
    // fall inside the store.
    void reload();

    // 1-based; 0 when there is no current cell.
    int cursorRow() const;
    int cursorColumn() const;
    // Cells outside the store are ignored.
    void setCursor(int row, int col);
    // The part of the range inside the store becomes the selection and its
    // first cell the cursor.
    void selectRange(const CellRange &range);
    // Rows and columns of the bounding range of the selection; 0 when
    // nothing is selected.
    int selectedRowCount() const;
    int selectedColumnCount() const;
    // The bounding range of the selection; the cursor cell when nothing is
    // selected; rows == 0 when there is no cursor either.
    CellRange selectedRange() const;
    // The selected cells exactly, as the ranges they were selected in
    // (a click and a shift-click make one range; ctrl-clicks add more).
    std::vector<CellRange> selectedRanges() const;

    // The cells of the range inside the store: tab between cells, "\n"
    // between rows. Empty when the range lies outside the store.
    QString copyRange(const CellRange &range) const;
    // The selection's bounding range (or the cursor cell) to the clipboard.
    void copySelection();
    // Writes the clipboard text (tab between cells, newline between rows)
    // into the store from the cursor on; what falls outside the store is
    // dropped. Reloads the view.
    void pasteAtCursor();

    // Scales the shown column widths so all columns fit the window width.
    // The store's widths stay as they are; the factor holds until changed.
    void zoomToWidth();
    double zoom() const { return zoom_; }
    void setZoom(double factor);  // 1 shows the store's widths; <= 0 ignored
    // Off by default: the zoom scales the column widths only. On, it scales
    // the row heights and the text as well, as a zoomed page does.
    void setZoomScalesRows(bool on);
    bool zoomScalesRows() const { return zoomRows_; }

    // Printing: every cell, page by page; the header rows are repeated at
    // the top of each page and the columns scaled down to the page width
    // when they are wider.
    bool print(QPrinter *printer);
    bool printToPdf(const QString &path);
    void printPreview(QWidget *parent);
    void printWithDialog(QWidget *parent);
    // A list's print preview (and printing from it): the list laid out for
    // reading on paper, with `titleLine` atop every page; `docName` is the
    // file name offered when printing to a file.
    void printListPreview(QWidget *parent, const QString &titleLine, const QString &docName);

    // Editing in place writes to the store; off by default.
    void setEditable(bool editable);
    bool isEditable() const { return editable_; }

signals:
    // All coordinates are 1-based.
    void cellPressed(int row, int col);   // left mouse button pressed on a cell
    void selectionChanged();
    void cursorMoved(int row, int col);   // the current cell changed
    void cellEdited(int row, int col);    // a cell was edited in place
    void cellsPasted(const hsb::CellRange &range);  // pasteAtCursor wrote these cells

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GridTable;
    friend class GridModel;

    void init();
    void applySizes();
    void applyZoomedFont();
    int shownSize(int size) const;  // a width, or a height when rows zoom too
    void applySpans();
    void updateFrozenGeometry();
    int frozenHeight() const;  // of the header rows in the main table
    int frozenWidth() const;   // of the header columns in the main table
    // The frozen overlay that shows the cell, or nullptr when it lies in
    // the scrolling part.
    GridTable *overlayFor(int row0, int col0) const;
    CellRange selectionBounds() const;  // rows == 0 when nothing is selected
    void pressedOn(int row0, int col0);
    void currentMoved();

    std::unique_ptr<CellStore> own_;
    CellStore *store_ = nullptr;
    GridModel *model_ = nullptr;
    GridTable *main_ = nullptr;
    GridTable *top_ = nullptr;     // header rows
    GridTable *left_ = nullptr;    // header columns
    GridTable *corner_ = nullptr;  // where both meet
    double zoom_ = 1.0;
    bool zoomRows_ = false;
    bool editable_ = false;
    int lastRow_ = 0, lastCol_ = 0;  // the cursor last announced
};

}  // namespace hsb
