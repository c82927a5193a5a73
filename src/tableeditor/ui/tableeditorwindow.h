// The table editor: free tables kept in grid files (".grd") edited in a
// grid, plus a second table whose columns can be added into the first. The
// window holds the table's file name and its modified flag; the arithmetic
// lives in tableeditor/tableedit.h, the cells and their file in the grid.
#pragma once

#include <QDialog>
#include <QHash>
#include <functional>
#include <optional>

#include "tableeditor/tableedit.h"

class QAction;
class QMenu;
class QMenuBar;

namespace hsb {

struct AppContext;
class GridView;

class TableEditorWindow : public QDialog {
    Q_OBJECT
public:
    explicit TableEditorWindow(AppContext &ctx, QWidget *parent = nullptr);

    // The command of the main window: the editor opens modally and asks for
    // a table to open at once.
    static void run(AppContext &ctx, QWidget *parent);

    // A menu item by its captions joined with "/", e.g. "&F.文件/&S.保存表格".
    QAction *action(const QString &path) const;
    QMenuBar *menus() const { return menuBar_; }
    QMenu *editMenu() const { return editMenu_; }
    // The grid shown: the table's, or the table to merge's between loading
    // it and adding its column.
    GridView *grid() const { return shown_; }
    GridView *tableGrid() const { return tableGrid_; }
    GridView *mergeGrid() const { return mergeGrid_; }
    bool isModified() const { return modified_; }
    QString fileName() const { return fileName_; }
    bool hasMergeTable() const { return hasMergeTable_; }

    // "&F.文件"
    void newTable();
    void openTable();
    void loadMergeTable();
    void saveTable();
    void saveTableAs();
    void printPreview();
    void exitEditor();
    // "&E.编辑"
    void cut();
    void copy();
    void paste();
    void mergeCells();
    void splitCell();
    void setHeaderRows();
    void setHeaderColumns();
    // "&D.行列"
    void insertRow();
    void insertColumn();
    void deleteRows();
    void deleteColumns();
    void setRowHeight();
    void setColumnWidth();
    // "&S.显示比例"
    void zoom(double factor);
    void zoomToWidth();
    // "&C.单元格"
    void makeTextCells();
    void setNormalInput();
    void align(int code);
    void setDiagonalLines(int code);
    void columnSum();
    void mergeTableColumn();

    // Closing the window in any way asks about unsaved changes first.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Saved { Yes, Cancelled, Failed };

    void buildMenus();
    QAction *addItem(QMenu *menu, const QString &path, const QString &caption, std::function<void()> handler);
    QMenu *addMenu(QMenu *parent, const QString &path, const QString &caption);
    void layoutGrids();
    void showGrid(GridView *grid);
    void applied(TableCommand command);
    // The save question; false when the command is to stop.
    bool askToSave();
    Saved save();
    Saved saveTo(const QString &path);
    QString tableFileToOpen(const QString &dir);
    // After the save question, reads a chosen table file into grid's cells;
    // the file read, or empty when the command ends (cancelled or failed).
    QString readTableInto(GridView *grid, const QString &dir);
    QString tableFileToSave(const QString &title);
    // The input box of the header counts and the sizes; nothing when
    // cancelled.
    std::optional<long long> askNumber(const QString &title, const QString &prompt, const QString &initial);
    // Runs `change` on the shown grid's selected cells and marks the table.
    void onSelection(TableCommand command, const std::function<void(CellStore &, const CellRange &)> &change);

    AppContext &ctx_;
    QMenuBar *menuBar_ = nullptr;
    QMenu *editMenu_ = nullptr;
    QHash<QString, QAction *> actions_;
    GridView *tableGrid_ = nullptr;
    GridView *mergeGrid_ = nullptr;
    GridView *shown_ = nullptr;
    QString fileName_;
    QString tableDir_;  // where the first file dialog starts
    QString mergeDir_;  // where the second one starts
    bool modified_ = false;
    bool hasMergeTable_ = false;
};

}  // namespace hsb
