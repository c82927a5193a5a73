// The small window the program starts in: asks for the operator's password,
// checks that the settings file and the ledger belong together, and hands
// over to the main window. Its menu sets the unit name, changes the password
// and switches automatic printing.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QAction;
class QMenuBar;

namespace hsb {

struct AppContext;

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(AppContext &ctx, QWidget *parent = nullptr);
    ~LoginWindow() override;

    // Called after a successful login, with the ledger closed.
    std::function<void()> onLoggedIn;

    QLineEdit *oldBox() const { return old_; }
    QLineEdit *passwordBox() const { return password_; }
    QLineEdit *repeatBox() const { return repeat_; }
    QPushButton *okButton() const { return ok_; }
    QLabel *promptLabel() const { return prompt_; }
    QAction *passwordAction() const { return passwordAction_; }
    QAction *unitAction() const { return unitAction_; }
    QAction *autoPrintAction() const { return autoPrintAction_; }

    void okClicked();
    void choosePasswordChange();
    void chooseUnitName();
    void toggleAutoPrint();

private:
    // What the password box takes: the password, a new password or the
    // unit name.
    enum class Entering { Password, PasswordChange, UnitName };
    Entering entering_ = Entering::Password;
    bool openSettings();
    void login(const QString &typed);
    void changePassword();
    bool storeNewPassword(const QString &fresh, const QByteArray &old);
    bool checkLedger(const QString &typed);

    AppContext &ctx_;
    QMenuBar *menuBar_;
    QLabel *prompt_;
    QLabel *changeLabel_;
    QLineEdit *old_;
    QLineEdit *password_;
    QLineEdit *repeat_;
    QPushButton *ok_;
    QAction *passwordAction_;
    QAction *unitAction_;
    QAction *autoPrintAction_;
};

}  // namespace hsb
