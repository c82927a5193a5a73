/*
 * Edits one rate table in a GridView whose CellStore holds the data. On construction it loads
 * "利率表1" from the data folder if that file exists and loads cleanly; otherwise it starts from an
 * empty 20-by-4 grid. Adding, deleting and opening each change the store, reapply the column input
 * formats and then reload the view, which shows the store's contents only after that reload.
 * Saving refuses any table that checkRateTable faults and any file name that rateTableNameTooLong
 * rejects, and the dialog closes only after a successful write. The window title holds the current
 * file's name and is offered as the default save name.
 */
#include "interest/ui/ratetablewindow.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "app/context.h"
#include "grid/ui/gridview.h"
#include "interest/ratetable.h"

namespace hsb {

namespace {

// The hint shown above the grid gives the 20080808 date format, says that more tables are made by
// saving under new names, and asks that execution dates run from earliest to latest.
const char *kHint =
    "日期格式为 20080808 新建利率表可以在现有表格上修改,保存时另起文件名为利率表2,利率表3...即可,您可以设置若干张利率表,"
    "供不同类型的贷款执行,比如个体贷款利率表,流动资金利率表,固定资产贷款利率表,一年期贷款利率表,三年期贷款利率表,等等,"
    "每个贷户根据其贷款的特性选择执行其中之一,系统即会即时算出应收利息.注意!!!利率表中的执行日期请务必保持由前到后的顺序,"
    "否则不保证计算的准确性.";

}  // namespace

RateTableWindow::RateTableWindow(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    resize(640, 480);
    auto *hint = new QLabel(QString::fromUtf8(kHint), this);
    hint->setWordWrap(true);
    hint->setGeometry(8, 4, 624, 64);
    // The heading labels step 156 apart, so x runs 8, 164, 320, with a 6-wide gap between 150-wide
    // labels.
    const char *heads[] = {"执 行  日  期", " 月  利  率‰", "备      注"};
    int x = 8;
    for (const char *h : heads) {
        auto *l = new QLabel(QString::fromUtf8(h), this);
        l->setGeometry(x, 72, 150, 20);
        x += 156;
    }
    grid_ = new GridView(this);
    grid_->setGeometry(8, 94, 624, 330);
    grid_->setEditable(true);
    grid_->setAccessibleDescription(QStringLiteral("利率表"));
    add_ = new QPushButton(QStringLiteral("添加一行"), this);
    add_->setGeometry(8, 436, 100, 30);
    del_ = new QPushButton(QStringLiteral("删去一行"), this);
    del_->setGeometry(116, 436, 100, 30);
    open_ = new QPushButton(QStringLiteral("打开"), this);
    open_->setGeometry(224, 436, 100, 30);
    save_ = new QPushButton(QStringLiteral("保存表格"), this);
    save_->setGeometry(332, 436, 100, 30);
    // A dialog's push buttons are auto-default, so Enter pressed while editing a cell could
    // otherwise trigger one of these buttons.
    for (QPushButton *b : {add_, del_, open_, save_})
        b->setAutoDefault(false);
    connect(add_, &QPushButton::clicked, this, &RateTableWindow::addRow);
    connect(del_, &QPushButton::clicked, this, &RateTableWindow::deleteRow);
    connect(open_, &QPushButton::clicked, this, &RateTableWindow::openTable);
    connect(save_, &QPushButton::clicked, this, &RateTableWindow::saveTable);

    CellStore &cells = grid_->cells();
    const QString first = ctx_.path(QStringLiteral("利率表1"));
    // If the load fails, the title stays empty and the grid is a fresh 20-by-4 one, so saveTable
    // proposes "利率表1" as the name.
    if (QFile::exists(first) && cells.load(first) == GridFileResult::Ok) {
        setWindowTitle(QStringLiteral("利率表1"));
    } else {
        cells.setSize(20, 4);
    }
    // These widths are set after either the load or setSize, so they replace any widths that came
    // from a loaded file.
    cells.setColumnWidth(1, 1, 150);
    cells.setColumnWidth(2, 1, 6);
    cells.setColumnWidth(3, 1, 150);
    cells.setColumnWidth(4, 1, 150);
    setFormats();
    grid_->reload();
}

// The input formats cover rows 1 to the current rowCount, with dates in column 1 and decimals in
// column 3, so they must be reapplied after any change that adds rows.
void RateTableWindow::setFormats()
{
    CellStore &cells = grid_->cells();
    const int rows = cells.rowCount();
    // An empty grid has no range to format.
    if (rows < 1)
        return;
    cells.setInputFormat({1, 1, rows, 1}, kFormatDateTime);
    // A loaded file with fewer than 3 columns gets only the date format.
    if (cells.columnCount() >= 3)
        cells.setInputFormat({1, 3, rows, 1}, kFormatDecimal);
}

void RateTableWindow::addRow()
{
    // The new row goes at the end, and setFormats runs again so that it also gets date and decimal
    // input.
    grid_->cells().appendRow();
    setFormats();
    grid_->reload();
}

void RateTableWindow::deleteRow()
{
    CellStore &cells = grid_->cells();
    // Only the last row is removed; with no rows nothing is deleted, but the view is still
    // reloaded.
    if (cells.rowCount() > 0)
        cells.deleteRows(cells.rowCount(), 1);
    grid_->reload();
}

void RateTableWindow::openTable()
{
    const QString path = ctx_.dialogs->openFile(QStringLiteral("打开"), ctx_.dataDir, QStringLiteral("利率表?"),
                                                QStringLiteral("利率表?"));
    if (path.isEmpty())
        return;
    const GridFileResult r = grid_->cells().load(path);
    // An unreadable or foreign file gets a warning, and the title and formats are left as they
    // were.
    if (r != GridFileResult::Ok) {
        ctx_.dialogs->message(QStringLiteral("该文件不是利率表,无法打开"), QStringLiteral("抱歉："), BoxIcon::Warning);
        return;
    }
    setFormats();
    grid_->reload();
    // The title becomes the opened file's name, which saveTable then offers as the default name.
    setWindowTitle(QFileInfo(path).fileName());
}

void RateTableWindow::saveTable()
{
    // A date that reads as no date, or rows out of order, would silently
    // give wrong interest: the table is not saved until they are put right.
    const RateTableFault fault = checkRateTable(grid_->cells());
    // fault.row is the grid row shown to the user in the message.
    if (fault.kind == RateTableFault::NotADate) {
        ctx_.dialogs->message(QStringLiteral("第%1行的执行日期不是日期,请按 20080808 的格式输入").arg(fault.row),
                              QStringLiteral("抱歉："), BoxIcon::Warning);
        return;
    }
    if (fault.kind == RateTableFault::OutOfOrder) {
        ctx_.dialogs->message(
            QStringLiteral("第%1行的执行日期早于上一行,利率表中的执行日期请保持由前到后的顺序").arg(fault.row),
            QStringLiteral("抱歉："), BoxIcon::Warning);
        return;
    }
    // The suggested name is the current title, or "利率表1" when no table has been loaded.
    const QString path = ctx_.dialogs->saveFile(QStringLiteral("保存表格"), ctx_.dataDir, QString(),
                                                windowTitle().isEmpty() ? QStringLiteral("利率表1") : windowTitle());
    if (path.isEmpty())
        return;
    // A loan could not name a table whose name is longer than it holds.
    const QString tooLong = rateTableNameTooLong(QFileInfo(path).fileName());
    // A non-empty result is itself the message to show.
    if (!tooLong.isEmpty()) {
        ctx_.dialogs->message(tooLong, QStringLiteral("抱歉："), BoxIcon::Warning);
        return;
    }
    if (!grid_->cells().save(path)) {
        ctx_.dialogs->message(QStringLiteral("保存失败,请重试"), QStringLiteral("抱歉："), BoxIcon::Warning);
        return;
    }
    // The dialog closes only after a successful save, so after any refusal or failure the edits
    // stay open.
    close();
}

}  // namespace hsb
