/*
 * Shows the calculator's rate table in a tool window and lets a click on an execution date fill
 * the calculator's end date and rate. The constructor loads the table file for the calculator's
 * loan, trims the grid to the table's rows, and appends a row dated today. Picking that last row
 * therefore ends the segment today at the last rate. cursorLanded takes the rate from the row
 * above the clicked date, because that rate is in force up to it; row 1 takes the loan's own rate.
 */
#include "interest/ui/ratepickwindow.h"

#include <QLabel>

#include "app/context.h"
#include "core/numbers.h"
#include "grid/ui/gridview.h"
#include "interest/ratetable.h"
#include "interest/ui/interestwindow.h"
#include "store/ledger.h"

namespace hsb {

RatePickWindow::RatePickWindow(AppContext &ctx, InterestWindow *calculator)
    : QWidget(calculator, Qt::Tool), ctx_(ctx), calculator_(calculator)
{
    resize(480, 320);
    auto *hint = new QLabel(QStringLiteral("用鼠标点执行日期栏，可以自动填写结止日，并自动选择执行利率"), this);
    hint->setGeometry(8, 4, 464, 20);
    const char *heads[] = {"执  行  日  期", "月  利  率‰", "备        注"};
    int x = 8;
    for (const char *h : heads) {
        auto *l = new QLabel(QString::fromUtf8(h), this);
        l->setGeometry(x, 26, 150, 20);
        x += 156;
    }
    grid_ = new GridView(this);
    grid_->setGeometry(8, 48, 464, 264);
    grid_->setAccessibleDescription(QStringLiteral("利率执行表"));

    // The loan of the calculator, not whatever record is current now.
    const QString sjy = calculator->rateTableName();
    ownRate_ = floatText(calculator->ownRate());
    CellStore &cells = grid_->cells();
    const QString path = rateTablePath(ctx_.dataDir, sjy);
    if (!path.isEmpty() && cells.load(path) == GridFileResult::Ok) {
        setWindowTitle(sjy);
        // Rows after the table's end are dropped, so the row for today
        // follows the last rate.
        const int last = rateTableRowCount(cells);
        // For example, a 10-row grid whose table ends at row 6 loses rows 7–10, so today's row
        // becomes row 7.
        if (last < cells.rowCount())
            cells.deleteRows(last + 1, cells.rowCount() - last);
    } else {
        // Without a readable table the grid starts empty. Only today's row shows, and picking it
        // gives the loan's own rate.
        cells.setSize(0, 4);
    }
    if (cells.columnCount() < 4)
        cells.setSize(cells.rowCount(), 4);
    cells.appendRow();
    cells.setText(cells.rowCount(), 1, dateText(ctx_.clock->today()));
    cells.setColumnWidth(1, 1, 150);
    cells.setColumnWidth(2, 1, 6);
    cells.setColumnWidth(3, 1, 150);
    cells.setColumnWidth(4, 1, 150);
    grid_->reload();
    // The cursor starts in column 2, and cursorLanded ignores every column except 1.
    grid_->setCursor(1, 2);
    connect(grid_, &GridView::cursorMoved, this, &RatePickWindow::cursorLanded);
}

void RatePickWindow::placeUnder(QWidget *calculator)
{
    const QRect f = calculator->frameGeometry();
    move(f.left(), f.top() + f.height());
    // The width is 80% of the calculator's, for example 484 for a 605-wide calculator. The height
    // is kept.
    resize(int(0.8 * f.width()), height());
}

void RatePickWindow::cursorLanded(int row, int col)
{
    if (col != 1 || row < 1)
        return;
    const CellStore &cells = grid_->cells();
    const DateTime date = parseDate(cells.text(row, 1));
    // The rate in force up to a date is the one on the row above it. Row 1 has none, so the loan's
    // own rate is used.
    const QString rate = row == 1 ? ownRate_ : cells.text(row - 1, 3);
    calculator_->fillEndFromPick(date, rate);
}

}  // namespace hsb
