// The survey notes of the current borrower: read them, or add a dated note
// and set a follow-up date. Notes are only ever appended.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace hsb {

struct AppContext;
class WindowGeometry;

class NotesWindow : public QDialog {
    Q_OBJECT
public:
    enum Purpose { Write = 8, Read = 9 };

    // Shows the notes of the ledger's current record.
    NotesWindow(AppContext &ctx, int purpose, QWidget *parent = nullptr);

    QPlainTextEdit *storedBox() const { return stored_; }
    QPlainTextEdit *newNoteBox() const { return newNote_; }
    QLabel *promptLabel() const { return prompt_; }
    QLabel *newLabel() const { return newLabel_; }
    QCheckBox *reminderCheck() const { return check_; }
    QLineEdit *reminderBox() const { return reminder_; }
    QPushButton *doneButton() const { return done_; }
    int checkClicks() const { return clicks_; }
    bool wroteSomething() const { return wrote_; }

    // The button: in write mode stores what was typed; then closes, making
    // the borrower the one the main window comes back to
    // (`setCurrentRecord`). After something was written, `onWritten` runs
    // (the main window's refresh).
    void finish();
    std::function<void(int record)> setCurrentRecord;
    std::function<void()> onWritten;

private:
    void checkClicked();

    AppContext &ctx_;
    int purpose_;
    int clicks_ = 0;
    bool wrote_ = false;
    QPlainTextEdit *stored_ = nullptr;
    QPlainTextEdit *newNote_ = nullptr;
    QLabel *oldLabel_ = nullptr;
    QLabel *newLabel_ = nullptr;
    QLabel *prompt_ = nullptr;
    QCheckBox *check_ = nullptr;
    QLineEdit *reminder_ = nullptr;
    QPushButton *done_ = nullptr;
    WindowGeometry *geometry_ = nullptr;
};

}  // namespace hsb
