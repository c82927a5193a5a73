/*
 * Builds the bulk-change dialog by hand at fixed pixel positions: one pair of boxes for the
 * account manager and three lists for the loan classes, each change with its own confirm button.
 * Each button hands a select field and value, plus a target field and new value, to run. run calls
 * reclassify on the shared store, reports the count, closes the dialog as accepted and only then
 * calls the main window's refresh.
 */
#include "records/ui/reclassifywindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/context.h"
#include "app/ui/windowgeometry.h"
#include "records/loanrecords.h"
#include "records/ui/recordcontrols.h"
#include "store/ledger.h"

namespace hsb {

ReclassifyWindow::ReclassifyWindow(AppContext &ctx, std::function<void()> refresh, QWidget *parent)
    : QDialog(parent), ctx_(ctx), refresh_(std::move(refresh))
{
    setWindowTitle(QStringLiteral("多笔修改"));
    resize(380, 250);
    // These small makers set each control's geometry and accessible name in one call, so every box
    // and list can be found by its caption.
    auto label = [this](const QString &text, QRect r) {
        auto *l = new QLabel(text, this);
        l->setGeometry(r);
        return l;
    };
    auto edit = [this](const QString &name, QRect r) {
        auto *e = new QLineEdit(this);
        e->setGeometry(r);
        e->setAccessibleName(name);
        e->setAccessibleDescription(name);
        return e;
    };
    auto list = [this](const QString &name, const QStringList &items, QRect r) {
        return choiceList(this, name, items, r);
    };
    auto button = [this](QRect r) {
        auto *b = new QPushButton(QStringLiteral("确定"), this);
        b->setGeometry(r);
        // Auto-default is off so that Enter typed in a box does not press one of the three
        // identical 确定 buttons.
        b->setAutoDefault(false);
        b->setAccessibleName(QStringLiteral("确定"));
        return b;
    };
    // The class lists come from recordcontrols and start with nothing chosen, so chosenText reads
    // empty until the officer picks an item.
    const QStringList four = fourLevelClasses();
    const QStringList five = fiveLevelClasses();

    (new QGroupBox(this))->setGeometry(8, 4, 364, 70);
    label(QStringLiteral("管户员"), QRect(16, 24, 48, 24));
    manager_ = edit(QStringLiteral("管户员"), QRect(64, 24, 90, 24));
    label(QStringLiteral("修改为"), QRect(160, 24, 48, 24));
    newManager_ = edit(QStringLiteral("修改为"), QRect(208, 24, 90, 24));
    managerOk_ = button(QRect(304, 22, 60, 28));

    (new QGroupBox(this))->setGeometry(8, 82, 364, 160);
    label(QStringLiteral("四级形态"), QRect(16, 100, 110, 24));
    class4_ = list(QStringLiteral("四级形态"), four, QRect(130, 100, 90, 24));
    label(QStringLiteral("修改为四级形态"), QRect(16, 144, 110, 24));
    newClass4_ = list(QStringLiteral("修改为四级形态"), four, QRect(130, 144, 90, 24));
    class4Ok_ = button(QRect(232, 142, 60, 28));
    label(QStringLiteral("修改为五级形态"), QRect(16, 188, 110, 24));
    newClass5_ = list(QStringLiteral("修改为五级形态"), five, QRect(130, 188, 90, 24));
    class5Ok_ = button(QRect(232, 186, 60, 28));

    connect(managerOk_, &QPushButton::clicked, this, [this] {
        // A new name the field cannot hold would be refused record by
        // record; it is refused once, here, and the window stays open.
        const QString tooLong = textTooLong(QStringLiteral("管户员"), newManager_->text(), lf::Manager);
        if (!tooLong.isEmpty()) {
            ctx_.dialogs->message(tooLong, QStringLiteral("错误："), BoxIcon::Warning);
            newManager_->setFocus();
            return;
        }
        run(lf::Manager, manager_->text(), lf::Manager, newManager_->text());
    });
    connect(class4Ok_, &QPushButton::clicked, this,
            [this] { run(lf::Class4, chosenText(class4_), lf::Class4, chosenText(newClass4_)); });
    // The five-level change selects loans by the four-level class chosen in class4_, the same list
    // the four-level change reads, and writes the chosen five-level class into lf::Class5.
    connect(class5Ok_, &QPushButton::clicked, this,
            [this] { run(lf::Class4, chosenText(class4_), lf::Class5, chosenText(newClass5_)); });

    // Proportional layout; the place and size are not remembered.
    geometry_ = new WindowGeometry(this, QString(), GeometryDefaults{"", 0, 0, 380, 250});
    // Saving is off, so the size and place are never written back; recordLayout runs after every
    // control exists, so the layout it records covers them all.
    geometry_->setSaving(false);
    geometry_->recordLayout();
    manager_->setFocus();
}

void ReclassifyWindow::run(int select, const QString &selectValue, int target, const QString &newValue)
{
    // The number shown is the count reclassify returns; for example, twelve changed loans give
    // 修改成功12笔.
    const int n = reclassify(*ctx_.store, select, selectValue, target, newValue);
    ctx_.dialogs->message(QStringLiteral("修改成功") + QString::number(n) + QStringLiteral("笔"));
    // done hides the dialog before refresh runs, so the main window redraws with the changed loans
    // behind no open dialog.
    done(QDialog::Accepted);
    if (refresh_)
        refresh_();
}

}  // namespace hsb
