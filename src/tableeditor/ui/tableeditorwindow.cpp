/*
 * Runs the table editor as a modal dialog with two grids stacked in one area: the table and the
 * table to merge. Only one of them is visible at a time; showGrid chooses it and records it in
 * shown_. Every menu item is stored in actions_ under its caption path and calls one public
 * command. Most commands act on shown_, reload it and report to applied(), which sets modified_
 * through modifiedAfter. Commands that replace or close the table call askToSave first and stop
 * when it returns false. Files are chosen through the context's dialogs and read or written by
 * CellStore.
 */
#include "tableeditor/ui/tableeditorwindow.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <algorithm>

#include "app/context.h"
#include "core/numbers.h"
#include "grid/ui/gridview.h"

namespace hsb {

namespace {

const QString kCaption = QStringLiteral("表格");
const QString kFilter = QStringLiteral("表格文件(*.grd)");
const QString kSuffix = QStringLiteral("grd");
const QString kOpenTitle = QStringLiteral("请输入欲打开的表格文件名：");
const QString kSaveTitle = QStringLiteral("请输入欲保存到的表格文件名：");
const QString kSaveAsTitle = QStringLiteral("请输入欲另存到的表格文件名：");
const QString kSaveQuestion = QStringLiteral("文件已经被修改，是否保存？");
const QString kQuestionTitle = QStringLiteral("询问");
const QString kErrorTitle = QStringLiteral("错误");
const QString kOpenFailed = QStringLiteral("打开文件失败！");
const QString kSaveFailed = QStringLiteral("保存文件失败！");
const QString kNoMergeTable = QStringLiteral("请先确定欲并入的表格");
// Gap in pixels between the grid and the window's sides.
constexpr int kMargin = 5;
// Sizes typed beyond this (ten metres) are taken as this.
constexpr long long kMaxTenthsMm = 100000;

// A caption as assistive tools read it: no mnemonic marker, no spaces.
QString bare(QString caption)
{
    caption.remove(QLatin1Char('&'));
    caption.remove(QLatin1Char(' '));
    return caption;
}

}  // namespace

// Both file dialogs start in the context's data folder until a file has been opened or saved.
TableEditorWindow::TableEditorWindow(AppContext &ctx, QWidget *parent)
    : QDialog(parent), ctx_(ctx), tableDir_(ctx.dataDir), mergeDir_(ctx.dataDir)
{
    setWindowTitle(kCaption);
    menuBar_ = new QMenuBar(this);
    menuBar_->setNativeMenuBar(false);
    menuBar_->setAccessibleName(QStringLiteral("菜单"));
    menuBar_->setAccessibleDescription(QStringLiteral("菜单"));

    tableGrid_ = new GridView(this);
    mergeGrid_ = new GridView(this);
    mergeGrid_->setAccessibleName(QStringLiteral("欲并入子表"));
    mergeGrid_->setAccessibleDescription(QStringLiteral("欲并入子表"));
    // Both grids mark the table modified on edits and pastes, including edits made in the grid of
    // the table to merge.
    for (GridView *g : {tableGrid_, mergeGrid_}) {
        g->setEditable(true);
        g->setZoomScalesRows(true);
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &GridView::cellEdited, this, [this] { applied(TableCommand::CellEdited); });
        connect(g, &GridView::cellsPasted, this, [this] { applied(TableCommand::Paste); });
        // The lambda reads editMenu_ only when the menu is requested, so it may be connected
        // before buildMenus creates that menu.
        connect(g, &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint &pos) { editMenu_->popup(g->mapToGlobal(pos)); });
    }
    buildMenus();
    // The table grid is shown first; the merge grid stays hidden until a table to merge is loaded.
    showGrid(tableGrid_);
    resize(800, 560);
    layoutGrids();
}

void TableEditorWindow::run(AppContext &ctx, QWidget *parent)
{
    // The window lives on the stack for the modal run. When the first open is cancelled or fails,
    // the editor still opens with an empty table.
    TableEditorWindow w(ctx, parent);
    w.openTable();
    w.exec();
}

