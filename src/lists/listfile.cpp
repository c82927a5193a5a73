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
    const char *text;
    int width;
};
const Heading kStandardHeadings[] = {
    {"科目", 120},           {"客户名称", 200},       {"贷 款 金 额", 240},   {"借  款  日  期", 0},
    {"到  期  日  期", 0},   {"时  效  日  期", 0},   {"息  止  日  期", 0},  {"五级分类", 180},
    {"方式", 100},           {"四级分类", 180},       {"用途", 120},          {"管户员", 140},
    {"本年还本", 182},       {"本年付息", 182},       {"所属行业", 182},      {"贷款种类", 182},
    {"客户性质", 182},       {"抵债资产", 182},       {" 地  址  电  话", 400}, {"是否按揭", 180},
};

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

void setHeading(CellStore &cells, int col, const Heading &h)
{
    cells.setText(1, col, QString::fromUtf8(h.text));
    if (h.width > 0)
        cells.setColumnWidth(col, 1, h.width);
}

// The store that was current, made current again on leaving the scope.
class KeepCurrent {
public:
    explicit KeepCurrent(RecordStore &s) : s_(s), alias_(s.currentAlias()) {}
    ~KeepCurrent()
    {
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
    const QString alias = QString::fromLatin1(kListAlias);
    if (store.isOpen(alias))
        store.close(alias);
    if (!store.open(dataPath(dataDir, QString::fromLatin1(kListFile)), alias, false, ledgerPassword()))
        return false;
    return !store.isProtected() || store.setPassword(QString());
}

// One row per record below the heading row. Without memo fields the
// records are read with one query, which keeps a list of 100,000 loans
// quick; otherwise record by record.
void appendListRecords(RecordStore &store, const FieldList &fields, CellStore &cells)
{
    std::vector<int> numbers;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type == FieldType::Memo || fields[i].type == FieldType::Bytes) {
            cells.appendRecords(store);
            return;
        }
        numbers.push_back(int(i) + 1);
    }
    const int first = cells.rowCount() + 1;
    cells.setSize(first - 1 + store.recordCount(), std::max(cells.columnCount(), int(fields.size())));
    // Ledgers repeat their dates: each date text is made once.
    QHash<double, QString> dateTexts;
    store.scanFields(numbers, [&](int no, const std::vector<Value> &values) {
        for (size_t i = 0; i < values.size(); ++i) {
            const Value &v = values[i];
            QString text;
            if (v.type == FieldType::DateTime) {
                auto it = dateTexts.constFind(v.d);
                if (it == dateTexts.constEnd())
                    it = dateTexts.insert(v.d, v.toText());
                text = *it;
            } else {
                text = v.toText();
            }
            if (!text.isEmpty())
                cells.setText(first - 1 + no, int(i) + 1, text);
        }
    });
}

}  // namespace

QStringList defaultLoanFieldNames()
{
    return {QStringLiteral("科"), QStringLiteral("名"), QStringLiteral("金"),   QStringLiteral("借"),
            QStringLiteral("到"), QStringLiteral("时"), QStringLiteral("止"),   QStringLiteral("类"),
            QStringLiteral("式"), QStringLiteral("旧类"), QStringLiteral("用途"), QStringLiteral("管"),
            QStringLiteral("b"),  QStringLiteral("x"),  QStringLiteral("行"),   QStringLiteral("种"),
            QStringLiteral("性"), QStringLiteral("产"), QStringLiteral("址"),   QStringLiteral("按揭")};
}

const std::vector<std::pair<QString, QString>> &longNamePairs()
{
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
    if (queryKind == 1178 || queryKind == 1278)
        return ExtraColumn::GuaranteeDate;
    if (queryKind == 6407 || queryKind == 6409)
        return ExtraColumn::RepaymentMemo;
    return set;
}

bool isHeaderRecord(const RecordStore &store)
{
    if (store.recordNumber() != 1 || store.isAfterLast())
        return false;
    int name = store.fieldNumber(QStringLiteral("名"));
    if (name == 0)
        name = store.fieldNumber(QStringLiteral("客户名称"));
    return name > 0 && store.readText(name).isEmpty();
}

