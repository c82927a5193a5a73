#include <QDir>
#include <QFileInfo>

#include "core/numbers.h"
#include "grid/cellstore.h"
#include "interest/ratetable.h"

namespace hsb {

std::vector<RateRow> readRateTable(const QString &path)
{
    std::vector<RateRow> rows;
    CellStore grid;
    if (grid.load(path) != GridFileResult::Ok)
        return rows;
    for (int r = 1; r <= grid.rowCount(); ++r) {
        const QString date = grid.text(r, 1);
        const QString rate = grid.text(r, 3);
        if (date.isEmpty() || rate.isEmpty())
            break;
        rows.push_back({parseDate(date), float(readNumber(rate))});
    }
    return rows;
}

RateTableFault checkRateTable(const CellStore &grid)
{
    DateTime before = kEmptyDate;
    for (int r = 1; r <= grid.rowCount(); ++r) {
        const QString date = grid.text(r, 1);
        if (date.isEmpty() || grid.text(r, 3).isEmpty())
            break;
        DateTime d = kEmptyDate;
        if (!tryParseDate(date.trimmed(), d) || isEmptyDate(d))
            return {RateTableFault::NotADate, r};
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
    if (sjy.isEmpty() || sjy.contains(QLatin1Char('/')) || sjy.contains(QLatin1Char('\\'))
        || sjy == QLatin1String(".") || sjy == QLatin1String(".."))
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
    return float(rateTableStatementForLoan(dataDir, sjy, balance, rate, nature, settled, today).total);
}

}  // namespace hsb
