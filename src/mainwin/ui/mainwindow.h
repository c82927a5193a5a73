// The ledger browser and hub of the program: it owns the ledger for the
// whole run, fills the four quick-search boxes, shows the chosen borrower
// and offers every other function through its menus.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QFrame;
class QMenu;
class QAction;
class QTimer;
class QSystemTrayIcon;

namespace hsb {

struct AppContext;
class CellStore;
class GridView;
class LoanListModel;
class WindowGeometry;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Runs the start-up: geometry, month folders, ledger creation or
    // upgrade, loading. The login window, when given, is destroyed.
    MainWindow(AppContext &ctx, QWidget *login = nullptr);
    ~MainWindow() override;

    // Routines the other windows call.
    void refresh();
    void restoreNormalView();
    void loadBrowser();
    void textView();
    void showBorrower();
    void updateCaption();
    // Shutdown: purge, close, delete the working stores, farewell, leave
    // the ledger protected, end. Runs once.
    void shutdown();

    // The action of a menu item, by its path of captions joined with "/",
    // e.g. "&Y.程序运行/&C.刷新显示".
    QAction *action(const QString &path) const;
    QMenu *runMenu() const { return runMenu_; }
    QMenu *otherMenu() const { return otherMenu_; }
    QMenu *contextMenu() const { return contextMenu_; }

    QComboBox *nameBox() const { return nameBox_; }
    QComboBox *accountBox() const { return accountBox_; }
    QComboBox *identityBox() const { return identityBox_; }
    QComboBox *phoneBox() const { return phoneBox_; }
    QLineEdit *nameLine() const { return nameLine_; }
    QPlainTextEdit *textArea() const { return textArea_; }
    QTreeWidget *villageTree() const { return tree_; }
    QLabel *valueLabel(const QString &caption) const;  // caption without spaces, e.g. "客户地址"
    QPushButton *button(const QString &caption) const;  // reminder and paging buttons by caption
    WindowGeometry *geometryKeeper() const { return geometry_; }
    GridView *printGrid() const { return printGrid_; }
    bool startedOk() const { return startedOk_; }

    // Overridable in tests: start the desktop calculator.
    std::function<bool()> startCalculator;

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    QAction *addItem(QMenu *menu, const QString &path, const QString &caption,
                     std::function<void()> handler = {});
    QMenu *addSub(QMenu *menu, const QString &path, const QString &caption);
    void startUp(QWidget *login);
    bool ensureLedger();
    void selectIndex(int index);
    void showHelp(int mode);
    void runCalculator();
    void applyExtraSizes();

    AppContext &ctx_;
    bool startedOk_ = false;
    bool shutDown_ = false;
    QWidget *central_ = nullptr;
    WindowGeometry *geometry_ = nullptr;
    QHash<QString, QAction *> actions_;
    QMenu *runMenu_ = nullptr;
    QMenu *otherMenu_ = nullptr;
    QMenu *contextMenu_ = nullptr;

    QComboBox *nameBox_ = nullptr;
    QComboBox *accountBox_ = nullptr;
    QComboBox *identityBox_ = nullptr;
    QComboBox *phoneBox_ = nullptr;
    LoanListModel *names_ = nullptr;
    LoanListModel *accounts_ = nullptr;
    LoanListModel *identities_ = nullptr;
    LoanListModel *phones_ = nullptr;
    QLineEdit *nameLine_ = nullptr;
    QToolButton *treeDown_ = nullptr;
    QToolButton *treeUp_ = nullptr;
    QTreeWidget *tree_ = nullptr;
    QPlainTextEdit *textArea_ = nullptr;
    QFrame *rightFrame_ = nullptr;
    QLabel *rateLine_ = nullptr;
    QLabel *photo1_ = nullptr;
    QLabel *photo2_ = nullptr;
    QLabel *photoCaption_ = nullptr;
    QTreeWidget *summaryList_ = nullptr;
    QHash<QString, QLabel *> values_;
    QList<QLabel *> captions_;
    QHash<QString, QPushButton *> buttons_;
    GridView *printGrid_ = nullptr;
};

}  // namespace hsb
