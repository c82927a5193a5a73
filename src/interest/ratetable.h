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
// The total of rateTableStatement() for the same values.
float rateTableInterest(double balance, float ownRate, DayRule rule, DateTime settled, DateTime today,
                        const std::vector<RateRow> &rows);

// One stretch of that interest: the days from `from` (counted) to `to` (not
// counted) at one rate. Settled beyond today, the one stretch runs from the
// day after today to the day after `settled` with negative days.
struct RateSegment {
    DateTime from = kEmptyDate;
    DateTime to = kEmptyDate;
    int days = 0;                  // by the loan's rule
    int row = 0;                   // the table row (from 1) whose rate applies; 0: the loan's own rate
    DateTime rowDate = kEmptyDate; // that row's execution date (empty for the loan's own rate)
    float rate = 0.0f;
    float amount = 0.0f;           // days x balance x rate / 30000, held in single precision, unrounded
    QString formula;               // as the calculator writes it (segmentFormula)
};

// The interest of rateTableInterest() stretch by stretch. Rounding happens
// once, at the end: each stretch is kept unrounded in single precision, the
// stretches are added in single precision (`unrounded`), and only that sum
// is rounded to 2 decimals (`total`), so the stretches rounded one by one
// may add up to a fen more or less than the total.
struct RateStatement {
    DayRule rule = DayRule::Individual;
    double balance = 0.0;
    float ownRate = 0.0f;
    DateTime settled = kEmptyDate;
    DateTime today = kEmptyDate;
    std::vector<RateSegment> segments;  // in date order; none for an empty table
    float unrounded = 0.0f;
    double total = 0.0;
};
RateStatement rateTableStatement(double balance, float ownRate, DayRule rule, DateTime settled, DateTime today,
                                 const std::vector<RateRow> &rows);

class CellStore;
// The rows of a table as typed: a table runs from row 1 up to, not
// including, the first row whose date (column 1) or rate (column 3) is
// empty. Whatever follows is not part of it.
int rateTableRowCount(const CellStore &grid);

// What is wrong with a table as typed, found row by row over the rows of
// rateTableRowCount(): a date cell that holds no date (or the empty date), or a date
// earlier than the row before. Row 0 when the table is sound.
struct RateTableFault {
    enum Kind { None, NotADate, OutOfOrder };
    Kind kind = None;
    int row = 0;
};
RateTableFault checkRateTable(const CellStore &grid);

// Reads a table file (a grid file): the rows of rateTableRowCount(), column
// 1 the date, column 3 the rate.
// A missing or unreadable file gives no rows.
std::vector<RateRow> readRateTable(const QString &path);

// The file of the table `sjy` names in `dataDir`: a plain file name in the
// folder, never a path (isPlainFileName). Empty when `sjy` is empty, refused, or names no file.
QString rateTablePath(const QString &dataDir, const QString &sjy);
// A loan names its rate table by the table's file name in `sjy`: the
// refusal of a file name longer than that field holds ("利率表名最多10个汉字
// (20字节),请缩短"), the empty text when it fits.
QString rateTableNameTooLong(const QString &fileName);

// The rate-table interest of one loan: `sjy` names its table in `dataDir`,
// `nature` is its `性` (collective exactly when "集体"). 0 when the table has
// no file (rateTablePath) or no rows.
float rateTableInterestForLoan(const QString &dataDir, const QString &sjy, double balance, float rate,
                               const QString &nature, DateTime settled, DateTime today);
// The same, stretch by stretch.
RateStatement rateTableStatementForLoan(const QString &dataDir, const QString &sjy, double balance, float rate,
                                        const QString &nature, DateTime settled, DateTime today);

}  // namespace hsb
