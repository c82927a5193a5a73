// The column choice: 22 check boxes for the columns of a list of all loans
// (the first three are always present) and "确定", which shows the list.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;

namespace hsb {

struct AppContext;
struct ListDef;
class WindowGeometry;

class ColumnChoiceWindow : public QDialog {
    Q_OBJECT
public:
    // `show` runs the chosen list (and returns when its window has closed).
    ColumnChoiceWindow(AppContext &ctx, std::function<void(const ListDef &)> show, QWidget *parent = nullptr);

    QCheckBox *box(int number) const { return boxes_.at(size_t(number - 1)); }  // 1..22
    QPushButton *okButton() const { return ok_; }
    WindowGeometry *geometryKeeper() const { return geometry_; }

    void confirm();

private:
    std::function<void(const ListDef &)> show_;
    std::vector<QCheckBox *> boxes_;
    QPushButton *ok_ = nullptr;
    WindowGeometry *geometry_ = nullptr;
};

}  // namespace hsb
