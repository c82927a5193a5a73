// The ledger browser and hub of the program: it owns the ledger for the
// whole run, fills the four quick-search boxes, shows the chosen borrower
// and offers every other function through its menus.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "app/ledgerview.h"
#include "app/ui/host.h"
#include "mainwin/villages.h"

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
struct BorrowerDetail;
struct BrowserLists;
class CellStore;
class GridView;
class LoanListModel;
class WindowGeometry;
enum class LedgerOpen;

class MainWindow : public QMainWindow, public LedgerHost {
    Q_OBJECT
public:
    // Runs the start-up: geometry, month folders, ledger creation or
    // upgrade, loading. The login window, when given, is destroyed.
    MainWindow(AppContext &ctx, QWidget *login = nullptr);
    ~MainWindow() override;

    // Routines the other windows call.
    void refresh() override;
    void restoreNormalView();
    void loadBrowser();
    void textView() override;
    void showBorrower();
    void updateCaption();

    // Village groups: the tree under the name line and pz.ini.
    void buildVillageTree();
    void registerVillage() override;
    void deregisterVillage();
    void openTree();   // the spinner's down arrow
    void closeTree() override;  // the spinner's up arrow, "＾", the name line, the text area
    void treeItemChosen(QTreeWidgetItem *item);
    // The right button in the tree at `pos` (viewport coordinates): the item
    // there becomes the tree's current item and its record the current
    // record; the pop-up menu "右健" opens.
    void treeMenuRequested(const QPoint &pos);
    // Every 100 ms while the tree is open: once it is hidden, load again.
    void treePoll();
    QTimer *treeTimer() const { return treeTimer_; }

    // The start-up sequence (buttons "知 道 了", "再下一步", "好 烦 耶").
    void startStep1();
    void startStep2();
    void startStep3();

    // The alarm: menu "&Y.程序运行/&I.打开闹钟" and the 1 s timer.
    void setAlarm();
    void alarmTick();
    QTimer *alarmTimer() const { return alarmTimer_; }
    QAction *alarmAction() const { return alarmAction_; }
    QString alarmMatter() const { return alarmMatter_; }

    // The tray icon (only where the desktop has a tray).
    void trayClicked();
    QSystemTrayIcon *trayIcon() const { return tray_; }
    QString lastBalloonTitle() const { return balloonTitle_; }
    QString lastBalloonText() const { return balloonText_; }

    // The digits typed into the account, identity and phone boxes since the
    // last Enter.
    QString digitBuffer() const { return digitBuffer_; }

    // Shutdown: purge, close, delete the working stores, farewell, leave
    // the ledger protected, end. Runs once.
    void shutdown();
    // Closing the window ("&B.关闭程序", the close box, Alt+F4) asks this
    // first; false keeps the program running. The safety commands give it.
    void setCloseCheck(std::function<bool()> check) override { closeCheck_ = std::move(check); }
    // The interest calculator for the borrower shown, and the rate tables.
    void openInterest();
    void openRateTables();

    // The action of a menu item, by its path of captions joined with "/",
    // e.g. "&Y.程序运行/&C.刷新显示".
    QAction *action(const QString &path) const;
    // Gives the menu item at `path` its command and enables it. Each
    // subsystem hands over its commands this way (mainwindow_wiring.cpp);
    // the main window holds none of their logic.
    void setHandler(const QString &path, std::function<void()> handler) override;
    AppContext &context() const override { return ctx_; }
    LedgerView &view() override { return view_; }
    QWidget *hostWidget() override { return this; }
    void hideBorrowerFinder() override;
    QMenu *runMenu() const { return runMenu_; }
    QMenu *otherMenu() const { return otherMenu_; }
    QMenu *contextMenu() const { return contextMenu_; }

