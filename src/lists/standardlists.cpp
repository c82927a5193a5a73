// The fixed lists, the sorts, the column choice and the text reports. See
// standardlists.h.
#include "lists/standardlists.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <array>
#include <cmath>

#include "core/keys.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "interest/daycount.h"
#include "interest/ratetable.h"
#include "store/ledger.h"

namespace hsb {

namespace {

// True when the name field of the current record has text; it is the record-by-record twin of
// kHasName, and the two are always passed together.
bool hasName(const RecordStore &s) { return !s.readText(lf::Name).isEmpty(); }

// Whole days are compared by flooring both values, so the time of day is ignored; an empty first
// date never matches, even against an empty second date.
bool sameDay(DateTime a, DateTime b)
{
    return !isEmptyDate(a) && std::floor(a) == std::floor(b);
}

// Only the first date is checked for emptiness; the year and month must both match.
bool sameMonth(DateTime a, DateTime b)
{
    return !isEmptyDate(a) && yearOf(a) == yearOf(b) && monthOf(a) == monthOf(b);
}

bool sameYear(DateTime a, DateTime b) { return !isEmptyDate(a) && yearOf(a) == yearOf(b); }

// Plain substring tests, stopping at the first part found; an empty part list gives false.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> parts)
{
    for (const char16_t *p : parts)
        if (text.contains(QString::fromUtf16(p)))
            return true;
    return false;
}

// Wraps one field name for the SQL filters, which name fields by their ledger names.
RecordFilter::Names field(const char *name) { return {QString::fromUtf8(name)}; }

const RecordFilter kHasName = RecordFilter::hasText(field("名"));

// Every list definition starts here with the 20 default fields. The condition is given twice, once
// as a C++ predicate and once as an SQL filter, and the two must pick the same records because
// buildListFile uses either one.
ListDef plain(const QString &name, RecordStore::Condition cond, RecordFilter filter)
{
    ListDef s;
    s.name = name;
    s.cond = ListCondition(std::move(cond), std::move(filter));
    s.names = defaultLoanFieldNames();
    return s;
}

// Records whose 第几期 text is empty never match. With orMore false only m == months matches; with
// orMore true m must be strictly greater, so months 1 takes m = 2, 3 and so on but not 1. These
// lists keep ledger field names and get the instalment date as their extra column.
ListDef instalments(const QString &name, DateTime now, int months, bool orMore)
{
    ListDef s = plain(
        name,
        [now, months, orMore](RecordStore &st) {
            if (st.readText(lf::InstalmentPaid).isEmpty())
                return false;
            const int m = monthsBefore(now, instalmentDate(st));
            return orMore ? m > months : m == months;
        },
        RecordFilter::textDateMonthsBefore(field("第几期"), now, months, orMore));
    s.names << QStringLiteral("第几期");
    s.extra = ExtraColumn::InstalmentDate;
    s.longNames = false;
    s.hide = true;
    return s;
}

// The position of each name here is the case that standardList switches on, so reordering these
// names gives a name another definition.
const char *kListNames[] = {"默认",         "不良四级",     "不良五级", "优良五级", "逾期未还按揭户",
                            "本月需还按揭户", "下月需还按揭户", "放款本日", "放款本月", "放款本年",
                            "还款本日",     "还款本月",     "还款本年", "应收利息预测"};

// Key fields of the sorts 1 to 22.
const char *kSortFields[] = {"金", "科", "名", "址", "借", "到", "时", "保", "展期", "类", "式",
                             "用途", "行", "种", "性", "管", "b", "x", "旧类", "约", "按揭", "第几期"};

// What the sorts 1 to 22 order by, as their menu items say.
const char *kSortCaptions[] = {"按金额", "按科目", "按客户", "按地址", "按借日", "按到日", "按时效", "按担保",
                               "按展期", "按形态", "按方式", "按用途", "按行业", "按种类", "按性质", "按主管",
                               "按还本", "按还息", "原形态", "按预约", "按按揭", "还款到"};

// Box i + 1 of the column choice and the field it adds (boxes 1 to 3 are
// always present).
const std::array<std::pair<const char *, const char *>, 22> kChoiceBoxes = {{
    {"1会计科目", "科"},  {"2姓名名称", "名"},  {"3借款余额", "金"},  {"4借款日期", "借"},
    {"5到期日期", "到"},  {"6时效日期", "时"},  {"7息止日期", "止"},  {"8贷款形态", "类"},
    {"9贷款方式", "式"},  {"10四级分类", "旧类"}, {"11贷款用途", "用途"}, {"12贷款主管", "管"},
    {"13本年还本", "b"},  {"14本年付息", "x"},  {"15所属行业", "行"}, {"16贷款种类", "种"},
    {"17客户性质", "性"}, {"18抵债资产", "产"}, {"19担保时效", "保"}, {"20展期日期", "展期"},
    {"21地址电话", "址"}, {"22是否按揭", "按揭"},
}};

}  // namespace

// The month count comes straight from diffMonths with today first.
int monthsBefore(DateTime today, DateTime d)
{
    return diffMonths(today, d);
}

// The instalment date is stored as text in 第几期 and parsed here, so a text that cannot be parsed
// gives whatever parseDate returns for it.
DateTime instalmentDate(const RecordStore &store)
{
    return parseDate(store.readText(lf::InstalmentPaid));
}

QStringList standardListNames()
{
    QStringList out;
    for (const char *n : kListNames)
        out << QString::fromUtf8(n);
    return out;
}

// The name's index in kListNames picks the definition, and an unknown name gives nothing. The word
// lists below must stay equal to the literals in the matching predicates, or the SQL path and the
// record-by-record path would select different loans.
std::optional<ListDef> standardList(const QString &name, DateTime now)
{
    const QStringList names = standardListNames();
    const QStringList bad4 = {QStringLiteral("逾期"), QStringLiteral("呆滞"), QStringLiteral("呆账")};
    const QStringList bad5 = {QStringLiteral("次级"), QStringLiteral("可疑"), QStringLiteral("损失")};
    const QStringList good5 = {QStringLiteral("正常"), QStringLiteral("关注")};
    // Only the SQL month and year filters use these; the predicates compare with now directly.
    const int year = yearOf(now), month = monthOf(now);
    switch (names.indexOf(name)) {
    case 0: {
        ListDef s = plain(name, hasName, kHasName);
        s.hide = true;
        return s;
    }
    // Like the two cases that follow, this matches by substring of the classification text, so a
    // class such as "逾期" also matches inside a longer text.
    case 1: {
        ListDef s = plain(
            name, [](RecordStore &st) { return containsAny(st.readText(lf::Class4), {u"逾期", u"呆滞", u"呆账"}); },
            RecordFilter::containsAny(field("旧类"), bad4));
        s.restore = Restore::Always;
        return s;
    }
    case 2: {
        ListDef s = plain(
            name, [](RecordStore &st) { return containsAny(st.readText(lf::Class5), {u"次级", u"可疑", u"损失"}); },
            RecordFilter::containsAny(field("类"), bad5));
        s.restore = Restore::Always;
        return s;
    }
    case 3: {
        ListDef s = plain(
            name, [](RecordStore &st) { return containsAny(st.readText(lf::Class5), {u"正常", u"关注"}); },
            RecordFilter::containsAny(field("类"), good5));
        s.restore = Restore::Always;
        return s;
    }
    // Cases 4 to 6 differ only in the month offset and whether later months count: more than one,
    // exactly one, and exactly zero.
    case 4: return instalments(name, now, 1, true);
    case 5: return instalments(name, now, 1, false);
    case 6: return instalments(name, now, 0, false);
    case 7:
        return plain(
            name, [now](RecordStore &st) { return sameDay(st.readDate(lf::LoanDate), now); },
            RecordFilter::dateOnDay(field("借"), now));
    case 8:
        return plain(
            name, [now](RecordStore &st) { return sameMonth(st.readDate(lf::LoanDate), now); },
            RecordFilter::dateInYearMonth(field("借"), year, month, true));
    case 9:
        return plain(
            name, [now](RecordStore &st) { return sameYear(st.readDate(lf::LoanDate), now); },
            RecordFilter::dateInYearMonth(field("借"), year, 0, false));
    // Unlike cases 11 and 12, this one also requires a name, on both the predicate and the SQL
    // side.
    case 10:
        return plain(
            name,
            [now](RecordStore &st) {
                return hasName(st) && (sameDay(st.readDate(lf::DayPrincipalAt), now)
                                       || sameDay(st.readDate(lf::DayInterestAt), now));
            },
            kHasName
                && (RecordFilter::dateOnDay(field("本日"), now) || RecordFilter::dateOnDay(field("本息日"), now)));
    case 11:
        return plain(
            name,
            [now](RecordStore &st) {
                return sameMonth(st.readDate(lf::RepaidAt), now) || sameMonth(st.readDate(lf::InterestPaidAt), now);
            },
            RecordFilter::dateInYearMonth(field("还时"), year, month, true)
                || RecordFilter::dateInYearMonth(field("还息时"), year, month, true));
    // A record qualifies when either yearly total is non-zero according to isZero, so tiny
    // rounding remainders are treated as zero.
    case 12:
        return plain(
            name,
            [](RecordStore &st) {
                return !isZero(st.readDouble(lf::YearPrincipal)) || !isZero(st.readDouble(lf::YearInterest));
            },
            RecordFilter::nonZero(field("b")) || RecordFilter::nonZero(field("x")));
    // The forecast fills jl before the list is copied (see buildListFile), and jl is added to the
    // fields so the forecast appears in the list.
    case 13: {
        ListDef s = plain(name, hasName, kHasName);
        s.names << QStringLiteral("jl");
        s.extra = ExtraColumn::InterestDue;
        s.longNames = false;
        // The forecast writes into the store it finds current, which must
        // be the ledger: a list left current is closed first.
        s.restore = Restore::WhenListShown;
        s.forecast = true;
        return s;
    }
    default: return std::nullopt;
    }
}

// k indexes both kSortFields and kSortCaptions at k - 1, so k = 1 gives the list "按金额排序" sorted by
// "金". Every sort list keeps only named records.
std::optional<ListDef> sortList(int k)
{
    if (k < 1 || k > 22)
        return std::nullopt;
    ListDef s = plain(QString::fromUtf8(kSortCaptions[k - 1]) + QStringLiteral("排序"), hasName, kHasName);
    s.sortField = QString::fromUtf8(kSortFields[k - 1]);
    s.restore = Restore::Always;
    s.hide = true;
    switch (k) {
    // Query kind 1278 is one of the kinds for which extraColumnFor shows the guarantee date.
    case 8:
        s.names << QStringLiteral("保");
        s.extra = ExtraColumn::GuaranteeDate;
        s.longNames = false;
        s.queryKind = 1278;
        break;
    case 9:
        s.names << QStringLiteral("展期");
        s.extra = ExtraColumn::ExtensionDate;
        break;
    // The follow-up sort replaces all fields with seven of its own, uses the custom layout, and
    // keeps only records whose 约 year is above 2001, checked in both forms.
    case 20:
        s.names = {QStringLiteral("科"), QStringLiteral("名"), QStringLiteral("金"), QStringLiteral("借"),
                   QStringLiteral("到"), QStringLiteral("约"), QStringLiteral("笔记")};
        s.layout = ListLayout::Custom;
        s.sortCond = ListCondition([](RecordStore &st) { return yearOf(st.readDate(lf::FollowUp)) > 2001; },
                                   RecordFilter::yearAbove(field("约"), 2001));
        break;
    case 22:
        s.names << QStringLiteral("第几期");
        s.extra = ExtraColumn::InstalmentDate;
        break;
    default: break;
    }
    return s;
}

// An unnamed definition gets "查询清单"; "默认" gives "默认清单".
QString listTitle(const ListDef &def)
{
    return (def.name.isEmpty() ? QStringLiteral("查询") : def.name) + QStringLiteral("清单");
}

QStringList columnChoiceCaptions()
{
    QStringList out;
    for (const auto &b : kChoiceBoxes)
        out << QString::fromUtf8(b.first);
    return out;
}

// ticked[i] belongs to box i + 1, so entries 0 to 2 are ignored and a vector shorter than 22
// leaves the remaining boxes unticked.
ListDef columnChoiceList(const std::vector<bool> &ticked)
{
    ListDef s = plain(QStringLiteral("自选"), hasName, kHasName);
    s.names = {QStringLiteral("科"), QStringLiteral("名"), QStringLiteral("金")};
    for (size_t i = 3; i < kChoiceBoxes.size(); ++i)
        if (i < ticked.size() && ticked[i])
            s.names << QString::fromUtf8(kChoiceBoxes[i].second);
    s.layout = ListLayout::Custom;
    return s;
}

// The interest estimate is written into the forecast field of every record from record 2 on, all
// in one batch, so a failed write leaves no record changed. The record that was current before is
// current again afterwards when it still exists.
bool runInterestForecast(RecordStore &ledger, const QString &dataDir, DateTime now)
{
    // Each rate table is read once for the whole pass.
    QHash<QString, std::vector<RateRow>> tables;
    // Each rate table name is looked up once, and an empty result is cached as well, so a table
    // with no path is not looked up again; records without rows get 0.
    auto table = [&](const QString &sjy) -> const std::vector<RateRow> & {
        auto it = tables.find(sjy);
        if (it == tables.end()) {
            std::vector<RateRow> rows;
            if (const QString path = rateTablePath(dataDir, sjy); !path.isEmpty())
                rows = readRateTable(path);
            it = tables.insert(sjy, std::move(rows));
        }
        return *it;
    };

    const int back = ledger.recordNumber();
    bool ok;
    {
        RecordStore::Batch batch(ledger);
        if (!batch.ok())
            return false;
        ok = true;
        // Starting at record 2 skips the header record; the loop stops at the first write that
        // fails.
        for (bool more = ledger.go(2); more && ok; more = ledger.skip()) {
            const auto &rows = table(ledger.readText(lf::RateTable));
            const float interest =
                rows.empty() ? 0.0f
                             : rateTableInterest(ledger.readDouble(lf::Balance), float(ledger.readDouble(lf::Rate)),
                                                 ruleForNature(ledger.readText(lf::Nature)),
                                                 ledger.readDate(lf::SettledTo), now, rows);
            // The float result is truncated, not rounded, before it is stored.
            ok = ledger.writeInt(lf::Forecast, truncToInt(double(interest)));
        }
        if (!ok)
            return false;  // the batch rolls back
        ok = batch.commit();
    }
    // go(back) is called only for a record number inside 1 to the record count, so an empty store
    // or a record number of 0 leaves the position where the loop ended.
    if (back >= 1 && back <= ledger.recordCount())
        ledger.go(back);
    return ok;
}

// The forecast has to run before the copy so that the copy carries the new values. Without a sort
// field the list is copied directly.
bool buildListFile(RecordStore &store, const QString &dataDir, const ListDef &def, DateTime now)
{
    if (def.forecast && !runInterestForecast(store, dataDir, now))
        return false;
    // As SQL when the definition says its conditions so.
    const bool sql = def.cond.sql && (!def.sortCond.cpp || def.sortCond.sql);
    auto copyList = [&]() {
        return sql ? writeListFileWhere(store, dataDir, *def.cond.sql, def.names, def.longNames)
                   : writeListFile(store, dataDir, def.cond, def.names, def.longNames);
    };
    if (def.sortField.isEmpty())
        return copyList();
    const RecordFilter sortFilter = def.sortCond.sql.value_or(RecordFilter());
    // Sorted lists with long names and no kept copy are made in one ordered statement; an empty
    // sort filter combined with the list filter leaves only the list filter in effect.
    if (sql && def.longNames && !def.keepSortedCopy)
        return writeListFileWhere(store, dataDir, sortFilter && *def.cond.sql, def.names, true, def.sortField);

    const QString ledgerAlias = store.currentAlias();
    const QString sorted = dataPath(dataDir, QString::fromLatin1(kSortedCopyFile));
    const QString sortedAlias = QString::fromLatin1(kSortedCopyAlias);
    // A sorted copy still open from an earlier list is closed before its file is written again.
    if (store.isOpen(sortedAlias))
        store.close(sortedAlias);
    if (!(sql ? store.copyWhere(sorted, sortFilter, {}, def.sortField) : store.sort(sorted, def.sortField, def.sortCond)))
        return false;
    if (!store.open(sorted, sortedAlias, false, ledgerPassword()))
        return false;
    // The list is then copied from the sorted copy, so the list file keeps its order.
    const bool ok = copyList();
    // With ledger field names and a successful copy, the sorted copy stays open and the ledger is
    // not selected again.
    if (def.longNames || !ok) {
        store.close(sortedAlias);
        if (store.isOpen(ledgerAlias))
            store.select(ledgerAlias);
    }
    return ok;
}

// Records below number 2 are skipped, and d counts the days from the settle date to now. The bands
// overlap, so d = 100 falls in both 2 and 3; any other value of which gives an empty report. Each
// line ends with CRLF.
QString settlementReport(RecordStore &ledger, int which, DateTime now)
{
    QString out;
    ledger.scanFields({lf::Name, lf::SettledTo, lf::Account}, [&](int no, const std::vector<Value> &v) {
        if (no < 2)
            return;
        const DateTime settled = v[1].d;
        const double d = diffDays(now, settled);
        bool take = false;
        switch (which) {
        case 1: take = d < 92; break;
        case 2: take = d > 92 && d < 183; break;
        case 3: take = d < 366; break;
        case 4: take = d > 366 && d < 732; break;
        case 5: take = d > 366 && d < 1100; break;
        case 6: take = d > 1080; break;
        default: break;
        }
        if (take)
            out += QLatin1Char(' ') + v[0].text + QStringLiteral("  息止: ") + dateText(settled)
                   + QStringLiteral("   科目帐号: ") + intText(v[2].i) + QStringLiteral("\r\n");
    });
    return out;
}

// A memo is appended straight after the name; without one the text is a padded line saying there
// is no repayment record.
QString repaymentHistoryText(const QString &name, const QString &memo)
{
    if (!memo.isEmpty())
        return name + memo;
    return QStringLiteral("\r\n\r\n\r\n             ") + name + QStringLiteral("目前没有还款记录");
}

QString journalReportText(const QString &unitName, const QString &journal)
{
    return QStringLiteral("     ") + unitName + QStringLiteral("历年还本还息流水帐\r\n") + journal;
}

}  // namespace hsb
