// The texts of a print grid that would be cut off on paper: the grid prints
// each cell in its column's width, with the grid's font at the store's 96
// dots per inch and 3 dots of margin on either side.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStringList>

#include "grid/cellstore.h"
#include "grid/ui/gridview.h"

namespace hsb::test {

inline QStringList textsCutOff(const GridView &grid)
{
    QFont font = grid.font();
    if (font.pointSizeF() > 0)
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * 96.0 / 72.0)));
    const QFontMetrics fm(font);
    const CellStore &cells = grid.cells();
    QStringList out;
    for (int r = 1; r <= cells.rowCount(); ++r)
        for (int c = 1; c <= cells.columnCount(); ++c) {
            const QString t = cells.text(r, c);
            if (!t.isEmpty() && fm.horizontalAdvance(t) + 6 > cells.columnWidth(c))
                out << t;
        }
    return out;
}

}  // namespace hsb::test