QAction *TableEditorWindow::addItem(QMenu *menu, const QString &path, const QString &caption,
                                    std::function<void()> handler)
{
    QAction *a = menu->addAction(caption);
    // The handler is copied into the connection, so the caller's std::function need not outlive
    // the call.
    connect(a, &QAction::triggered, this, [handler] { handler(); });
    // The key is the menu path plus the caption, for example "&E.编辑/&C.复制". action() looks items
    // up by this key, so two items with the same caption under one menu would share a key and the
    // later one would replace the earlier.
    actions_.insert(path + QLatin1Char('/') + caption, a);
    return a;
}

QMenu *TableEditorWindow::addMenu(QMenu *parent, const QString &path, const QString &caption)
{
    // A null parent puts the menu on the menu bar; otherwise it becomes a submenu.
    QMenu *m = parent ? parent->addMenu(caption) : menuBar_->addMenu(caption);
    m->setAccessibleName(bare(caption));
    m->setAccessibleDescription(bare(caption));
    // Top-level menus pass an empty path, so their key is the caption alone.
    const QString full = path.isEmpty() ? caption : path + QLatin1Char('/') + caption;
    actions_.insert(full, m->menuAction());
    return m;
}

void TableEditorWindow::buildMenus()
{
    const QString f = QStringLiteral("&F.文件");
    QMenu *file = addMenu(nullptr, QString(), f);
    addItem(file, f, QStringLiteral("&N.新建表格"), [this] { newTable(); });
    addItem(file, f, QStringLiteral("&O.打开表格"), [this] { openTable(); });
    addItem(file, f, QStringLiteral("&B.欲并入子表"), [this] { loadMergeTable(); });
    addItem(file, f, QStringLiteral("&S.保存表格"), [this] { saveTable(); });
    addItem(file, f, QStringLiteral("&A.另存为"), [this] { saveTableAs(); });
    addItem(file, f, QStringLiteral("&V.打印预览"), [this] { printPreview(); });
    addItem(file, f, QStringLiteral("&X.退出"), [this] { exitEditor(); });

    const QString e = QStringLiteral("&E.编辑");
    editMenu_ = addMenu(nullptr, QString(), e);
    addItem(editMenu_, e, QStringLiteral("&T.剪切"), [this] { cut(); });
    addItem(editMenu_, e, QStringLiteral("&C.复制"), [this] { copy(); });
    addItem(editMenu_, e, QStringLiteral("&V.粘贴"), [this] { paste(); });
    addItem(editMenu_, e, QStringLiteral("&M.组合"), [this] { mergeCells(); });
    addItem(editMenu_, e, QStringLiteral("&L.分解"), [this] { splitCell(); });
    addItem(editMenu_, e, QStringLiteral("&E.置表头行数"), [this] { setHeaderRows(); });
    addItem(editMenu_, e, QStringLiteral("&B.置表头列数"), [this] { setHeaderColumns(); });

    const QString d = QStringLiteral("&D.行列");
    QMenu *rows = addMenu(nullptr, QString(), d);
    addItem(rows, d, QStringLiteral("&I.插入行"), [this] { insertRow(); });
    addItem(rows, d, QStringLiteral("&L.插入列"), [this] { insertColumn(); });
    addItem(rows, d, QStringLiteral("&R.删除行"), [this] { deleteRows(); });
    addItem(rows, d, QStringLiteral("&O.删除列"), [this] { deleteColumns(); });
    addItem(rows, d, QStringLiteral("&H.置行高"), [this] { setRowHeight(); });
    addItem(rows, d, QStringLiteral("&W.置列宽"), [this] { setColumnWidth(); });

    const QString s = QStringLiteral("&S.显示比例");
    QMenu *zoomMenu = addMenu(nullptr, QString(), s);
    addItem(zoomMenu, s, QStringLiteral("&1. 50%"), [this] { zoom(0.5); });
    addItem(zoomMenu, s, QStringLiteral("&2. 100%"), [this] { zoom(1.0); });
    addItem(zoomMenu, s, QStringLiteral("&3. 200%"), [this] { zoom(2.0); });
    addItem(zoomMenu, s, QStringLiteral("&4. 等宽"), [this] { zoomToWidth(); });

    const QString c = QStringLiteral("&C.单元格");
    QMenu *cells = addMenu(nullptr, QString(), c);
    // Submenu items are keyed with the full chain, for example the cell-type item under
    // "&C.单元格/&T.单元格类型".
    const QString ct = c + QStringLiteral("/&T.单元格类型");
    addItem(addMenu(cells, c, QStringLiteral("&T.单元格类型")), ct, QStringLiteral("&T.文本型"),
            [this] { makeTextCells(); });
    const QString co = c + QStringLiteral("/&O.输入方式");
    addItem(addMenu(cells, c, QStringLiteral("&O.输入方式")), co, QStringLiteral("&1.通常型"),
            [this] { setNormalInput(); });
    const QString ca = c + QStringLiteral("/&A.对齐方式");
    QMenu *alignMenu = addMenu(cells, c, QStringLiteral("&A.对齐方式"));
    const QString alignCaptions[5] = {QStringLiteral("&1.上左"), QStringLiteral("&2.上右"), QStringLiteral("&3.中中"),
                                      QStringLiteral("&4.下左"), QStringLiteral("&5.下右")};
    for (int i = 0; i < 5; ++i) {
        // kMenuAlignments maps the item's position to its code: the third item sends 2 and the
        // fourth sends 7. The code is captured by value so each item keeps its own.
        const int code = kMenuAlignments[i];
        addItem(alignMenu, ca, alignCaptions[i], [this, code] { align(code); });
    }
    const QString cl = c + QStringLiteral("/&L.边框或线条");
    QMenu *lines = addMenu(cells, c, QStringLiteral("&L.边框或线条"));
    addItem(lines, cl, QStringLiteral("&1.添加单斜线"), [this] { setDiagonalLines(kDiagonalSingle); });
    addItem(lines, cl, QStringLiteral("&2.添加双斜线"), [this] { setDiagonalLines(kDiagonalDouble); });
    addItem(lines, cl, QStringLiteral("&B.清除斜线或交叉线"), [this] { setDiagonalLines(kDiagonalRemove); });
    addItem(cells, c, QStringLiteral("&E.本列求和"), [this] { columnSum(); });
    addItem(cells, c, QStringLiteral("&R.本列并表"), [this] { mergeTableColumn(); });
}

