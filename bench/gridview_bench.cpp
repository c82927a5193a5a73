// How long the grid view takes on a large table (100000 rows x 20 columns,
// one frozen header row and column): building and loading it, showing it,
// scrolling to the bottom, moving the cursor to the middle. Beside each
// figure the same steps on a bare QTableView over a model that reads the
// same cells (what Qt's own view costs on the same data), alternating
// rounds, and the ratio.
//
//   gridview_bench [rows] [rounds]      (default 100000 rows, 3 rounds)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "grid/cellstore.h"
#include "grid/ui/gridview.h"

using namespace hsb;

namespace {

constexpr int kColumns = 20;

// The bare view's model: the texts of the cell store, nothing more.
class CellsModel : public QAbstractTableModel {
public:
    explicit CellsModel(const CellStore &cells) : cells_(cells) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : cells_.rowCount(); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : cells_.columnCount();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return cells_.text(index.row() + 1, index.column() + 1);
    }

private:
    const CellStore &cells_;
};

// Shows the view and lets the platform expose and paint it.
void showNow(QWidget &view)
{
    view.resize(800, 600);
    view.show();
    QElapsedTimer waited;
    waited.start();
    while (!(view.windowHandle() && view.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
}

struct Steps {
    double build = 0, show = 0, scroll = 0, jump = 0;
    double total() const { return build + show + scroll + jump; }
};

Steps timeGrid(CellStore &cells, int rows)
{
    Steps s;
    QElapsedTimer t;
    t.start();
    GridView view(cells);
    view.reload();
    s.build = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    showNow(view);
    s.show = double(t.nsecsElapsed()) / 1e6;
    auto *main = view.findChild<QTableView *>(QStringLiteral("gridMain"));
    t.restart();
    main->scrollToBottom();
    main->viewport()->repaint();
    s.scroll = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    view.setCursor(rows / 2, kColumns / 2);
    main->viewport()->repaint();
    s.jump = double(t.nsecsElapsed()) / 1e6;
    return s;
}

Steps timeBare(const CellStore &cells, int rows)
{
    Steps s;
    QElapsedTimer t;
    t.start();
    CellsModel model(cells);
    QTableView view;
    view.setModel(&model);
    s.build = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    showNow(view);
    s.show = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    view.scrollToBottom();
    view.viewport()->repaint();
    s.scroll = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    view.setCurrentIndex(model.index(rows / 2 - 1, kColumns / 2 - 1));
    view.scrollTo(view.currentIndex());
    view.viewport()->repaint();
    s.jump = double(t.nsecsElapsed()) / 1e6;
    return s;
}

void print(const char *step, double grid, double bare)
{
    std::printf("%-18s grid view %9.1f ms   bare QTableView %9.1f ms   ratio %6.2f\n", step, grid, bare,
                bare > 0 ? grid / bare : 0.0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;

    CellStore cells;
    cells.setSize(rows, kColumns);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= kColumns; ++c)
            cells.setText(r, c, QStringLiteral("第%1行%2列").arg(r).arg(c));
    cells.setHeaderRows(1);
    cells.setHeaderColumns(1);

    // Best of the rounds for each, the two taking turns.
    Steps grid, bare;
    for (int i = 0; i < rounds; ++i) {
        const Steps g = timeGrid(cells, rows);
        const Steps b = timeBare(cells, rows);
        if (i == 0 || g.total() < grid.total())
            grid = g;
        if (i == 0 || b.total() < bare.total())
            bare = b;
    }
    std::printf("%d x %d cells, best of %d rounds\n", rows, kColumns, rounds);
    print("build and load", grid.build, bare.build);
    print("show", grid.show, bare.show);
    print("scroll to bottom", grid.scroll, bare.scroll);
    print("jump to middle", grid.jump, bare.jump);
    print("all", grid.total(), bare.total());
    return 0;
}
