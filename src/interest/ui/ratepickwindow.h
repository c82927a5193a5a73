// The loan's rate table beside the interest calculator: a click on an
// execution date fills the calculator's end date and the rate in force
// before that date.
#pragma once

#include <QWidget>

class QLabel;

namespace hsb {

struct AppContext;
class GridView;
class InterestWindow;

class RatePickWindow : public QWidget {
    Q_OBJECT
public:
    RatePickWindow(AppContext &ctx, InterestWindow *calculator);

    GridView *grid() const { return grid_; }
    // Same left edge as the calculator, right under it, 0.8 of its width.
    void placeUnder(QWidget *calculator);
    // The grid's cursor landed on (row, col).
    void cursorLanded(int row, int col);

private:
    AppContext &ctx_;
    InterestWindow *calculator_;
    GridView *grid_;
    QString ownRate_;
};

}  // namespace hsb
