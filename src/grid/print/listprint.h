// A list on paper. Owns the print layout of a list's cells: a title line
// (unit, list name, date) on every page, the heading rows and the frozen
// heading columns repeated on every page, text never smaller than 9 pt,
// columns that do not fit spread over further pages, and "第 n 页 共 m 页"
// at the foot. Paints on any paged device (a printer, the print preview's
// printer, a PDF writer) with QtGui only, so the windows and the admin
// tool print the same pages. Never changes the cells it prints.
#pragma once

#include <QPageLayout>
#include <QString>
#include <Qt>
#include <vector>

#include "core/datetime.h"
#include "grid/cellstore.h"

class QPagedPaintDevice;

namespace hsb {

// The first CJK font family installed of those the program prefers
// (windows and printouts use it); empty when there is none.
QString cjkFontFamily();

// The cell alignment codes of the grid (keypad order: 1..3 along the top,
// 4..6 across the middle, 7..9 along the bottom; 0 and unknown codes are
// middle-left) as Qt alignments.
Qt::Alignment alignmentFor(int code);

// The title line: "东乡社  默认清单  2026年12月13日" (no unit: the list
// name and the date).
QString listPrintTitle(const QString &unitName, const QString &listTitle, DateTime today);

// The file name a printed list offers: "默认清单_20261213".
QString listDocumentName(const QString &listTitle, DateTime today);

// The pages of a list on a page of the given layout: which rows and which
// columns each page shows, and the sizes they are drawn at.
struct ListPages {
    double textPt = 0;               // size of the cells' text
    std::vector<double> widthPt;     // printed width of column c at [c - 1]
    double rowPt = 0;                // height of a row
    int frozenColumns = 0;           // heading columns repeated on every page
    std::vector<std::pair<int, int>> rowChunks;     // first and last body row of each page row
    std::vector<std::pair<int, int>> columnBands;   // first and last column of each band
    int pageCount() const { return int(rowChunks.size() * columnBands.size()); }
};

// Landscape when the list, at the smallest text size, is wider than a
// portrait page of `layout` leaves room for; portrait otherwise.
QPageLayout::Orientation listPrintOrientation(const CellStore &cells, const QPageLayout &layout);

// The page a list is printed on unless the officer picks another: A4 with
// half-inch margins, in the orientation above.
QPageLayout listPageLayout(const CellStore &cells);

// The layout of the pages on `layout` as it stands (its orientation taken
// as given).
ListPages layoutListPages(const CellStore &cells, const QPageLayout &layout);

// Draws every page on `device`; false when painting fails.
bool paintList(QPagedPaintDevice &device, const CellStore &cells, const QString &title);

// Writes the list to a PDF file on listPageLayout as paintList lays it
// out. Needs a QGuiApplication.
bool writeListPdf(const CellStore &cells, const QString &title, const QString &file);

}  // namespace hsb
