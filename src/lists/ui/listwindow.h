// The list window: the list file shown in a grid with its heading row,
// frozen heading columns and totals row; the running sum of the selected
// cells in the tooltip; print preview, saving as a grid file, the
// spreadsheet export, and the search within the shown records. The list file
// is deleted when the window closes.
#pragma once

#include <QDialog>
#include <functional>

#include "lists/export.h"
#include "lists/listfile.h"

class QPushButton;

namespace hsb {

struct AppContext;
class LedgerHost;
class GridView;
class WindowGeometry;

class ListWindow : public QDialog {
    Q_OBJECT
public:
    // Fills the grid from dataDir/xdqd.kbt. `title` names the list in the
    // window's caption, on its printed pages and in the file names offered.
    ListWindow(AppContext &ctx, ExtraColumn extra, ListLayout layout, const QString &title,
               QWidget *parent = nullptr);
    ~ListWindow() override;

    GridView *grid() const { return grid_; }
    QPushButton *searchButton() const { return search_; }
    QPushButton *previewButton() const { return preview_; }
    QPushButton *saveButton() const { return save_; }
    QPushButton *exportButton() const { return export_; }
    WindowGeometry *geometryKeeper() const { return geometry_; }
    int recordCount() const { return info_.records; }
    const QString &title() const { return title_; }

    // "保存此表格": the first save of a run asks for the file; later saves
    // write to the same file. The window closes in every case.
    void saveTable();
    // "转为Excel表": asks for the name, writes the workbook, converts it
    // where LibreOffice is installed (with progress and a cancel button,
    // the window live meanwhile), and says where the file is.
    void exportSpreadsheet();
    // "在结果中查": copies the shown records into the result store and
    // closes the window; the caller then opens the lookup.
    void searchWithinResults();
    bool searchRequested() const { return searchRequested_; }

    // The lookup that searches within the shown records. While none is
    // installed, "在结果中查" stays disabled.
    static std::function<void(LedgerHost &)> &resultLookup();
    // The grid file remembered by the first save of the run.
    static QString &savedGridFile();

    void done(int r) override;

private:
    void selectionChanged();
    void finish();
    WorkbookConversion::Outcome convertShown(const QString &file);

    AppContext &ctx_;
    ListTableInfo info_;
    QString title_;
    GridView *grid_ = nullptr;
    QPushButton *search_ = nullptr;
    QPushButton *preview_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *export_ = nullptr;
    WindowGeometry *geometry_ = nullptr;
    bool finished_ = false;
    bool searchRequested_ = false;
};

}  // namespace hsb