namespace {

// Makes the list file with `copy` (from the current store into the file,
// with the fields picked), then gives it the long names when asked.
bool makeListFile(RecordStore &store, const QString &dataDir, const QStringList &names, bool longNames,
                  const std::function<bool(const QString &, const QStringList &)> &copy)
{
    if (store.isOpen(QString::fromLatin1(kListAlias)))
        store.close(QString::fromLatin1(kListAlias));
    // A store that holds the long names already (the result store of a
    // search within results) is copied by its long names, so the list keeps
    // all its columns in the same order.
    QStringList picked;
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
    KeepCurrent keep(store);
    if (!openListFile(store, dataDir))
        return false;
    // One transaction for all the renames.
    bool ok = store.beginBatch();
    for (const auto &[from, to] : longNamePairs())
        if (ok && store.fieldNumber(from) > 0)
            ok = store.renameField(from, to);
    if (ok)
        ok = store.commitBatch();
    else
        store.rollbackBatch();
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
    QFile::remove(file);
    QFile::remove(RecordStore::companionPath(file));
}

bool fillListCells(RecordStore &store, const QString &dataDir, ExtraColumn extra, ListLayout layout,
                   CellStore &cells, ListTableInfo *info)
{
    cells.setSize(1, layout == ListLayout::Standard ? 20 + (extra != ExtraColumn::None ? 1 : 0) : 3);
    cells.clear();

    FieldList fields;
    bool opened = false;
    {
        KeepCurrent keep(store);
        if (openListFile(store, dataDir)) {
            opened = true;
            fields = store.fields();
            appendListRecords(store, fields, cells);
            store.close(QString::fromLatin1(kListAlias));
        }
    }
    const int records = cells.rowCount() - 1;
    cells.setInputFormat({1, 1, cells.rowCount(), cells.columnCount()}, kFormatPlain);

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
        setHeading(cells, 1, {"科 目", 120});
        setHeading(cells, 2, {"客户名称", 180});
        setHeading(cells, 3, {"借 款 金 额", 0});
        const auto &custom = customHeadings();
        for (int c = 1; c <= int(fields.size()) && c <= 52; ++c) {
            const QString &name = fields[size_t(c - 1)].name;
            const auto it = custom.constFind(name);
            if (it != custom.constEnd())
                setHeading(cells, c, *it);
            // The year's collections are summed wherever they were chosen.
            if (name == QStringLiteral("本年收本") || name == QStringLiteral("本年收息"))
                summed.push_back(c);
        }
    }
    if (extra == ExtraColumn::InstalmentDate && cells.columnCount() >= 21)
        cells.setText(1, 21, QStringLiteral("按揭还至日期"));
    cells.setHeaderRows(1);
    cells.setHeaderColumns(3);

    // The totals row.
    cells.appendRow();
    const int total = cells.rowCount();
    cells.setText(total, 1, QStringLiteral("合计"));
    for (int c : summed) {
        cells.setText(total, c, moneyText(columnSum(cells, c, 2, records)));
        cells.setAlignment({1, c, total, 1}, 6);
    }
    if (info) {
        info->records = records;
        info->summed = summed;
    }
    return opened;
}

double columnSum(const CellStore &cells, int col, int first, int rows)
{
    double sum = 0;
    for (int r = first; r < first + rows; ++r)
        sum += readNumber(cells.text(r, col));
    return sum;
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
    return count == 1 ? single : moneyText(sum);
}

bool makeResultStore(RecordStore &store, const QString &dataDir)
{
    const QString alias = QString::fromLatin1(kListAlias);
    const QString result = dataPath(dataDir, QString::fromLatin1(kResultStoreFile));
    const QString resultAlias = QString::fromLatin1(kResultStoreAlias);
    if (store.isOpen(resultAlias))
        store.close(resultAlias);
    if (!openListFile(store, dataDir))
        return false;
    bool ok = store.copyStructure(result) && store.open(result, resultAlias, false, ledgerPassword());
    ok = ok && store.select(resultAlias) && store.append(alias);
    store.close(alias);
    if (store.isOpen(resultAlias))
        store.select(resultAlias);
    return ok;
}

}  // namespace hsb
