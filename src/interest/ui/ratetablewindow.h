// The editor of the office's rate tables ("利率表1", "利率表2", … in the
// data folder): execution dates in column 1, monthly rates in column 3.
#pragma once

#include <QDialog>

class QPushButton;

namespace hsb {

struct AppContext;
class GridView;

class RateTableWindow : public QDialog {
    Q_OBJECT
public:
    explicit RateTableWindow(AppContext &ctx, QWidget *parent = nullptr);

    GridView *grid() const { return grid_; }
    QPushButton *addRowButton() const { return add_; }
    QPushButton *deleteRowButton() const { return del_; }
    QPushButton *openButton() const { return open_; }
    QPushButton *saveButton() const { return save_; }

    void addRow();
    void deleteRow();
    void openTable();
    void saveTable();

private:
    void setFormats();

    AppContext &ctx_;
    GridView *grid_;
    QPushButton *add_, *del_, *open_, *save_;
};

}  // namespace hsb
