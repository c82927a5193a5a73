// The list file and the table over it. See listfile.h for the contract.
#include "lists/listfile.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>

#include "core/keys.h"
#include "core/numbers.h"
#include "core/paths.h"

namespace hsb {

namespace {

// Headings and widths of the standard layout, columns 1 to 20 (0: the
// grid's default width).
struct Heading {
    // UTF-8 text of the heading, read with QString::fromUtf8 in setHeading.
    const char *text;
    // A width of 0 leaves the grid's default width in place.
    int width;
};
// Exactly 20 entries, indexed c - 1 for column c. They follow the order of defaultLoanFieldNames,
// heading for heading.
const Heading kStandardHeadings[] = {
    {"科目", 120},           {"客户名称", 200},       {"贷 款 金 额", 240},   {"借  款  日  期", 0},
    {"到  期  日  期", 0},   {"时  效  日  期", 0},   {"息  止  日  期", 0},  {"五级分类", 180},
    {"方式", 100},           {"四级分类", 180},       {"用途", 120},          {"管户员", 140},
    {"本年还本", 182},       {"本年付息", 182},       {"所属行业", 182},      {"贷款种类", 182},
    {"客户性质", 182},       {"抵债资产", 182},       {" 地  址  电  话", 400}, {"是否按揭", 180},
};

// The heading of column 21. None yields a null text, and fillListCells then sets no heading.
Heading extraHeading(ExtraColumn extra)
{
    switch (extra) {
    case ExtraColumn::RepaymentMemo: return {"还  款  记  录", 400};
    case ExtraColumn::GuaranteeDate: return {"担  保  时  效", 400};
    case ExtraColumn::ExtensionDate: return {"展  期  日  期", 400};
    case ExtraColumn::Remark: return {"备       注", 400};
    case ExtraColumn::InterestDue: return {"应收未收利息", 0};
    case ExtraColumn::InstalmentDate: return {"按揭还至日期", 0};
    case ExtraColumn::None: break;
    }
    return {nullptr, 0};
}

// Headings of the custom layout by field name.
const QHash<QString, Heading> &customHeadings()
{
    // Built once on first call. Keys are the field names as they appear in the list file, both
    // long names and the short ones that have no long name.
    static const QHash<QString, Heading> h = {
        {QStringLiteral("四级分类"), {"四级分类", 180}},     {QStringLiteral("借款日期"), {"借  款  日  期", 0}},
        {QStringLiteral("到期日期"), {"到  期  日  期", 0}}, {QStringLiteral("时效日期"), {"时  效  日  期", 0}},
        {QStringLiteral("利息结止"), {"息  止  日  期", 0}}, {QStringLiteral("五级分类"), {"五级分类", 180}},
        {QStringLiteral("贷款方式"), {"贷款方式", 180}},     {QStringLiteral("地址电话"), {"地  址  电  话", 0}},
        {QStringLiteral("用途"), {"贷 款 用 途", 0}},        {QStringLiteral("管户经理"), {"管户经理", 180}},
        {QStringLiteral("本年收本"), {"本年收本", 180}},     {QStringLiteral("本年收息"), {"本年收息", 180}},
        {QStringLiteral("所属行业"), {"所  属  行  业", 0}}, {QStringLiteral("贷款种类"), {"贷  款  种  类", 0}},
        {QStringLiteral("客户性质"), {"客  户  性  质", 0}}, {QStringLiteral("抵债资产"), {"抵  债  资  产", 0}},
        {QStringLiteral("保"), {"担  保  时  效", 0}},       {QStringLiteral("展期"), {"展  期  日  期", 0}},
        {QStringLiteral("约"), {"约  定  日  期", 0}},       {QStringLiteral("笔记"), {"备  忘  笔  记", 0}},
        {QStringLiteral("按揭"), {"是 否 按 揭", 0}},        {QStringLiteral("第几期"), {"按揭还至日期", 0}},
    };
    return h;
}

// Headings always go in row 1.
void setHeading(CellStore &cells, int col, const Heading &h)
{
    cells.setText(1, col, QString::fromUtf8(h.text));
    if (h.width > 0)
        cells.setColumnWidth(col, 1, h.width);
}

// The store that was current, made current again on leaving the scope.
class KeepCurrent {
public:
    // The alias is captured at construction and reselected in the destructor, on every exit path
    // of the enclosing scope.
    explicit KeepCurrent(RecordStore &s) : s_(s), alias_(s.currentAlias()) {}
    ~KeepCurrent()
    {
        // If the earlier store was closed in the meantime, nothing is reselected.
        if (!alias_.isEmpty() && s_.isOpen(alias_))
            s_.select(alias_);
    }

private:
    RecordStore &s_;
    QString alias_;
};

// Opens the list file under its alias (the current store from then on) and
// takes its password away.
bool openListFile(RecordStore &store, const QString &dataDir)
{
    // A list alias that is already open is closed first, so the file is reopened as it now is on
    // disk.
    const QString alias = QString::fromLatin1(kListAlias);
    if (store.isOpen(alias))
        store.close(alias);
    if (!store.open(dataPath(dataDir, QString::fromLatin1(kListFile)), alias, false, ledgerPassword()))
        return false;
    // An unprotected file succeeds as is. A protected one gets an empty password, so
    // ListFileRows::open can later open it without the ledger password.
    return !store.isProtected() || store.setPassword(QString());
}

}  // namespace

QStringList defaultLoanFieldNames()
{
    // 20 short names in standard column order: 科 is column 1, 址 is column 19 and 按揭 is column 20.
    return {QStringLiteral("科"), QStringLiteral("名"), QStringLiteral("金"),   QStringLiteral("借"),
            QStringLiteral("到"), QStringLiteral("时"), QStringLiteral("止"),   QStringLiteral("类"),
            QStringLiteral("式"), QStringLiteral("旧类"), QStringLiteral("用途"), QStringLiteral("管"),
            QStringLiteral("b"),  QStringLiteral("x"),  QStringLiteral("行"),   QStringLiteral("种"),
            QStringLiteral("性"), QStringLiteral("产"), QStringLiteral("址"),   QStringLiteral("按揭")};
}

const std::vector<std::pair<QString, QString>> &longNamePairs()
{
    // 18 pairs. 用途 and 按揭 have none and keep their names. The vector's order is the order of the
    // renames in makeListFile.
    static const std::vector<std::pair<QString, QString>> pairs = {
        {QStringLiteral("b"), QStringLiteral("本年收本")},   {QStringLiteral("x"), QStringLiteral("本年收息")},
        {QStringLiteral("科"), QStringLiteral("贷款科目")},  {QStringLiteral("名"), QStringLiteral("客户名称")},
        {QStringLiteral("金"), QStringLiteral("借款金额")},  {QStringLiteral("借"), QStringLiteral("借款日期")},
        {QStringLiteral("到"), QStringLiteral("到期日期")},  {QStringLiteral("时"), QStringLiteral("时效日期")},
        {QStringLiteral("止"), QStringLiteral("利息结止")},  {QStringLiteral("式"), QStringLiteral("贷款方式")},
        {QStringLiteral("管"), QStringLiteral("管户经理")},  {QStringLiteral("行"), QStringLiteral("所属行业")},
        {QStringLiteral("种"), QStringLiteral("贷款种类")},  {QStringLiteral("性"), QStringLiteral("客户性质")},
        {QStringLiteral("产"), QStringLiteral("抵债资产")},  {QStringLiteral("址"), QStringLiteral("地址电话")},
        {QStringLiteral("类"), QStringLiteral("五级分类")},  {QStringLiteral("旧类"), QStringLiteral("四级分类")},
    };
    return pairs;
}

ExtraColumn extraColumnFor(int queryKind, ExtraColumn set)
{
    // Kinds 1178 and 1278 always get the guarantee column, and 6407 and 6409 the repayment memo,
    // whatever `set` says. Any other kind keeps `set`.
    if (queryKind == 1178 || queryKind == 1278)
        return ExtraColumn::GuaranteeDate;
    if (queryKind == 6407 || queryKind == 6409)
        return ExtraColumn::RepaymentMemo;
    return set;
}

bool isHeaderRecord(const RecordStore &store)
{
    // Only record 1 can be the header; a store positioned after its last record has none.
    if (store.recordNumber() != 1 || store.isAfterLast())
        return false;
    // fieldNumber returns 0 for an absent field, so a store with long names is checked by 客户名称.
    int name = store.fieldNumber(QStringLiteral("名"));
    if (name == 0)
        name = store.fieldNumber(QStringLiteral("客户名称"));
    // A store with neither name field has no header record.
    return name > 0 && store.readText(name).isEmpty();
}

namespace {

// Makes the list file with `copy` (from the current store into the file,
// with the fields picked), then gives it the long names when asked.
bool makeListFile(RecordStore &store, const QString &dataDir, const QStringList &names, bool longNames,
                  const std::function<bool(const QString &, const QStringList &)> &copy)
{
    // The list file is closed first so that the copy can overwrite it.
    if (store.isOpen(QString::fromLatin1(kListAlias)))
        store.close(QString::fromLatin1(kListAlias));
    // A store that holds the long names already (the result store of a
    // search within results) is copied by its long names, so the list keeps
    // all its columns in the same order.
    QStringList picked;
    // A short name missing from the store is swapped for its long name when the store has that
    // instead. For example, 科 in a store holding 贷款科目 picks 贷款科目. Otherwise the name is passed on
    // as given.
    for (const QString &n : names) {
        QString use = n;
        if (store.fieldNumber(n) == 0)
            for (const auto &[from, to] : longNamePairs())
                if (from == n && store.fieldNumber(to) > 0)
                    use = to;
        picked << use;
    }
    if (!copy(dataPath(dataDir, QString::fromLatin1(kListFile)), picked))
        return false;
    if (!longNames)
        return true;
    // openListFile makes the list current; keep restores the caller's store when this function
    // returns.
    KeepCurrent keep(store);
    if (!openListFile(store, dataDir))
        return false;
    // One transaction for all the renames.
    bool ok;
    {
        RecordStore::Batch batch(store);
        ok = batch.ok();
        // Only fields that are present are renamed, so a list copied by long names needs none.
        // After the first failed rename, ok stays false and the remaining renames are skipped.
        for (const auto &[from, to] : longNamePairs())
            if (ok && store.fieldNumber(from) > 0)
                ok = store.renameField(from, to);
        ok = ok && batch.commit();
    }
    // The list is closed whether or not the renames succeeded.
    store.close(QString::fromLatin1(kListAlias));
    return ok;
}

}  // namespace

bool writeListFile(RecordStore &store, const QString &dataDir, const RecordStore::Condition &cond,
                   const QStringList &names, bool longNames)
{
    // The ledger's header record is no loan: no list shows it, whatever the
    // condition says of its empty fields.
    const RecordStore::Condition loans = [&cond](RecordStore &st) {
        // A null condition selects every record except the header.
        return !isHeaderRecord(st) && (!cond || cond(st));
    };
    return makeListFile(store, dataDir, names, longNames, [&](const QString &file, const QStringList &picked) {
        return store.copyRecords(file, loans, picked);
    });
}

bool writeListFileWhere(RecordStore &store, const QString &dataDir, const RecordFilter &filter,
                        const QStringList &names, bool longNames, const QString &orderField)
{
    // The header record as isHeaderRecord tells it.
    const RecordFilter loans =
        RecordFilter::notHeader({QStringLiteral("名"), QStringLiteral("客户名称")}) && filter;
    return makeListFile(store, dataDir, names, longNames, [&](const QString &file, const QStringList &picked) {
        return store.copyWhere(file, loans, picked, orderField);
    });
}

void removeListFile(RecordStore &store, const QString &dataDir)
{
    const QString alias = QString::fromLatin1(kListAlias);
    if (store.isOpen(alias))
        store.close(alias);
    const QString file = dataPath(dataDir, QString::fromLatin1(kListFile));
    // The results of remove are ignored, so missing files are not an error.
    QFile::remove(file);
    QFile::remove(RecordStore::companionPath(file));
}

namespace {

// Rows are read 256 at a time. At most 6 windows, 1536 rows, are kept, and the date-text cache is
// emptied once it passes 65536 entries.
constexpr int kWindowRows = 256;
constexpr size_t kWindowsKept = 6;
constexpr qsizetype kDateTextsKept = 1 << 16;

}  // namespace

std::shared_ptr<ListFileRows> ListFileRows::open(const QString &dataDir)
{
    std::shared_ptr<ListFileRows> rows(new ListFileRows);
    rows->store_ = std::make_unique<RecordStore>();
    // Opened without a password; this only works on a list file that openListFile has already
    // stripped. A failed open gives nullptr.
    if (!rows->store_->open(dataPath(dataDir, QString::fromLatin1(kListFile)), QString::fromLatin1(kListAlias)))
        return nullptr;
    rows->fields_ = rows->store_->fields();
    rows->records_ = rows->store_->recordCount();
    // Every field is read, numbered 1 to n.
    for (size_t i = 0; i < rows->fields_.size(); ++i)
        rows->numbers_.push_back(int(i) + 1);
    // Indexed by column from 1; slot 0 is unused.
    rows->alignments_.assign(rows->fields_.size() + 1, 0);
    return rows;
}

ListFileRows::~ListFileRows()
{
    if (store_)
        store_->closeAll();
}

const ListFileRows::Window *ListFileRows::windowFor(int row) const
{
    // Windows start at 1, 257, 513 and so on: row 300 gives (299 / 256) * 256 + 1 = 257.
    const int first = (row - 1) / kWindowRows * kWindowRows + 1;
    for (Window &w : windows_)
        if (w.first == first) {
            // A hit stamps the window with the clock, so the least recently used window is the one
            // replaced.
            w.used = ++clock_;
            return &w;
        }
    Window w;
    w.first = first;
    const size_t cols = fields_.size();
    // The last window is clamped to the record count: with 300 records, window 257 holds 44 rows.
    const int last = std::min(records_, first + kWindowRows - 1);
    w.texts.resize(size_t(last - first + 1) * cols);
    if (dateTexts_.size() > kDateTextsKept)
        dateTexts_.clear();
    store_->scanFieldRange(numbers_, first, last, [&](int no, const std::vector<Value> &values) {
        // Records the scan reports outside the window are skipped.
        if (no < first || no > last)
            return;
        // Texts are stored row-major, one block of `cols` texts per record.
        QString *out = &w.texts[size_t(no - first) * cols];
        for (size_t i = 0; i < values.size(); ++i) {
            const Value &v = values[i];
            if (v.type == FieldType::DateTime) {
                // Equal date values share one formatted text instead of formatting each again.
                auto it = dateTexts_.constFind(v.d);
                if (it == dateTexts_.constEnd())
                    it = dateTexts_.insert(v.d, v.toText());
                out[i] = *it;
            } else {
                out[i] = v.toText();
            }
        }
    });
    w.used = ++clock_;
    // The returned pointer is only valid until the next call: push_back may reallocate the vector,
    // and replacement may overwrite this window.
    if (windows_.size() < kWindowsKept) {
        windows_.push_back(std::move(w));
        return &windows_.back();
    }
    auto oldest = std::min_element(windows_.begin(), windows_.end(),
                                   [](const Window &a, const Window &b) { return a.used < b.used; });
    *oldest = std::move(w);
    return &*oldest;
}

QString ListFileRows::text(int row, int col) const
{
    // Out-of-range cells give an empty text without loading any window.
    if (row < 1 || row > records_ || col < 1 || col > int(fields_.size()))
        return QString();
    const Window *w = windowFor(row);
    return w->texts[size_t(row - w->first) * fields_.size() + size_t(col - 1)];
}

int ListFileRows::alignment(int col) const
{
    // Out-of-range columns read as 0, and setAlignment ignores them.
    return col >= 1 && col < int(alignments_.size()) ? alignments_[size_t(col)] : 0;
}

void ListFileRows::setAlignment(int col, int code)
{
    if (col >= 1 && col < int(alignments_.size()))
        alignments_[size_t(col)] = code;
}

std::optional<std::vector<double>> ListFileRows::shownSums(const std::vector<int> &cols) const
{
    // Columns beyond the file's fields are dropped before summing and come back as 0.
    std::vector<int> inFile;
    for (int c : cols)
        if (c >= 1 && c <= int(fields_.size()))
            inFile.push_back(c);
    std::vector<double> found;
    if (!store_->sumShownNumbers(inFile, found))
        return std::nullopt;
    std::vector<double> sums(cols.size(), 0.0);
    // The found sums are in inFile order. For cols {3, 13, 14} over 5 fields, inFile is {3} and
    // the result is {found[0], 0, 0}.
    for (size_t i = 0, k = 0; i < cols.size(); ++i)
        if (k < inFile.size() && cols[i] == inFile[k])
            sums[i] = found[k++];
    return sums;
}

bool fillListCells(RecordStore &store, const QString &dataDir, ExtraColumn extra, ListLayout layout,
                   CellStore &cells, ListTableInfo *info)
{
    // Standard is 20 columns, or 21 with an extra. Custom starts at 3 and grows with the fields
    // below.
    cells.setSize(1, layout == ListLayout::Standard ? 20 + (extra != ExtraColumn::None ? 1 : 0) : 3);
    cells.clear();

    // The list file loses its password here; its records are then read
    // through a connection of their own, a window at a time.
    std::shared_ptr<ListFileRows> rows;
    {
        // The password is stripped and the list closed inside keep's scope; the rows then read
        // through their own RecordStore, and the caller's store is current again afterwards.
        KeepCurrent keep(store);
        if (openListFile(store, dataDir)) {
            store.close(QString::fromLatin1(kListAlias));
            rows = ListFileRows::open(dataDir);
        }
    }
    const FieldList fields = rows ? rows->fields() : FieldList();

    // Headings.
    std::vector<int> summed = {3};
    if (layout == ListLayout::Standard) {
        for (int c = 1; c <= 20; ++c)
            setHeading(cells, c, kStandardHeadings[c - 1]);
        const Heading h = extraHeading(extra);
        if (h.text)
            setHeading(cells, 21, h);
        summed.push_back(13);
        summed.push_back(14);
        if (extra == ExtraColumn::InterestDue)
            summed.push_back(21);
    } else {
        // The first three custom headings are fixed, but a matching field name in customHeadings
        // overwrites them.
        setHeading(cells, 1, {"科 目", 120});
        setHeading(cells, 2, {"客户名称", 180});
        setHeading(cells, 3, {"借 款 金 额", 0});
        const auto &custom = customHeadings();
        // At most 52 columns are given headings, and the table is widened to each one as it is
        // reached.
        for (int c = 1; c <= int(fields.size()) && c <= 52; ++c) {
            const QString &name = fields[size_t(c - 1)].name;
            if (c > cells.columnCount())
                cells.setSize(1, c);
            const auto it = custom.constFind(name);
            if (it != custom.constEnd())
                setHeading(cells, c, *it);
            // The year's collections are summed wherever they were chosen.
            if (name == QStringLiteral("本年收本") || name == QStringLiteral("本年收息"))
                summed.push_back(c);
        }
    }
    // Column 21 is only headed when the table or the file already reaches 21 columns.
    if (extra == ExtraColumn::InstalmentDate && (cells.columnCount() >= 21 || int(fields.size()) >= 21)) {
        if (cells.columnCount() < 21)
            cells.setSize(1, 21);
        cells.setText(1, 21, QStringLiteral("按揭还至日期"));
    }

    std::vector<double> sums(summed.size(), 0.0);
    bool opened = bool(rows);
    if (rows) {
        for (int c : summed)
            rows->setAlignment(c, 6);
        // A failed sum or attach marks the result false, but the rows stay attached and the totals
        // show 0.
        if (const auto found = rows->shownSums(summed))
            sums = *found;
        else
            opened = false;
        if (!cells.appendRowSource(rows))
            opened = false;
    }
    // Counted before the totals row is appended, so only the record rows are counted.
    const int records = cells.rowCount() - 1;
    cells.setHeaderRows(1);
    cells.setHeaderColumns(3);

    // The totals row.
    cells.appendRow();
    const int total = cells.rowCount();
    cells.setText(total, 1, QStringLiteral("合计"));
    for (size_t i = 0; i < summed.size(); ++i) {
        const int c = summed[i];
        cells.setText(total, c, moneyText(sums[i]));
        // Each summed column is aligned in both its heading cell and its total cell.
        cells.setAlignment({1, c, 1, 1}, 6);
        cells.setAlignment({total, c, 1, 1}, 6);
    }
    if (info) {
        info->records = records;
        info->summed = summed;
    }
    // Even on false the table has its headings and a totals row, so the caller can still show it.
    return opened;
}

QString selectionTip(const CellStore &cells, const std::vector<CellRange> &ranges)
{
    QSet<qint64> seen;
    double sum = 0;
    int count = 0;
    QString single;
    for (const CellRange &range : ranges) {
        for (int r = range.row; r < range.row + range.rows; ++r) {
            for (int c = range.col; c < range.col + range.cols; ++c) {
                // Duplicates are only possible across several ranges. The key packs the row into
                // the high 32 bits and the column into the low 32, so a cell where two ranges
                // overlap is counted once.
                if (ranges.size() > 1) {
                    const qint64 key = (qint64(r) << 32) | quint32(c);
                    if (seen.contains(key))
                        continue;
                    seen.insert(key);
                }
                ++count;
                single = cells.text(r, c);
                sum += readNumber(single);
            }
        }
    }
    if (count == 0)
        return QString();
    // No cells give an empty text, and one cell gives its text unchanged. Several cells give the
    // sum of their readNumber values in money form.
    return count == 1 ? single : moneyText(sum);
}

bool makeResultStore(RecordStore &store, const QString &dataDir)
{
    const QString alias = QString::fromLatin1(kListAlias);
    const QString result = dataPath(dataDir, QString::fromLatin1(kResultStoreFile));
    const QString resultAlias = QString::fromLatin1(kResultStoreAlias);
    // The result alias is closed first so that copyStructure can overwrite its file.
    if (store.isOpen(resultAlias))
        store.close(resultAlias);
    if (!openListFile(store, dataDir))
        return false;
    // Copies the structure of the current store, the list that openListFile just opened, then
    // opens the new file under the result alias.
    bool ok = store.copyStructure(result) && store.open(result, resultAlias, false, ledgerPassword());
    ok = ok && store.select(resultAlias) && store.append(alias);
    // The list is closed on success and failure alike. The result store is left current whenever
    // it is open, even when the append failed.
    store.close(alias);
    if (store.isOpen(resultAlias))
        store.select(resultAlias);
    return ok;
}

}  // namespace hsb
