// What the table editor does to its tables apart from showing them: the
// column sum, adding a column of a second table into the first, sizes typed
// in tenths of a millimetre, and which commands leave the table modified.
// It works on cell stores only and never touches a file or a window.
#pragma once

#include "grid/cellstore.h"

namespace hsb {

// In column `col`, the cells of rows 1 to n - 1 read as numbers (text that
// is no number counts 0) are added and the sum written as number text into
// row n, the last row. False, and nothing written, when the column lies
// outside the table or the table has fewer than two rows.
bool sumColumn(CellStore &cells, int col);

// In column `col`, for every row from 2 to the last row of `into`, the cell
// of `into` and the cell of `from` at the same row and column are read as
// numbers, added and the sum written into `into`. Row 1, the heading, is
// left alone; cells `from` does not have count 0. False when the column
// lies outside `into`.
bool mergeColumn(CellStore &into, const CellStore &from, int col);

// Row heights and column widths are typed in tenths of a millimetre; the
// store keeps pixels of a 96 dpi screen. A positive size gives at least
// one pixel; 0 for sizes that are not positive.
int pixelsFromTenthsMm(int tenths);

// The commands of the editor, for the modified-flag rules.
enum class TableCommand {
    // File menu
    New, Open, LoadMergeTable, Save, SaveAs, PrintPreview, Exit,
    // Edit menu
    Cut, Copy, Paste, MergeCells, SplitCell, HeaderRows, HeaderColumns,
    // Rows and columns
    InsertRow, InsertColumn, DeleteRows, DeleteColumns, RowHeight, ColumnWidth,
    // Zoom
    Zoom,
    // Cells
    CellType, InputFormat, Alignment, DiagonalLines, ColumnSum, MergeColumn,
    // Typing into a cell
    CellEdited,
};

// The modified flag after `command` has run to its end. Every command of
// the edit, row-and-column and cell menus marks the table modified, except
// copying; typing into a cell marks it too. Adding the other table's column
// marks it as well, since it changes the table, and closing must not lose
// that. Opening, creating, saving and loading the table to merge clear it;
// the rest leave it as it was.
bool modifiedAfter(TableCommand command, bool modifiedBefore);

// Alignment codes of the five alignment items, in menu order: top-left,
// top-right, top-centre, bottom-left, bottom-right.
inline constexpr int kMenuAlignments[5] = {1, 3, 2, 7, 9};

}  // namespace hsb
