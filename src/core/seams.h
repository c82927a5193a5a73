// The program's contacts with the outside world that tests replace: message
// boxes, questions, input boxes and file dialogs; the clock; the finder of
// removable drives; the printer. The windows implement them with Qt, the tests with
// scripted fakes.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QPrinter;

#include "core/datetime.h"

namespace hsb {

enum class BoxIcon { None, Information, Warning, Question, Error };
enum class Answer { Yes, No, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A message box with an OK button.
    virtual void message(const QString &text, const QString &title = QString(),
                         BoxIcon icon = BoxIcon::None) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool question(const QString &text, const QString &title = QString(),
                          BoxIcon icon = BoxIcon::Question) = 0;
    // A question with Yes, No and Cancel. Dialogs that cannot offer Cancel
    // answer as question() does.
    virtual Answer askYesNoCancel(const QString &text, const QString &title = QString(),
                                  BoxIcon icon = BoxIcon::Question)
    {
        return question(text, title, icon) ? Answer::Yes : Answer::No;
    }
    // A question answered with one of `buttons` (their captions, the first
    // one the default); the index of the button chosen. Escape and the
    // close box choose the last button.
    virtual int choose(const QString &text, const QString &title, const QStringList &buttons,
                       BoxIcon icon = BoxIcon::Question) = 0;
    // A one-line input box; nothing when cancelled.
    virtual std::optional<QString> input(const QString &title, const QString &prompt,
                                         const QString &initial = QString()) = 0;
    // File dialogs; an empty text when cancelled. A name typed without an
    // extension gets `defaultSuffix` (when given) before the open dialog
    // looks for the file.
    virtual QString openFile(const QString &title, const QString &dir, const QString &filter,
                             const QString &initialName = QString(), const QString &defaultSuffix = QString()) = 0;
    virtual QString saveFile(const QString &title, const QString &dir, const QString &filter,
                             const QString &initialName = QString()) = 0;
    // A folder dialog; an empty text when cancelled.
    virtual QString chooseFolder(const QString &title, const QString &dir) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    DateTime nowValue() const { return fromQDateTime(now()); }
    DateTime today() const { return datePart(nowValue()); }
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class DriveFinder {
public:
    virtual ~DriveFinder() = default;
    // Mount points of the removable drives, in a stable order.
    virtual QStringList removableDrives() const = 0;
};

// Printing. The program asks for the printer with the system's print dialog
// and hands it to `paint`, which draws every page; tests print into a PDF
// file instead. False when the dialog is cancelled or painting fails.
class Printer {
public:
    virtual ~Printer() = default;
    virtual bool print(const QString &title, const std::function<bool(QPrinter &)> &paint) = 0;
};

}  // namespace hsb
