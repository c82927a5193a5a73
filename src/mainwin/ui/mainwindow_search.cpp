// The four quick-search boxes: kept in step, typing picks a borrower as soon
// as the text is some item's whole text, and digits typed into the account,
// identity and phone boxes collect in one buffer that Enter looks up.
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "mainwin/quicksearch.h"
#include "mainwin/ui/loanlistmodel.h"
#include "mainwin/ui/mainwindow.h"

namespace hsb {

void MainWindow::setAllIndexes(int index)
{
    const bool was = syncing_;
    syncing_ = true;
    for (QComboBox *b : {nameBox_, accountBox_, identityBox_, phoneBox_}) {
        const int i = index >= 0 && index < b->count() ? index : -1;
        b->setCurrentIndex(i);
        // The edit text always shows the selected item (nothing for none),
        // whatever was typed before.
        const QString text = i >= 0 ? b->itemText(i) : QString();
        if (b->currentText() != text)
            b->setEditText(text);
    }
    syncing_ = was;
}

void MainWindow::choose(QComboBox *box, int index)
{
    setAllIndexes(index);
    textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    showBorrower();
    if (box != nameBox_)
        textArea_->setFocus();
}

void MainWindow::boxTextEdited(QComboBox *box, const QString &text)
{
    if (syncing_)
        return;
    const auto *model = static_cast<const LoanListModel *>(box->model());
    const int index = typedChoice(model->texts(), text);
    if (index >= 0)
        choose(box, index);
}

void MainWindow::digitsEntered(QComboBox *box)
{
    const auto *model = static_cast<const LoanListModel *>(box->model());
    const int index = firstWithPrefix(model->texts(), digitBuffer_);
    setAllIndexes(index);
    digitBuffer_.clear();
    showBorrower();
    textArea_->setFocus();
}

bool MainWindow::isDigitBox(const QObject *o) const
{
    for (QComboBox *b : {accountBox_, identityBox_, phoneBox_})
        if (o == b || o == b->lineEdit())
            return true;
    return false;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && isDigitBox(watched)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key events reach the box and from there its line edit directly, so
        // each key is seen here once.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (type == QEvent::KeyPress && enter) {
            digitBoxEnter_ = true;  // searches on release; presses no start-up button
        } else if (type == QEvent::KeyPress && isBufferDigit(key->text())) {
            digitBuffer_ += key->text();
        } else if (type == QEvent::KeyRelease && !key->isAutoRepeat() && enter) {
            digitBoxEnter_ = false;
            auto *box = qobject_cast<QComboBox *>(watched);
            if (!box)
                box = qobject_cast<QComboBox *>(watched->parent());
            if (box) {
                digitsEntered(box);
                return true;
            }
        }
    } else if (watched == nameLine_ && type == QEvent::MouseMove) {
        if (!tree_->isHidden())
            closeTree();
    } else if ((watched == nameLine_ || watched == textArea_->viewport()) && type == QEvent::MouseButtonPress) {
        if (!tree_->isHidden())
            closeTree();
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace hsb
