/*
 * Builds the notes dialog for the store's current record, with fixed pixel geometry that the saved
 * layout then overrides. In read mode only the read-only box of stored notes and the button are
 * visible. In write mode there is also a box for the new note, a reminder prompt, a checkbox and a
 * date box. finish stores the note through writeNotes and reports a failed save. It then hands the
 * store's record number to setCurrentRecord, accepts, and runs onWritten only when something was
 * written.
 */
#include "find/ui/noteswindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/context.h"
#include "app/ui/typeddate.h"
#include "app/ui/windowgeometry.h"
#include "core/seams.h"
#include "find/notes.h"
#include "store/ledger.h"

namespace hsb {

namespace {

const QString kAskReminder = QStringLiteral("是否要提醒");
const QString kAskReminderAgain = QStringLiteral("是否要提醒?");
const QString kReminderFormat = QStringLiteral("请按20080808格式输入提醒日期");

// A caption written top to bottom.
QLabel *verticalLabel(QWidget *parent, const QString &text, QRect r)
{
    // Splitting on an empty separator with SkipEmptyParts gives one part per character, so "旧的回忆"
    // becomes four lines stacked top to bottom.
    auto *l = new QLabel(QStringList(text.split(QString(), Qt::SkipEmptyParts)).join(QLatin1Char('\n')), parent);
    l->setAlignment(Qt::AlignCenter);
    l->setAccessibleName(text);
    l->setGeometry(r);
    return l;
}

}  // namespace

NotesWindow::NotesWindow(AppContext &ctx, int purpose, QWidget *parent)
    : QDialog(parent), ctx_(ctx), purpose_(purpose)
{
    resize(403, 337);
    RecordStore &st = *ctx_.store;
    const bool write = purpose_ == Write;

    oldLabel_ = verticalLabel(this, QStringLiteral("旧的回忆"), QRect(4, 8, 20, 104));
    stored_ = new QPlainTextEdit(this);
    stored_->setReadOnly(true);
    // In read mode the box reaches y 268, the bottom of the hidden new-note box.
    stored_->setGeometry(28, 8, 368, write ? 104 : 260);  // reading: over the new note's place too
    stored_->setAccessibleName(QStringLiteral("旧的回忆"));
    stored_->setAccessibleDescription(QStringLiteral("旧的回忆"));
    // The box is filled once, when the window is built; what finish writes is not shown here.
    stored_->setPlainText(st.readText(lf::Notes));

    newLabel_ = verticalLabel(this, QStringLiteral("新的篇章"), QRect(4, 118, 20, 150));
    newNote_ = new QPlainTextEdit(this);
    newNote_->setGeometry(28, 118, 368, 150);
    newNote_->setAccessibleName(QStringLiteral("新的篇章"));
    newNote_->setAccessibleDescription(QStringLiteral("新的篇章"));

    prompt_ = new QLabel(kAskReminder, this);
    prompt_->setGeometry(8, 284, 190, 24);
    check_ = new QCheckBox(this);
    check_->setGeometry(200, 284, 22, 24);
    check_->setAccessibleName(QStringLiteral("是否要提醒"));
    check_->setAccessibleDescription(QStringLiteral("是否要提醒"));
    reminder_ = new QLineEdit(this);
    reminder_->setGeometry(226, 284, 90, 24);
    reminder_->setAccessibleName(QStringLiteral("提醒日期"));
    reminder_->setAccessibleDescription(QStringLiteral("提醒日期"));
    guardTypedDate(reminder_, *ctx_.dialogs);
    done_ = new QPushButton(write ? QStringLiteral("写好了") : QStringLiteral("不看了"), this);
    done_->setGeometry(322, 280, 74, 32);
    done_->setAutoDefault(false);

    const QString name = st.readText(lf::Name);
    setWindowTitle((write ? QStringLiteral("你写的是关于贷户“") : QStringLiteral("你看的是关于贷户“")) + name
                   + QStringLiteral("”的调查资料"));
    // These widgets are created in both modes but shown only when writing.
    for (QWidget *w : {static_cast<QWidget *>(newNote_), static_cast<QWidget *>(newLabel_),
                       static_cast<QWidget *>(prompt_), static_cast<QWidget *>(check_),
                       static_cast<QWidget *>(reminder_)})
        w->setVisible(write);

    connect(check_, &QCheckBox::clicked, this, &NotesWindow::checkClicked);
    connect(done_, &QPushButton::clicked, this, &NotesWindow::finish);

    geometry_ = new WindowGeometry(this, ctx_.path(QString::fromLatin1(kLayoutIni)), windows::NotesWindow);
    geometry_->recordLayout();
    geometry_->applySaved();
    if (write)
        newNote_->setFocus();
    else
        done_->setFocus();
}

void NotesWindow::checkClicked()
{
    // The prompt follows the count of clicks, not the check state. Odd clicks (1, 3, …) show the
    // date format and move focus to the date box; even clicks ask again.
    ++clicks_;
    if (clicks_ % 2 == 1) {
        prompt_->setText(kReminderFormat);
        reminder_->setFocus();
    } else {
        prompt_->setText(kAskReminderAgain);
    }
}

void NotesWindow::finish()
{
    RecordStore &st = *ctx_.store;
    if (purpose_ == Write) {
        // A reminder date that is no date is never stored as no reminder:
        // the window stays open on it.
        if (!isTypedDate(reminder_->text())) {
            ctx_.dialogs->message(kDateFormatMessage, QStringLiteral("错误："), BoxIcon::Warning);
            reminder_->setFocus();
            return;
        }
        bool failed = false;
        // The reminder is passed trimmed, together with the clock's current value. writeNotes
        // reports through failed and returns whether something was written, which decides
        // onWritten below.
        wrote_ = writeNotes(st, newNote_->toPlainText(), reminder_->text().trimmed(), ctx_.clock->nowValue(),
                            &failed);
        if (failed)
            ctx_.dialogs->message(QStringLiteral("笔记未能保存：") + st.lastErrorText(), QStringLiteral("错误："),
                                  BoxIcon::Warning);
    }
    // This runs in both modes, before accept, so the main window returns to the borrower whose
    // notes were shown.
    if (setCurrentRecord)
        setCurrentRecord(st.recordNumber());
    accept();
    // onWritten runs after accept has closed the dialog.
    if (wrote_ && onWritten)
        onWritten();
}

}  // namespace hsb
