// The instalment grid: a table view over InstalmentCells, 0-based, row 0
// the header row; shows each cell's colour, alignment and style, reports
// selection changes and the right button, prints the table page by page.
#pragma once

#include <QTableView>

#include "grid/instalmentcells.h"

class QPrinter;

namespace hsb {

class InstalmentModel;

class InstalmentGrid : public QTableView {
    Q_OBJECT
public:
    explicit InstalmentGrid(QWidget *parent = nullptr);

    InstalmentCells &cells() { return cells_; }
    const InstalmentCells &cells() const { return cells_; }
    // Shows the cells again after they changed.
    void reload();
    // Empties the grid (no rows, no columns) and shows it.
    void resetGrid();

    // 0-based; -1 when there is no current cell.
    int cursorRow() const;
    int cursorColumn() const;
    void setCursor(int row, int col);
    // The bounding block of the selection; all -1 when nothing is selected.
    InstalmentRange selectionBlock() const;
    void selectBlock(const InstalmentRange &r);

    bool readFile(const QString &path);
    bool saveFile(const QString &path) const { return cells_.save(path); }
    // Every row, the columns scaled to the page width, pages as needed.
    bool print(QPrinter *printer) const;
    void printPreview(QWidget *parent);

signals:
    void blockSelected();
    void rightButtonPressed(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    InstalmentCells cells_;
    InstalmentModel *model_;
};

}  // namespace hsb
