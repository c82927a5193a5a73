// The list file (xdqd.kbt) and what a list shows: the matching loans copied
// out of the current store with the named fields, their long names, and the
// table the list window shows over it (headings, widths, frozen columns and
// the totals row). Also the result store (lsk.kbt), which holds the records
// of the list shown last for a search within them.
//
// A list file lives only while its list is shown; whoever builds one deletes
// it when the list closes (removeListFile). Building never changes the
// ledger: the copy reads the current store, and the renaming works on the
// list file alone.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/datafiles.h"
#include "grid/cellstore.h"
#include "store/recordstore.h"

namespace hsb {

// What the 21st column of a list holds.
enum class ExtraColumn { None, RepaymentMemo, GuaranteeDate, ExtensionDate, Remark, InterestDue, InstalmentDate };

// Standard: the fixed headings by column. Custom: the columns were chosen
// (the column choice, the follow-up sort) and get headings by field name.
enum class ListLayout { Standard, Custom };

// The 20 fields a list copies: 科 名 金 借 到 时 止 类 式 旧类 用途 管 b x 行 种 性 产 址 按揭.
QStringList defaultLoanFieldNames();

// The pairs of ledger names and long names (b→本年收本, 科→贷款科目, …).
const std::vector<std::pair<QString, QString>> &longNamePairs();

// The two kinds of list that signal their extra column by the query kind:
// 1178/1278 the guarantee date, 6407/6409 the repayment history.
ExtraColumn extraColumnFor(int queryKind, ExtraColumn set);

// Whether the current record is the ledger's header record (record 1 with
// an empty name: the password piece, the blacklist, the last change), in
// the ledger or in a copy of its records. It is never a loan.
bool isHeaderRecord(const RecordStore &store);

// Copies every loan record (never the header record) of the current store
// that meets `cond` into
// dataDir/xdqd.kbt with the named fields (a name the store lacks is taken
// by its long name when the store has that; names still missing are
// skipped; none found means every field), keeping the store's protection.
// With `longNames` the copy is then unprotected and its fields renamed by
// the pairs above; the current store and its position stay as they were.
bool writeListFile(RecordStore &store, const QString &dataDir, const RecordStore::Condition &cond,
                   const QStringList &names, bool longNames);

// The same copy as one SQL statement: the records meeting the filter (never
// the header record), in ascending order of `orderField` (empty: record
// order).
bool writeListFileWhere(RecordStore &store, const QString &dataDir, const RecordFilter &filter,
                        const QStringList &names, bool longNames, const QString &orderField = QString());

// Deletes the list file pair (closing it first when it is open).
void removeListFile(RecordStore &store, const QString &dataDir);

// The records of the list file as the list shows them, read a window of
// rows at a time through a connection of their own: the list window, its
// printout and export and the admin tool's list all page through the file
// instead of holding it. Only a few windows of rows are kept at once.
class ListFileRows : public RowSource {
public:
    // Opens dataDir/xdqd.kbt (which must be unprotected by then); nothing
    // when it cannot be opened.
    static std::shared_ptr<ListFileRows> open(const QString &dataDir);
    ~ListFileRows() override;

    int rowCount() const override { return records_; }
    int columnCount() const override { return int(fields_.size()); }
    QString text(int row, int col) const override;
    int alignment(int col) const override;
    void setAlignment(int col, int code);
    const FieldList &fields() const { return fields_; }
    // The sums of the numbers the columns show (see
    // RecordStore::sumShownNumbers), in one query; nothing on a read error.
    std::optional<std::vector<double>> shownSums(const std::vector<int> &cols) const;

private:
    ListFileRows() = default;
    struct Window {
        int first = 0;                 // row of texts[0]
        std::vector<QString> texts;    // rows x columns, row by row
        quint64 used = 0;
    };
    const Window *windowFor(int row) const;

    std::unique_ptr<RecordStore> store_;
    FieldList fields_;
    std::vector<int> numbers_;
    std::vector<int> alignments_;
    int records_ = 0;
    mutable std::vector<Window> windows_;
    mutable quint64 clock_ = 0;
    mutable QHash<double, QString> dateTexts_;  // ledgers repeat their dates
};

// The table a list window shows over the list file: the heading row, one
// row per record read from the file on demand (ListFileRows), the totals
// row ("合计") summed in the file. The list file is opened under "xdqd"
// (unprotected from then on) and closed again; the store that was current
// before is current again afterwards. False when the list file cannot be
// opened (the cells then hold the heading and totals rows only). The cells
// keep the list file open until they are cleared (or read in whole with
// CellStore::materialize): meanwhile no list can be built over it.
struct ListTableInfo {
    int records = 0;
    std::vector<int> summed;  // the columns with a sum in the totals row
};
bool fillListCells(RecordStore &store, const QString &dataDir, ExtraColumn extra, ListLayout layout,
                   CellStore &cells, ListTableInfo *info = nullptr);

// The list window's tooltip for a selection (ranges may overlap; a cell
// counts once): one cell shows its text, several the sum of their numbers
// as money; nothing selected shows nothing.
QString selectionTip(const CellStore &cells, const std::vector<CellRange> &ranges);

// The result store: a store with the structure of the list file holding all
// its records, so a later query can select among the records of the list
// shown. Afterwards the result store is open under "lsk" as the current
// store and the list file is closed.
bool makeResultStore(RecordStore &store, const QString &dataDir);

}  // namespace hsb
