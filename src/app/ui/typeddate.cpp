#include "app/ui/typeddate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "core/datetime.h"
#include "core/seams.h"

namespace hsb {

namespace {

class TypedDateGuard : public QObject {
public:
    TypedDateGuard(QLineEdit *box, Dialogs &dialogs, std::function<bool()> takesDates)
        : box_(box), dialogs_(dialogs), takesDates_(std::move(takesDates))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != box_ || (takesDates_ && !takesDates_()))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int k = static_cast<QKeyEvent *>(event)->key();
            if ((k != Qt::Key_Return && k != Qt::Key_Enter) || isTypedDate(box_->text()))
                return false;
            // Only the press speaks; a release that follows a press in
            // another box is kept from acting on this text all the same.
            if (event->type() == QEvent::KeyPress)
                refuse(false);
            return true;
        }
        case QEvent::FocusOut: {
            // Only a move to another control of the window counts as
            // leaving the box; switching windows or closing it does not.
            const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
            if (why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason || !box_->window()->isVisible())
                return false;
            // A button taking the focus runs its command, which checks the
            // date itself: one message, not two.
            if (qobject_cast<QAbstractButton *>(QApplication::focusWidget()))
                return false;
            if (!isTypedDate(box_->text()))
                refuse(true);
            return false;
        }
        default:
            return false;
        }
    }

private:
    void refuse(bool refocus)
    {
        // One refusal at a time: the message box and the way back take the
        // focus from other boxes too.
        static bool refusing = false;
        if (refusing)
            return;
        refusing = true;
        dialogs_.message(kDateFormatMessage, QStringLiteral("错误："), BoxIcon::Warning);
        refusing = false;
        if (refocus) {
            QPointer<QLineEdit> box = box_;
            QTimer::singleShot(0, box_, [box] {
                if (box && box->window()->isVisible()) {
                    box->setFocus(Qt::OtherFocusReason);
                    box->selectAll();
                }
            });
        } else {
            box_->selectAll();
        }
    }

    QLineEdit *box_;
    Dialogs &dialogs_;
    std::function<bool()> takesDates_;
};

}  // namespace

bool isTypedDate(const QString &text)
{
    DateTime ignored = kEmptyDate;
    return tryParseDate(text, ignored);
}

void guardTypedDate(QLineEdit *box, Dialogs &dialogs, std::function<bool()> takesDates)
{
    // Not a child of the box: a new child would tell the box's other
    // filters (the window's, perhaps not yet ready) of its arrival. It goes
    // with the box.
    auto *guard = new TypedDateGuard(box, dialogs, std::move(takesDates));
    QObject::connect(box, &QObject::destroyed, [guard] { delete guard; });
    box->installEventFilter(guard);
}

}  // namespace hsb
