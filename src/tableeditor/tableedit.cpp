/*
 * Implements the table arithmetic of tableedit.h on CellStore objects and keeps no state of its
 * own. Two column operations read cells as numbers and write number text back. A size conversion
 * turns tenths of a millimetre into pixels, and a switch sorts each TableCommand by its effect on
 * the modified flag.
 */
#include "tableeditor/tableedit.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"

namespace hsb {

namespace {

// 254 tenths of a millimetre make an inch, so at 96 dpi 100 tenths (10 mm) give 100 × 96 / 254 ≈
// 37.8, rounded to 38 px.
constexpr double kTenthsMmPerInch = 254.0;
constexpr double kStoreDpi = 96.0;

}  // namespace

bool sumColumn(CellStore &cells, int col)
{
    const int n = cells.rowCount();
    // Rows count from 1, so a table of n rows sums rows 1 to n − 1 into row n; a one-row table has
    // nothing to sum.
    if (col < 1 || col > cells.columnCount() || n < 2)
        return false;
    double sum = 0;
    for (int r = 1; r < n; ++r)
        sum += readNumber(cells.text(r, col));
    cells.setText(n, col, numberText(sum));
    return true;
}

bool mergeColumn(CellStore &into, const CellStore &from, int col)
{
    if (col < 1 || col > into.columnCount())
        return false;
    for (int r = 2; r <= into.rowCount(); ++r)
        into.setText(r, col, numberText(readNumber(into.text(r, col)) + readNumber(from.text(r, col))));
    return true;
}

int pixelsFromTenthsMm(int tenths)
{
    if (tenths <= 0)
        return 0;
    const double px = std::round(tenths * kStoreDpi / kTenthsMmPerInch);
    // A tiny positive size such as 1 tenth gives 0.38, which rounds to 0, so it is raised to 1 px;
    // the upper cap keeps the int conversion defined.
    return px < 1 ? 1 : static_cast<int>(std::min(px, 1e9));
}

bool modifiedAfter(TableCommand command, bool modifiedBefore)
{
    switch (command) {
    case TableCommand::New:
    case TableCommand::Open:
    case TableCommand::LoadMergeTable:
    case TableCommand::Save:
    case TableCommand::SaveAs:
        return false;
    case TableCommand::PrintPreview:
    case TableCommand::Exit:
    case TableCommand::Zoom:
    case TableCommand::Copy:
        return modifiedBefore;
    case TableCommand::Cut:
    case TableCommand::Paste:
    case TableCommand::MergeCells:
    case TableCommand::SplitCell:
    case TableCommand::HeaderRows:
    case TableCommand::HeaderColumns:
    case TableCommand::InsertRow:
    case TableCommand::InsertColumn:
    case TableCommand::DeleteRows:
    case TableCommand::DeleteColumns:
    case TableCommand::RowHeight:
    case TableCommand::ColumnWidth:
    case TableCommand::CellType:
    case TableCommand::InputFormat:
    case TableCommand::Alignment:
    case TableCommand::DiagonalLines:
    case TableCommand::ColumnSum:
    case TableCommand::MergeColumn:
    case TableCommand::CellEdited:
        return true;
    }
    // Reached only for a value outside the listed enumerators, and it leaves the flag as it was.
    return modifiedBefore;
}

}  // namespace hsb