    QComboBox *nameBox() const { return nameBox_; }
    QComboBox *accountBox() const { return accountBox_; }
    QComboBox *identityBox() const { return identityBox_; }
    QComboBox *phoneBox() const { return phoneBox_; }
    QLineEdit *nameLine() const { return nameLine_; }
    QPlainTextEdit *textArea() const override { return textArea_; }
    QTreeWidget *villageTree() const { return tree_; }
    QTreeWidget *summaryList() const override { return summaryList_; }  // the ledger summary's subject table
    QToolButton *treeDownButton() const { return treeDown_; }
    QToolButton *treeUpButton() const { return treeUp_; }
    QToolButton *treeCloseButton() const { return treeClose_; }
    QLabel *borrowerPhoto() const { return photo1_; }
    QLabel *guarantorPhoto() const { return photo2_; }
    QLabel *valueLabel(const QString &caption) const;  // caption without spaces, e.g. "客户地址"
    QPushButton *button(const QString &caption) const override;  // reminder and paging buttons by caption
    WindowGeometry *geometryKeeper() const { return geometry_; }
    GridView *printGrid() const override { return printGrid_; }
    bool startedOk() const { return startedOk_; }

    // Overridable in tests: start the desktop calculator.
    std::function<bool()> startCalculator;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;  // Enter presses the start-up button shown as default
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void wireSubsystems();
    QAction *addItem(QMenu *menu, const QString &path, const QString &caption,
                     std::function<void()> handler = {});
    QMenu *addSub(QMenu *menu, const QString &path, const QString &caption);
    void startUp(QWidget *login);
    bool ensureLedger(LedgerOpen first);
    // The finder lists read afresh, or patched, when the ledger changed
    // since they were read; dropLists lets go of them.
    void loadLists();
    void dropLists();
    void setAllIndexes(int index);
    void choose(QComboBox *box, int index);
    void boxTextEdited(QComboBox *box, const QString &text);
    void digitsEntered(QComboBox *box);
    bool isDigitBox(const QObject *o) const;
    void showDetail(const BorrowerDetail &d);
    void clearDetail();
    void setPhoto(QLabel *label, QPixmap &kept, const QByteArray &bytes);
    void scalePhotos();
    void buildVillageTree(const BrowserLists &lists);
    void setDetailVisible(bool on);
    void showReminder(const QString &list, const QString &notice);
    void showBalloon(const QString &title, const QString &text);
    void buildTray();
    QTreeWidgetItem *findTreeItem(const QString &village, int record) const;
    void showHelp(int mode);
    void runCalculator();
    void applyExtraSizes();

    AppContext &ctx_;
    LedgerView view_;
    bool startedOk_ = false;
    bool shutDown_ = false;
    std::function<bool()> closeCheck_;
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
    QToolButton *treeClose_ = nullptr;
    QTreeWidget *tree_ = nullptr;
    QTimer *treeTimer_ = nullptr;
    QIcon villageIcon_, villageOpenIcon_, borrowerIcon_;
    QString lastVillage_;  // the borrower last chosen in the tree
    int lastTreeRecord_ = 0;
    // What the last load read from the ledger and when: a load while the
    // ledger's change stamp is the same reuses it (mainwindow_detail.cpp).
    std::shared_ptr<const BrowserLists> lists_;
    quint64 listsStamp_ = 0;
    QString listsFile_;
    // The village groups of the tree; a village's borrowers become items
    // when it is opened (mainwindow_villages.cpp).
    std::vector<VillageGroup> groups_;
    QStringList groupedVillages_;
    const BrowserLists *groupedLists_ = nullptr;
    void fillVillage(QTreeWidgetItem *root);
    bool syncing_ = false;  // set while the program moves the boxes' selections
    QString digitBuffer_;
    bool digitBoxEnter_ = false;  // the Enter being pressed is a digit box's search
    QTimer *alarmTimer_ = nullptr;
    QAction *alarmAction_ = nullptr;
    QDateTime alarmDue_;
    QString alarmMatter_;
    QSystemTrayIcon *tray_ = nullptr;
    QString balloonTitle_;
    QString balloonText_;
    QPlainTextEdit *textArea_ = nullptr;
    QFrame *rightFrame_ = nullptr;
    QLabel *rateLine_ = nullptr;
    QLabel *photo1_ = nullptr;
    QLabel *photo2_ = nullptr;
    QPixmap photoPixmap1_;  // as loaded; scaled to the label when shown
    QPixmap photoPixmap2_;
    QLabel *photoCaption_ = nullptr;
    QTreeWidget *summaryList_ = nullptr;
    QHash<QString, QLabel *> values_;
    QList<QLabel *> captions_;
    QHash<QString, QPushButton *> buttons_;
    GridView *printGrid_ = nullptr;
};

}  // namespace hsb
