// Message boxes, input boxes, file dialogs and the print dialog shown with Qt.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/seams.h"

namespace hsb {

class QtDialogs : public Dialogs {
public:
    // Dialogs are parented to the active window, or to the given one.
    explicit QtDialogs(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }

    void message(const QString &text, const QString &title, BoxIcon icon) override;
    bool question(const QString &text, const QString &title, BoxIcon icon) override;
    Answer askYesNoCancel(const QString &text, const QString &title, BoxIcon icon) override;
    int choose(const QString &text, const QString &title, const QStringList &buttons, BoxIcon icon) override;
    std::optional<QString> input(const QString &title, const QString &prompt, const QString &initial) override;
    QString openFile(const QString &title, const QString &dir, const QString &filter,
                     const QString &initialName, const QString &defaultSuffix) override;
    QString saveFile(const QString &title, const QString &dir, const QString &filter,
                     const QString &initialName) override;
    QString chooseFolder(const QString &title, const QString &dir) override;

private:
    QWidget *owner() const;
    QPointer<QWidget> parent_;
};

// Prints through the system's print dialog, parented to the active window.
class QtPrinter : public Printer {
public:
    bool print(const QString &title, const std::function<bool(QPrinter &)> &paint) override;
};

}  // namespace hsb
