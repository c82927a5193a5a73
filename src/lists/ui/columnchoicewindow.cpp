/*
 * Shows the column choice as a grid of check boxes and turns the ticks into a list definition. The
 * first three boxes stay ticked and disabled. confirm reads every box in order, so ticked[i] is
 * box i + 1, builds the definition with columnChoiceList, runs the show callback and then closes
 * the dialog.
 */
#include "lists/ui/columnchoicewindow.h"

#include <QCheckBox>
#include <QPushButton>

#include "app/context.h"
#include "app/ui/windowgeometry.h"
#include "lists/standardlists.h"
#include "store/ledger.h"

namespace hsb {

ColumnChoiceWindow::ColumnChoiceWindow(AppContext &ctx, std::function<void(const ListDef &)> show, QWidget *parent)
    : QDialog(parent), show_(std::move(show))
{
    resize(535, 347);
    setWindowTitle(QStringLiteral("自选"));
    const QStringList captions = columnChoiceCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QCheckBox(captions[i], this);
        // Four boxes to a row, 128 px apart across and 40 down; box index 5 sits at 148, 56.
        b->setGeometry(20 + (i % 4) * 128, 16 + (i / 4) * 40, 124, 28);
        b->setAccessibleName(captions[i]);
        b->setAccessibleDescription(captions[i]);
        if (i < 3) {
            b->setChecked(true);  // always in the list
            b->setEnabled(false);
        }
        boxes_.push_back(b);
    }
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setGeometry(210, 290, 110, 34);
    ok_->setAccessibleName(QStringLiteral("确定"));
    ok_->setAccessibleDescription(QStringLiteral("确定"));
    connect(ok_, &QPushButton::clicked, this, &ColumnChoiceWindow::confirm);

    geometry_ = new WindowGeometry(this, ctx.path(QString::fromLatin1(kLayoutIni)), windows::ColumnChoiceWindow);
    geometry_->recordLayout();
    geometry_->applySaved();
}

void ColumnChoiceWindow::confirm()
{
    std::vector<bool> ticked;
    for (QCheckBox *b : boxes_)
        ticked.push_back(b->isChecked());
    const ListDef def = columnChoiceList(ticked);
    // The list runs while this dialog is still open; the dialog closes only after show_ returns.
    if (show_)
        show_(def);
    accept();
}

}  // namespace hsb
