// Rate tables: for one kind of loan, the dates from which each monthly rate
// was executed ("利率表1", "利率表2", … in the data folder), and the interest
// a loan has accrued since its interest-settled date across the rate changes
// of its table.
#pragma once

#include <QString>
#include <vector>

#include "core/datetime.h"
#include "interest/daycount.h"

namespace hsb {

// One row of a table: the rate (monthly, per mille) applies from `date` on.
struct RateRow {
    DateTime date = kEmptyDate;
    float rate = 0.0f;
};

// Interest accrued on `balance` from the day after `settled` up to, not
// including, `today`, following the table `rows` (ascending dates; not
// checked). Before the table's first date the loan's own rate applies; rows
// dated after today are not in force yet and are left out. The sum is kept
// in single precision and rounded to 2 decimals; an empty table gives 0.
// Settled up to today gives 0; settled beyond today gives the interest of
// the days after today as a negative amount (interest taken in advance).
float rateTableInterest(double balance, float ownRate, DayRule rule, DateTime settled, DateTime today,
                        const std::vector<RateRow> &rows);

// What is wrong with a table as typed, found row by row over the rows a
// reading takes (from row 1 until the first row whose column 1 or column 3
// is empty): a date cell that holds no date (or the empty date), or a date
// earlier than the row before. Row 0 when the table is sound.
struct RateTableFault {
    enum Kind { None, NotADate, OutOfOrder };
    Kind kind = None;
    int row = 0;
};
class CellStore;
RateTableFault checkRateTable(const CellStore &grid);

// Reads a table file (a grid file): rows from 1 until the first row whose
// column 1 or column 3 is empty; column 1 is the date, column 3 the rate.
// A missing or unreadable file gives no rows.
std::vector<RateRow> readRateTable(const QString &path);

// A loan names its rate table by the table's file name in `sjy`: the
// refusal of a file name longer than that field holds ("利率表名最多10个汉字
// (20字节),请缩短"), the empty text when it fits.
QString rateTableNameTooLong(const QString &fileName);

// The rate-table interest of one loan: `sjy` names its table in `dataDir`,
// `nature` is its `性` (collective exactly when "集体"). 0 when `sjy` is
// empty, names no file in the folder (a name with a path separator, "." or
// ".." is refused), or the table has no rows.
float rateTableInterestForLoan(const QString &dataDir, const QString &sjy, double balance, float rate,
                               const QString &nature, DateTime settled, DateTime today);

}  // namespace hsb