QAction *TableEditorWindow::action(const QString &path) const
{
    return actions_.value(path);
}

void TableEditorWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutGrids();
}

// The menu bar along the top; the grid below it, 5 px in from the sides
// and 10 px short of the bottom.
void TableEditorWindow::layoutGrids()
{
    const int barHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), barHeight);
    // In a window 800 px wide, the grid is 790 px wide and starts at x = 5. The std::max calls
    // keep the size from going negative in a window smaller than its margins.
    const QRect area(kMargin, barHeight, std::max(0, width() - 2 * kMargin),
                     std::max(0, height() - barHeight - 2 * kMargin));
    tableGrid_->setGeometry(area);
    // Both grids get the same rectangle, so switching between them needs no new layout.
    mergeGrid_->setGeometry(area);
}

void TableEditorWindow::showGrid(GridView *grid)
{
    shown_ = grid;
    tableGrid_->setVisible(grid == tableGrid_);
    mergeGrid_->setVisible(grid == mergeGrid_);
    // Reloading on every switch makes the grid show its cells as they are now, for example after
    // mergeColumn has changed the table's cells while the merge grid was visible.
    grid->reload();
}

void TableEditorWindow::applied(TableCommand command)
{
    modified_ = modifiedAfter(command, modified_);
}

bool TableEditorWindow::askToSave()
{
    if (!modified_)
        return true;
    // Cancel stops the command, and No lets it go on without saving.
    switch (ctx_.dialogs->askYesNoCancel(kSaveQuestion, kQuestionTitle, BoxIcon::Question)) {
    case Answer::Cancel: return false;
    case Answer::No: return true;
    case Answer::Yes: break;
    }
    // A cancelled file dialog or a failed save also stops the command, so unsaved changes are
    // never dropped silently.
    return save() == Saved::Yes;
}

