/*
 * Shows the program's dialogs with Qt widgets. Each dialog is modal and parented to owner(), which
 * is the window given to the constructor or else the active window. Boxes from message, question
 * and askYesNoCancel are widened by fitTitle so their titles fit. Each answer is mapped back to
 * the program's own types: a bool, an Answer, a button index, an optional text or a path.
 * QtPrinter asks for a printer through the print dialog and calls the caller's paint function only
 * after the dialog is accepted.
 */
#include "app/ui/qtdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace hsb {

namespace {

// BoxIcon::None, and any value outside the switch, gives no icon.
QMessageBox::Icon toQt(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A box as wide as its title needs, with room for the title bar's buttons:
// a narrow box would have its title cut short ("恭喜：" shown as "…").
void fitTitle(QMessageBox &box)
{
    // An empty title is shown as the application's display name, so that is the text measured.
    const QString title = box.windowTitle().isEmpty() ? QApplication::applicationDisplayName() : box.windowTitle();
    QFont font = box.font();
    font.setBold(true);
    // The title is measured in bold, plus 160 pixels of room. Example: a title 60 pixels wide asks
    // for a box at least 220 wide.
    const int wanted = QFontMetrics(font).horizontalAdvance(title) + 160;
    // The width is forced by an empty spacer row spanning every column of the box's grid layout. A
    // box whose layout is not a grid keeps its own width.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
                      1, grid->columnCount());
}

}  // namespace

QWidget *QtDialogs::owner() const
{
    // QPointer reads as null once the given widget is deleted, so the active window is used
    // instead. With no active window the dialog has no parent.
    if (parent_)
        return parent_;
    return QApplication::activeWindow();
}

void QtDialogs::message(const QString &text, const QString &title, BoxIcon icon)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::Ok, owner());
    fitTitle(box);
    box.exec();
}

bool QtDialogs::question(const QString &text, const QString &title, BoxIcon icon)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::Yes | QMessageBox::No, owner());
    fitTitle(box);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

Answer QtDialogs::askYesNoCancel(const QString &text, const QString &title, BoxIcon icon)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner());
    fitTitle(box);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape maps to Cancel, and any result other than Yes or No also counts as Cancel.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

int QtDialogs::choose(const QString &text, const QString &title, const QStringList &buttons, BoxIcon icon)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::NoButton, owner());
    QList<QAbstractButton *> added;
    for (const QString &caption : buttons)
        added << box.addButton(caption, QMessageBox::AcceptRole);
    // With no captions, the box is never shown and -1 is returned.
    if (added.isEmpty())
        return -1;
    // The first caption is the default button, and the last one is what Escape presses.
    box.setDefaultButton(qobject_cast<QPushButton *>(added.first()));
    box.setEscapeButton(added.last());
    box.exec();
    const qsizetype i = added.indexOf(box.clickedButton());
    // A box closed without a click gives the last index. Example: with buttons A, B, C that is 2.
    return i < 0 ? int(added.size() - 1) : int(i);
}

std::optional<QString> QtDialogs::input(const QString &title, const QString &prompt, const QString &initial)
{
    bool ok = false;
    const QString s = QInputDialog::getText(owner(), title, prompt, QLineEdit::Normal, initial, &ok);
    // Cancel gives nullopt, while an accepted empty text gives an empty string, so callers can
    // tell the two apart.
    if (!ok)
        return std::nullopt;
    return s;
}

QString QtDialogs::openFile(const QString &title, const QString &dir, const QString &filter,
                            const QString &initialName, const QString &defaultSuffix)
{
    // dir and initialName are joined with '/', so the dialog opens in dir with the name filled in.
    const QString start = initialName.isEmpty() ? dir : dir + QLatin1Char('/') + initialName;
    if (defaultSuffix.isEmpty())
        return QFileDialog::getOpenFileName(owner(), title, start, filter);
    // The dialog itself adds the suffix to a typed name before it checks
    // that the file exists.
    QFileDialog dialog(owner(), title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // Cancel, or no selection, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString QtDialogs::chooseFolder(const QString &title, const QString &dir)
{
    return QFileDialog::getExistingDirectory(owner(), title, dir);
}

QString QtDialogs::saveFile(const QString &title, const QString &dir, const QString &filter,
                            const QString &initialName)
{
    const QString start = initialName.isEmpty() ? dir : dir + QLatin1Char('/') + initialName;
    return QFileDialog::getSaveFileName(owner(), title, start, filter);
}

bool QtPrinter::print(const QString &title, const std::function<bool(QPrinter &)> &paint)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    // A cancelled print dialog returns false without calling paint; otherwise paint's own result
    // is returned.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return paint(printer);
}

}  // namespace hsb
