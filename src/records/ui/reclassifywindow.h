// Changing one field of many loans at once: all loans of one account
// manager to another, or all loans of one four-level class to another
// four-level or to a five-level class.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace hsb {

struct AppContext;
class WindowGeometry;

class ReclassifyWindow : public QDialog {
    Q_OBJECT
public:
    // `refresh` is the main window's "&C.刷新显示", run after a command.
    ReclassifyWindow(AppContext &ctx, std::function<void()> refresh, QWidget *parent = nullptr);

    QLineEdit *managerBox() const { return manager_; }
    QLineEdit *newManagerBox() const { return newManager_; }
    QComboBox *class4List() const { return class4_; }
    QComboBox *newClass4List() const { return newClass4_; }
    QComboBox *newClass5List() const { return newClass5_; }
    QPushButton *managerButton() const { return managerOk_; }
    QPushButton *class4Button() const { return class4Ok_; }
    QPushButton *class5Button() const { return class5Ok_; }

private:
    void run(int select, const QString &selectValue, int target, const QString &newValue);

    AppContext &ctx_;
    std::function<void()> refresh_;
    QLineEdit *manager_, *newManager_;
    QComboBox *class4_, *newClass4_, *newClass5_;
    QPushButton *managerOk_, *class4Ok_, *class5Ok_;
    WindowGeometry *geometry_ = nullptr;
};

}  // namespace hsb