TableEditorWindow::Saved TableEditorWindow::save()
{
    QString path = fileName_;
    // A table never saved has no file name yet, so the save dialog is shown.
    if (path.isEmpty())
        path = tableFileToSave(kSaveTitle);
    if (path.isEmpty())
        return Saved::Cancelled;
    return saveTo(path);
}

// CellStore::save writes a temporary file and puts it in place, so a
// failed save leaves the earlier file whole; the table stays marked as
// modified then, so its changes are asked about again.
TableEditorWindow::Saved TableEditorWindow::saveTo(const QString &path)
{
    if (!tableGrid_->cells().save(path)) {
        ctx_.dialogs->message(kSaveFailed, kErrorTitle, BoxIcon::Error);
        return Saved::Failed;
    }
    fileName_ = path;
    // The next open or save dialog starts in this file's folder.
    tableDir_ = QFileInfo(path).absolutePath();
    // Saving clears the modified flag.
    applied(TableCommand::Save);
    return Saved::Yes;
}

QString TableEditorWindow::tableFileToOpen(const QString &dir)
{
    QString path = ctx_.dialogs->openFile(kOpenTitle, dir, kFilter, QString(), kSuffix);
    if (path.isEmpty())
        return path;
    // A name typed without its extension means the table file.
    if (!QFileInfo::exists(path) && QFileInfo(path).suffix().isEmpty() &&
        QFileInfo::exists(path + QLatin1Char('.') + kSuffix))
        path += QLatin1Char('.') + kSuffix;
    return path;
}

QString TableEditorWindow::tableFileToSave(const QString &title)
{
    // Only the file name is offered; the folder comes from tableDir_.
    const QString initial = fileName_.isEmpty() ? QString() : QFileInfo(fileName_).fileName();
    QString path = ctx_.dialogs->saveFile(title, tableDir_, kFilter, initial);
    // "a" becomes "a.grd", while "a.txt" is kept as typed.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + kSuffix;
    return path;
}

void TableEditorWindow::newTable()
{
    if (!askToSave())
        return;
    // The table gets a fresh, empty CellStore; the merge grid and hasMergeTable_ are left alone.
    tableGrid_->cells() = CellStore();
    fileName_.clear();
    applied(TableCommand::New);
    showGrid(tableGrid_);
}

QString TableEditorWindow::readTableInto(GridView *grid, const QString &dir)
{
    // Loading the table to merge also asks about unsaved changes, because this path serves both
    // grids.
    if (!askToSave())
        return QString();
    const QString path = tableFileToOpen(dir);
    if (path.isEmpty())
        return path;
    if (grid->cells().load(path) != GridFileResult::Ok) {
        ctx_.dialogs->message(kOpenFailed, kErrorTitle, BoxIcon::Error);
        return QString();
    }
    return path;
}

void TableEditorWindow::openTable()
{
    // An empty path means the command was cancelled or the load failed, so the file name and
    // folder stay unchanged.
    const QString path = readTableInto(tableGrid_, tableDir_);
    if (path.isEmpty())
        return;
    fileName_ = path;
    tableDir_ = QFileInfo(path).absolutePath();
    applied(TableCommand::Open);
    showGrid(tableGrid_);
}

void TableEditorWindow::loadMergeTable()
{
    const QString path = readTableInto(mergeGrid_, mergeDir_);
    if (path.isEmpty())
        return;
    mergeDir_ = QFileInfo(path).absolutePath();
    hasMergeTable_ = true;
    // Through modifiedAfter, this clears the table's modified flag.
    applied(TableCommand::LoadMergeTable);
    // The merge grid stays visible until mergeTableColumn switches back to the table.
    showGrid(mergeGrid_);
}

void TableEditorWindow::saveTable()
{
    // The result is not needed here, because saveTo has already reported a failure.
    save();
}

void TableEditorWindow::saveTableAs()
{
    // Save As always asks for a name, even when the table already has one.
    const QString path = tableFileToSave(kSaveAsTitle);
    if (!path.isEmpty())
        saveTo(path);
}

void TableEditorWindow::printPreview()
{
    shown_->printPreview(this);
}

