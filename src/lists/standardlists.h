// The fixed lists (all loans, the bad and good loans, instalments due,
// disbursements and repayments of today, this month and this year, the
// interest forecast), the 22 sort orders, the column choice, and the text
// reports on settlement, one borrower's repayments and the journal.
//
// Each list is a ListDef: the predicate over a loan record, the fields to
// copy, the extra column and the options of its command. The predicates
// read the current record of the store they are given; "today" is the
// clock value passed in when the definition is made.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/datetime.h"
#include "lists/listfile.h"
#include "store/recordstore.h"

namespace hsb {

// When a list command first goes back to the ledger (the main window's
// refresh): always, only while a list was shown (another store may be current),
// or never (a query within the results of the list shown before).
enum class Restore { Always, WhenListShown, Never };

// A list's condition: C++ over the record current, and the same condition as
// SQL where SQL can say it (the copy then runs as one statement and the C++
// form is not run). Setting the C++ form alone drops the SQL form, so the
// two never say different things.
struct ListCondition {
    RecordStore::Condition cpp;
    std::optional<RecordFilter> sql;

    ListCondition() = default;
    ListCondition(RecordStore::Condition c, std::optional<RecordFilter> f) : cpp(std::move(c)), sql(std::move(f)) {}
    ListCondition &operator=(RecordStore::Condition c)
    {
        cpp = std::move(c);
        sql.reset();
        return *this;
    }
    explicit operator bool() const { return bool(cpp) || sql.has_value(); }
    operator const RecordStore::Condition &() const { return cpp; }
};

struct ListDef {
    QString name;  // the name the admin tool takes ("默认", "放款本日", …)
    ListCondition cond;  // every definition made here has both forms
    QStringList names;  // the fields to copy, in this order
    ExtraColumn extra = ExtraColumn::None;
    ListLayout layout = ListLayout::Standard;
    bool longNames = true;
    Restore restore = Restore::WhenListShown;
    bool hide = false;
    bool forecast = false;  // the interest forecast pass runs first
    // Sorts: the list is built from the ledger sorted by this field into
    // the sorted copy (ddd.dd), taking only the records meeting sortCond.
    QString sortField;
    ListCondition sortCond;
    // The sorted copy stays in the data folder for the next sort (the
    // windows); otherwise a list with long names is sorted, selected and
    // copied by one statement, without the sorted copy.
    bool keepSortedCopy = true;
    // The kind of query the list comes from; it picks the extra column
    // (1278: the guarantee column).
    int queryKind = 0;
};

// Month difference of a date against today: 12 × years + months, days ignored.
int monthsBefore(DateTime today, DateTime d);
// The instalment date (第几期, a date text) of the current record; the empty
// date when the field is empty or no date.
DateTime instalmentDate(const RecordStore &store);

// The list's name as its window, printout and file names show it:
// "默认清单", "按金额排序清单", "自选清单"; a query's list is "查询清单".
QString listTitle(const ListDef &def);

// The names of the fixed lists, in menu order.
QStringList standardListNames();
// The fixed list by name, with "today" fixed at `now`; nothing for an unknown name.
std::optional<ListDef> standardList(const QString &name, DateTime now);
// Sort command k (1..22); nothing outside.
std::optional<ListDef> sortList(int k);
// The column choice: 科, 名, 金 and the fields of the ticked boxes 4 to 22
// (ticked[i] is box i + 1; boxes 1 to 3 are not read).
ListDef columnChoiceList(const std::vector<bool> &ticked);
// The captions of the 22 boxes of the column choice.
QStringList columnChoiceCaptions();

// The forecast pass: field jl of every record from record 2 on gets the
// interest receivable by the loan's rate table up to `now` (truncated to a
// whole number). One transaction. The current record stays where it was.
bool runInterestForecast(RecordStore &ledger, const QString &dataDir, DateTime now);

// Makes the list file for `def` from the current store (the ledger): the
// forecast pass, the sorted copy for sorts (left open under "ddd" as the
// current store when the list keeps the short names, closed otherwise),
// then the copy. With a filter the copies run as SQL. `ledgerAlias` is the ledger's alias, current again
// afterwards unless the sorted copy stays current.
bool buildListFile(RecordStore &store, const QString &dataDir, const ListDef &def, DateTime now);

// Settlement reports 1 to 6 ("&1.一季内已结息" … "&6.三年外未结息"): one line
// per loan from record 2 on whose settled-to date lies the report's number
// of days back.
QString settlementReport(RecordStore &ledger, int which, DateTime now);
// One borrower's repayment history, as the text area shows it.
QString repaymentHistoryText(const QString &name, const QString &memo);
// The journal report: five spaces, the unit name, the title line and the
// journal's text.
QString journalReportText(const QString &unitName, const QString &journal);
constexpr qint64 kJournalWarnBytes = 56000;
inline const char *kJournalTooBigMessage = "记事本太大,建议退出本程序使用写字板程序打开liushui.txt文件阅读";

}  // namespace hsb
