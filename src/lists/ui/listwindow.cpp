#include "lists/ui/listwindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolTip>
#include <algorithm>

#include "app/context.h"
#include "app/ui/windowgeometry.h"
#include "core/numbers.h"
#include "grid/print/listprint.h"
#include "grid/ui/gridview.h"
#include "lists/export.h"
#include "store/ledger.h"

namespace hsb {

namespace {

QPushButton *button(QWidget *parent, const QString &caption, QRect r)
{
    auto *b = new QPushButton(caption, parent);
    b->setGeometry(r);
    b->setAccessibleName(caption);
    b->setAccessibleDescription(caption);
    return b;
}

// Exports of more records than this show a progress dialog.
constexpr int kProgressFrom = 2000;
// Wide enough for the progress boxes' title and the program's name.
constexpr int kProgressWidth = 400;

// Widens every column that is narrower than the texts it shows, so dates,
// account numbers and spaced-out headings are read whole. The heading, the
// first records and the totals row are measured (the records of a long
// list are alike); a column is never made wider than kWidest, longer texts
// (addresses, repayment histories) are read in the tooltip.
void widenToTexts(CellStore &cells, const QFontMetrics &fm)
{
    constexpr int kRowsMeasured = 400, kPadding = 12, kWidest = 400;
    const int rows = cells.rowCount();
    for (int c = 1; c <= cells.columnCount(); ++c) {
        int widest = 0;
        auto measure = [&](int r) { widest = std::max(widest, fm.horizontalAdvance(cells.text(r, c))); };
        for (int r = 1; r <= std::min(rows, kRowsMeasured); ++r)
            measure(r);
        if (rows > kRowsMeasured)
            measure(rows);
        const int needed = std::min(widest + kPadding, kWidest);
        if (cells.columnWidth(c) < needed)
            cells.setColumnWidth(c, 1, needed);
    }
}

}  // namespace

std::function<void(LedgerHost &)> &ListWindow::resultLookup()
{
    static std::function<void(LedgerHost &)> lookup;
    return lookup;
}

QString &ListWindow::savedGridFile()
{
    static QString file;
    return file;
}

ListWindow::ListWindow(AppContext &ctx, ExtraColumn extra, ListLayout layout, const QString &title,
                       QWidget *parent)
    : QDialog(parent), ctx_(ctx), title_(title)
{
    resize(945, 670);
    grid_ = new GridView(this);
    grid_->setGeometry(0, 0, 945, 620);
    grid_->setAccessibleName(QStringLiteral("清单"));
    grid_->setAccessibleDescription(QStringLiteral("清单"));
    search_ = button(this, QStringLiteral("在结果中查"), QRect(30, 630, 130, 30));
    preview_ = button(this, QStringLiteral("打印预览"), QRect(270, 630, 130, 30));
    save_ = button(this, QStringLiteral("保存此表格"), QRect(510, 630, 130, 30));
    export_ = button(this, QStringLiteral("转为Excel表"), QRect(750, 630, 130, 30));

    geometry_ = new WindowGeometry(this, ctx_.path(QString::fromLatin1(kLayoutIni)), windows::ListWindow);
    geometry_->recordLayout();
    geometry_->applySaved();

    fillListCells(*ctx_.store, ctx_.dataDir, extra, layout, grid_->cells(), &info_);
    widenToTexts(grid_->cells(), grid_->fontMetrics());
    grid_->reload();
    search_->setEnabled(layout == ListLayout::Standard && bool(resultLookup()));

    QToolTip::setFont(QFont(QStringLiteral("宋体"), 18));
    setWindowTitle(ctx_.unitName + QStringLiteral("禾穗簿  ") + title_);

    connect(grid_, &GridView::selectionChanged, this, &ListWindow::selectionChanged);
    connect(search_, &QPushButton::clicked, this, &ListWindow::searchWithinResults);
    connect(preview_, &QPushButton::clicked, this, [this] {
        const DateTime today = ctx_.clock->today();
        grid_->printListPreview(this, listPrintTitle(ctx_.unitName, title_, today), listDocumentName(title_, today));
    });
    connect(save_, &QPushButton::clicked, this, &ListWindow::saveTable);
    connect(export_, &QPushButton::clicked, this, &ListWindow::exportSpreadsheet);
}

ListWindow::~ListWindow()
{
    finish();
}

void ListWindow::selectionChanged()
{
    // The selected cells themselves: the cursor is where the last click
    // landed, which a shift-click leaves at the far end of the block.
    const QString tip = selectionTip(grid_->cells(), grid_->selectedRanges());
    if (!tip.isNull())
        grid_->setToolTip(tip);
}

void ListWindow::saveTable()
{
    QString &remembered = savedGridFile();
    QString file = remembered;
    if (file.isEmpty()) {
        const QString chosen = ctx_.dialogs->saveFile(QStringLiteral("请输入欲保存到的表格文件名："),
                                                      QDir::currentPath(), QStringLiteral("表格文件(*.grd)"));
        if (chosen.isEmpty()) {
            close();
            return;
        }
        file = chosen + QStringLiteral(".grd");
    }
    if (grid_->cells().save(file))
        remembered = file;
    else
        ctx_.dialogs->message(QStringLiteral("保存文件失败！"), QStringLiteral("错误"), BoxIcon::Error);
    close();
}

void ListWindow::exportSpreadsheet()
{
    const auto typed = ctx_.dialogs->input(QStringLiteral("请输入:欲保存的电子表格名称"),
                                           QStringLiteral("注意:请记清文件的全路径如果已存在相同名称的电子表格将会被覆盖"),
                                           QDir::currentPath() + QStringLiteral("/电子表格1"));
    if (!typed)
        return;
    const QString file = exportFileName(*typed);
    bool ok = false;
    {
        std::unique_ptr<QProgressDialog> progress;
        if (info_.records >= kProgressFrom) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("正在写入电子表格…"), QString(), 0,
                                                         info_.records, this);
            progress->setWindowTitle(QStringLiteral("转为Excel表"));
            progress->setMinimumWidth(kProgressWidth);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(300);
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ok = writeSpreadsheet(*ctx_.store, ctx_.dataDir, file, [&](int done, int) {
            if (progress)
                progress->setValue(done);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        QApplication::restoreOverrideCursor();
    }
    if (!ok) {
        ctx_.dialogs->message(QStringLiteral("转换失败"));
        return;
    }
    ctx_.dialogs->message(exportMessage(convertShown(file), QFileInfo(file).absoluteFilePath()));
}

WorkbookConversion::Outcome ListWindow::convertShown(const QString &file)
{
    // Where LibreOffice is installed the file becomes a native workbook;
    // the window stays live meanwhile and the officer may cancel.
    WorkbookConversion conversion(file);
    if (!conversion.start())
        return conversion.outcome();
    QProgressDialog progress(QStringLiteral("正在转换为Excel格式,请稍候…"), QStringLiteral("取消"), 0, 0, this);
    progress.setWindowTitle(QStringLiteral("转为Excel表"));
    progress.setMinimumWidth(kProgressWidth);  // the title shows whole
    progress.setAccessibleName(QStringLiteral("转换进度"));
    progress.setAccessibleDescription(QStringLiteral("转换进度"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QEventLoop loop;
    connect(&conversion, &WorkbookConversion::finished, &loop, &QEventLoop::quit);
    connect(&progress, &QProgressDialog::canceled, &conversion, &WorkbookConversion::cancel);
    progress.show();
    loop.exec();
    return conversion.outcome();
}

void ListWindow::searchWithinResults()
{
    makeResultStore(*ctx_.store, ctx_.dataDir);
    searchRequested_ = true;
    close();
}

void ListWindow::done(int r)
{
    finish();
    QDialog::done(r);
}

void ListWindow::finish()
{
    if (finished_)
        return;
    finished_ = true;
    // The grid reads its rows from the list file: it lets go of it first.
    grid_->cells().clear();
    removeListFile(*ctx_.store, ctx_.dataDir);
}

}  // namespace hsb