void TableEditorWindow::exitEditor()
{
    // Goes through reject() so that the menu item and the dialog's own closing ask the same
    // question.
    reject();
}

void TableEditorWindow::reject()
{
    // When the user cancels the question, the dialog stays open.
    if (askToSave())
        QDialog::reject();
}

void TableEditorWindow::onSelection(TableCommand command,
                                    const std::function<void(CellStore &, const CellRange &)> &change)
{
    const CellRange range = shown_->selectedRange();
    // With no selection, nothing changes, nothing reloads and the flag stays as it was.
    if (range.rows <= 0 || range.cols <= 0)
        return;
    change(shown_->cells(), range);
    shown_->reload();
    applied(command);
}

void TableEditorWindow::cut()
{
    onSelection(TableCommand::Cut, [this](CellStore &cells, const CellRange &range) {
        // The selected text goes to the clipboard before the cells are cleared. Only cell text is
        // emptied; other cell settings are kept.
        QGuiApplication::clipboard()->setText(shown_->copyRange(range));
        for (int r = range.row; r < range.row + range.rows; ++r)
            for (int c = range.col; c < range.col + range.cols; ++c)
                cells.setText(r, c, QString());
    });
}

void TableEditorWindow::copy()
{
    // Copying leaves the modified flag as it was, so applied() is not called.
    shown_->copySelection();
}

void TableEditorWindow::paste()
{
    // A cursor row of 0 is treated as no cursor, so there is nowhere to paste.
    if (shown_->cursorRow() == 0)
        return;
    shown_->pasteAtCursor();
    applied(TableCommand::Paste);
}

void TableEditorWindow::mergeCells()
{
    onSelection(TableCommand::MergeCells, [](CellStore &cells, const CellRange &range) { cells.merge(range); });
}

void TableEditorWindow::splitCell()
{
    const int r = shown_->cursorRow(), c = shown_->cursorColumn();
    if (r == 0)
        return;
    // Only the cell under the cursor is split, whatever the selection.
    shown_->cells().split(CellRange{r, c, 1, 1});
    shown_->reload();
    applied(TableCommand::SplitCell);
}

std::optional<long long> TableEditorWindow::askNumber(const QString &title, const QString &prompt,
                                                     const QString &initial)
{
    const std::optional<QString> typed = ctx_.dialogs->input(title, prompt, initial);
    if (!typed)
        return std::nullopt;
    // Far beyond any count or size; keeps the conversion defined.
    constexpr double kLimit = 1e12;
    // Clamping before truncToInt keeps the conversion defined even for very large entries; the
    // callers then clamp to their own ranges.
    return truncToInt(std::clamp(readNumber(*typed), -kLimit, kLimit));
}

void TableEditorWindow::setHeaderRows()
{
    const auto n = askNumber(QStringLiteral("表头行数设置"), QStringLiteral("请输入表头行数:"), QStringLiteral("0"));
    if (!n)
        return;
    // A count above the table's size is cut to it: 99 header rows on a 10-row table gives 10, and
    // −3 gives 0.
    shown_->cells().setHeaderRows(static_cast<int>(std::clamp<long long>(*n, 0, shown_->cells().rowCount())));
    shown_->reload();
    applied(TableCommand::HeaderRows);
}

void TableEditorWindow::setHeaderColumns()
{
    const auto n = askNumber(QStringLiteral("表头列数设置"), QStringLiteral("请输入表头列数:"), QStringLiteral("0"));
    if (!n)
        return;
    shown_->cells().setHeaderColumns(static_cast<int>(std::clamp<long long>(*n, 0, shown_->cells().columnCount())));
    shown_->reload();
    applied(TableCommand::HeaderColumns);
}

void TableEditorWindow::insertRow()
{
    CellStore &cells = shown_->cells();
    const int r = shown_->cursorRow();
    // With no cursor row, the new row goes after the last one (position rowCount + 1).
    cells.insertRow(r > 0 ? r : cells.rowCount() + 1);
    shown_->reload();
    applied(TableCommand::InsertRow);
}

