/*
 * Reads rate tables from grid files in the data folder and turns them into a loan's
 * stretch-by-stretch interest. The reader and checkRateTable both take the table's length from
 * rateTableRowCount, so they agree on where a table ends. rateTablePath turns a loan's sjy text
 * into a file path, or into empty text. The two ForLoan functions chain path, read and
 * rateTableStatement, and a missing file counts as an empty table.
 */
#include <QDir>
#include <QFileInfo>

#include "core/numbers.h"
#include "core/paths.h"
#include "grid/cellstore.h"
#include "interest/ratetable.h"

namespace hsb {

std::vector<RateRow> readRateTable(const QString &path)
{
    std::vector<RateRow> rows;
    CellStore grid;
    // A file that fails to load gives an empty vector, which rateTableStatement turns into no
    // stretches and a zero total.
    if (grid.load(path) != GridFileResult::Ok)
        return rows;
    const int count = rateTableRowCount(grid);
    // Grid row 0 is skipped. Rows 1 to count give the date from column 1 and the rate from column
    // 3.
    for (int r = 1; r <= count; ++r)
        rows.push_back({parseDate(grid.text(r, 1)), float(readNumber(grid.text(r, 3)))});
    return rows;
}

int rateTableRowCount(const CellStore &grid)
{
    int r = 0;
    // r counts the rows already accepted, so row r+1 is the one tested next. For example, with
    // rows 1–3 filled and row 4's rate empty the result is 3, even if row 5 is filled.
    while (r < grid.rowCount() && !grid.text(r + 1, 1).isEmpty() && !grid.text(r + 1, 3).isEmpty())
        ++r;
    return r;
}

RateTableFault checkRateTable(const CellStore &grid)
{
    DateTime before = kEmptyDate;
    const int count = rateTableRowCount(grid);
    for (int r = 1; r <= count; ++r) {
        const QString date = grid.text(r, 1);
        DateTime d = kEmptyDate;
        // The date text is trimmed before parsing, and a date that parses to the empty date is
        // refused as well.
        if (!tryParseDate(date.trimmed(), d) || isEmptyDate(d))
            return {RateTableFault::NotADate, r};
        // Equal dates on consecutive rows pass; only a strictly earlier date is a fault. The first
        // fault found ends the check.
        if (r > 1 && less(d, before))
            return {RateTableFault::OutOfOrder, r};
        before = d;
    }
    return {};
}

QString rateTablePath(const QString &dataDir, const QString &sjy)
{
    // The table is named by the loan record: a plain file name in the data
    // folder, never a path.
    if (!isPlainFileName(sjy))
        return {};
    const QString path = QDir(dataDir).filePath(sjy);
    if (!QFileInfo(path).isFile())
        return {};
    return path;
}

RateStatement rateTableStatementForLoan(const QString &dataDir, const QString &sjy, double balance, float rate,
                                        const QString &nature, DateTime settled, DateTime today)
{
    const QString path = rateTablePath(dataDir, sjy);
    const std::vector<RateRow> rows = path.isEmpty() ? std::vector<RateRow>() : readRateTable(path);
    return rateTableStatement(balance, rate, ruleForNature(nature), settled, today, rows);
}

float rateTableInterestForLoan(const QString &dataDir, const QString &sjy, double balance, float rate,
                               const QString &nature, DateTime settled, DateTime today)
{
    // The statement's total is already rounded to 2 decimals; here it is only narrowed from double
    // to float.
    return float(rateTableStatementForLoan(dataDir, sjy, balance, rate, nature, settled, today).total);
}

}  // namespace hsb
