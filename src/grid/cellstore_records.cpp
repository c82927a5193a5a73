// Filling a cell store from a record store, kept apart so that the grid
// links without the record store where it is not needed.
#include "grid/cellstore.h"

#include "store/recordstore.h"

namespace hsb {

void CellStore::appendRecords(RecordStore &store)
{
    const int fields = store.fieldCount();
    if (fields <= 0)
        return;
    if (fields > cols_) {
        if (!fits(rows_, fields))
            return;
        setSize(rows_, fields);
    }

    const int saved = store.recordNumber();
    bool more = store.goFirst();
    while (more && !store.isAfterLast()) {
        if (!fits(qint64(rows_) + 1, cols_))
            break;
        appendRow();
        Row row;
        row.cells.reserve(size_t(fields));
        for (int f = 1; f <= fields; ++f) {
            QString text = store.read(f).toText();
            if (!text.isEmpty())
                row.cells.push_back(Cell{f, std::move(text)});
        }
        if (!row.cells.empty())
            rowData_.emplace_hint(rowData_.end(), rows_, std::move(row));
        more = store.skip();
    }
    // Back to where the store was, also when that was off the records.
    const int count = store.recordCount();
    if (saved >= 1 && saved <= count)
        store.go(saved);
    else if (saved > count && store.goLast())
        store.skip();
    else if (saved < 1 && store.goFirst())
        store.skip(-1);
}

}  // namespace hsb
