// The loan entry form: one form for typing a new loan (also in front of a
// chosen borrower), modifying or deleting the borrower shown, and as the
// mask of a field lookup. It checks and helps the typing (the Enter walk,
// derived dates, the calendar, the village pick list, photos, the rate
// table) and hands the values to the record commands.
#pragma once

#include <QDialog>
#include <QHash>
#include <functional>

#include "records/loanrecords.h"

class QCalendarWidget;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace hsb {

struct AppContext;
class DateBox;
class GridView;
class WindowGeometry;

// What the form needs of the main window.
struct EntryHost {
    std::function<void()> refresh;          // "&C.刷新显示"
    std::function<void()> registerVillage;  // "&U.注册村名"
    GridView *printGrid = nullptr;          // the voucher is printed from it
    // The borrower the main window comes back to (the form's browsing and
    // its return to the main window set it).
    std::function<void(int record)> setCurrentRecord;
};

// What outlives one opening of the form: the chosen photos (until an add
// or modify writes them) and whether the ledger was changed since the last
// return to the main window.
struct EntryState {
    LoanPhotos photos;
    bool ledgerChanged = false;
};

class LoanEntryWindow : public QDialog {
    Q_OBJECT
public:
    // `mode` is entry::Add, Insert, Modify, Delete or Lookup. In insert mode the current record of the ledger is the
    // borrower the new loan goes in front of; in modify and delete mode it
    // is the borrower shown.
    LoanEntryWindow(AppContext &ctx, int mode, EntryState &state, EntryHost host, QWidget *parent = nullptr);
    ~LoanEntryWindow() override;

    int mode() const { return mode_; }

    // Controls by their caption without spaces ("客户名称", "借款日期",
    // "五级", "四级", "按揭", "还款方式", "客户性质", ...).
    QLineEdit *box(const QString &caption) const;
    DateBox *dateBox(const QString &caption) const;
    QComboBox *list(const QString &caption) const;
    // Buttons by their caption ("确认添加", "前一户", "..", "...", "利率表" is
    // the rate-table button whatever it shows).
    QPushButton *button(const QString &caption) const;
    QLabel *hintLine() const { return hint_; }
    QLabel *accountLabel() const { return accountLabel_; }
    QLabel *photoPreview(int which) const { return which == 1 ? preview1_ : preview2_; }
    QCalendarWidget *calendar() const { return calendar_; }
    QListWidget *villageList() const { return villages_; }
    QLineEdit *rateTableBox() const { return rateTableBox_; }
    WindowGeometry *geometryKeeper() const { return geometry_; }

    // The form as typed.
    LoanForm form() const;

    // The buttons' commands.
    void addCommand();
    void modifyCommand();
    void deleteCommand();
    void previousBorrower();
    void nextBorrower();
    void backToMain();
    void toggleVillageList();
    void choosePhoto(int which);
    void chooseRateTable();
    void showCalendarUnder(DateBox *box);
    void calendarPicked(const QDate &date);

    // Escape and the close box: in the modes that write a loan, typed
    // content that no command has taken yet is only given up when the
    // officer says so.
    void reject() override;
    bool hasUnsavedTyping() const;

signals:
    // "查    呀" in lookup mode.
    void lookupRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildWalk();
    QLineEdit *addBox(QWidget *parent, const QString &caption, QRect labelRect, QRect boxRect,
                      QLabel **labelOut = nullptr);
    DateBox *addDateBox(QWidget *parent, const QString &caption, QRect labelRect, QRect boxRect);
    QComboBox *addList(QWidget *parent, const QString &name, const QStringList &items, QRect rect);
    QPushButton *addButton(QWidget *parent, const QString &caption, QRect rect, const QString &key = QString());
    QLabel *addLabel(QWidget *parent, const QString &caption, QRect rect);
    void initialise();
    void fillFromRecord();
    void showBorrower(const QString &title, const QString &hint);
    void updateNavigation();
    void clearForm();
    void enterIn(QWidget *from);
    void nameLeft();
    void accountLeft();
    void mortgageChosen(int index);
    void setDateWithDerived(DateBox *box, DateTime d);
    void setDefaultAdd(bool on);
    // Shows what is wrong with the first unreadable box and puts the focus
    // there; false when every box is readable.
    bool refuseBadInput(const LoanForm &f);
    bool isAddMode() const { return mode_ == entry::Add; }
    // What the boxes and lists hold, to tell typed content from what the
    // form was given (opened, cleared, or written by a command).
    QStringList formTexts() const;
    void takeAsUntyped() { untyped_ = formTexts(); }
    // An unregistered village in the address of a new loan: offers to
    // register it; true when it is registered now.
    bool offerVillage(const QString &address);
    QStringList registeredVillages() const;

    AppContext &ctx_;
    EntryState &state_;
    EntryHost host_;
    int mode_ = 0;
    int insertBefore_ = 0;
    bool scanning_ = false;
    QStringList untyped_;

    QGroupBox *group_ = nullptr;
    QHash<QString, QLineEdit *> boxes_;
    QHash<QString, QComboBox *> lists_;
    QHash<QString, QPushButton *> buttons_;
    QHash<QString, QLabel *> labels_;
    QHash<QWidget *, QWidget *> next_;
    QLabel *accountLabel_ = nullptr;
    QLabel *hint_ = nullptr;
    QLabel *repayLabel_ = nullptr;
    QLabel *perMille_ = nullptr;
    QLabel *preview1_ = nullptr;
    QLabel *preview2_ = nullptr;
    QLineEdit *rateTableBox_ = nullptr;
    QCalendarWidget *calendar_ = nullptr;
    DateBox *calendarFor_ = nullptr;
    QListWidget *villages_ = nullptr;
    WindowGeometry *geometry_ = nullptr;
};

}  // namespace hsb