void TableEditorWindow::insertColumn()
{
    CellStore &cells = shown_->cells();
    const int c = shown_->cursorColumn();
    cells.insertColumn(c > 0 ? c : cells.columnCount() + 1);
    shown_->reload();
    applied(TableCommand::InsertColumn);
}

void TableEditorWindow::deleteRows()
{
    onSelection(TableCommand::DeleteRows,
                [](CellStore &cells, const CellRange &range) { cells.deleteRows(range.row, range.rows); });
}

void TableEditorWindow::deleteColumns()
{
    onSelection(TableCommand::DeleteColumns,
                [](CellStore &cells, const CellRange &range) { cells.deleteColumns(range.col, range.cols); });
}

void TableEditorWindow::setRowHeight()
{
    const auto n = askNumber(QStringLiteral("新行高"), QStringLiteral("请输入新行高（单位0.1毫米）"), QString());
    // A cancelled box or a size of 0 or less changes nothing.
    if (!n || *n <= 0)
        return;
    // The cap at 100000 keeps the int cast defined. For example, 50 tenths gives 50 × 96 / 254 ≈
    // 18.9, which rounds to 19 px, and that height is applied to every selected row.
    const int px = pixelsFromTenthsMm(static_cast<int>(std::min(*n, kMaxTenthsMm)));
    onSelection(TableCommand::RowHeight,
                [px](CellStore &cells, const CellRange &range) { cells.setRowHeight(range.row, range.rows, px); });
}

void TableEditorWindow::setColumnWidth()
{
    const auto n = askNumber(QStringLiteral("新列宽"), QStringLiteral("请输入新列宽（单位0.1毫米）"), QString());
    if (!n || *n <= 0)
        return;
    // Same conversion as row heights, applied to every selected column.
    const int px = pixelsFromTenthsMm(static_cast<int>(std::min(*n, kMaxTenthsMm)));
    onSelection(TableCommand::ColumnWidth,
                [px](CellStore &cells, const CellRange &range) { cells.setColumnWidth(range.col, range.cols, px); });
}

void TableEditorWindow::zoom(double factor)
{
    // Both grids are zoomed so that switching between them keeps the same factor; this leaves the
    // modified flag as it was.
    for (GridView *g : {tableGrid_, mergeGrid_})
        g->setZoom(factor);
}

void TableEditorWindow::zoomToWidth()
{
    shown_->zoomToWidth();
}

void TableEditorWindow::makeTextCells()
{
    onSelection(TableCommand::CellType,
                [](CellStore &cells, const CellRange &range) { cells.setCellType(range, kCellText); });
}

void TableEditorWindow::setNormalInput()
{
    onSelection(TableCommand::InputFormat,
                [](CellStore &cells, const CellRange &range) { cells.setInputFormat(range, kFormatPlain); });
}

void TableEditorWindow::align(int code)
{
    onSelection(TableCommand::Alignment,
                [code](CellStore &cells, const CellRange &range) { cells.setAlignment(range, code); });
}

void TableEditorWindow::setDiagonalLines(int code)
{
    onSelection(TableCommand::DiagonalLines,
                [code](CellStore &cells, const CellRange &range) { cells.setDiagonal(range, code); });
}

void TableEditorWindow::columnSum()
{
    // The column under the cursor of the shown grid is summed into its last row. An invalid column
    // or a table of fewer than two rows changes nothing.
    if (!sumColumn(shown_->cells(), shown_->cursorColumn()))
        return;
    shown_->reload();
    applied(TableCommand::ColumnSum);
}

void TableEditorWindow::mergeTableColumn()
{
    if (!hasMergeTable_) {
        // mergeColumn cannot run before a table to merge has been loaded.
        ctx_.dialogs->message(kNoMergeTable, QString(), BoxIcon::Warning);
        return;
    }
    // The column is taken from the cursor of the shown grid, but the sums are always written into
    // the table's cells, not the merge grid's.
    if (!mergeColumn(tableGrid_->cells(), mergeGrid_->cells(), shown_->cursorColumn()))
        return;
    // Switching back reloads the table grid so that the new sums appear.
    showGrid(tableGrid_);
    applied(TableCommand::MergeColumn);
}

}  // namespace hsb
