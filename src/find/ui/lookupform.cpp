/*
 * Turns the entry form's filled boxes into a LookupInput and carries out one lookup press.
 * planLookup reads that input against the current store, and runLookup acts on the plan's error,
 * refused box or list, in that order.
 */
#include "find/ui/lookupform.h"

#include <QComboBox>
#include <QLineEdit>

#include "app/context.h"
#include "core/seams.h"
#include "find/ui/find_wiring.h"
#include "records/ui/loanentrywindow.h"

namespace hsb {

namespace {

bool isList(LookupBox b)
{
    // Only these three boxes are combo lists; every other lookup caption names a line edit.
    return b == LookupBox::Class5 || b == LookupBox::Class4 || b == LookupBox::Nature;
}

}  // namespace

LookupInput lookupInputOf(const LoanEntryWindow &form)
{
    LookupInput in;
    for (const LookupDef &def : lookupDefs()) {
        const QString caption = QString::fromUtf8(def.caption);
        if (isList(def.box)) {
            const QComboBox *list = form.list(caption);
            // A missing list, or one with no selected item, counts as unfilled.
            if (!list || list->currentIndex() < 0)
                continue;
            // The nature list counts as filled only when its selected item has text.
            if (def.box == LookupBox::Nature && list->currentText().isEmpty())
                continue;
            in[def.box] = list->currentText();
        } else if (const QLineEdit *box = form.box(caption); box && !box->text().isEmpty()) {
            in[def.box] = box->text();
        }
    }
    return in;
}

void runLookup(AppContext &ctx, LoanEntryWindow &form,
               const std::function<void(const std::optional<ListQuery> &)> &show)
{
    const LookupPlan plan = planLookup(lookupInputOf(form), *ctx.store, searchesWithinResults(ctx));
    // An error keeps the form open, and show is not called.
    if (!plan.error.isEmpty()) {
        ctx.dialogs->message(plan.error, QStringLiteral("警告："), BoxIcon::Warning);
        return;
    }
    if (plan.refusedBox) {
        if (QLineEdit *box = form.box(QString::fromUtf8(lookupDef(*plan.refusedBox).caption)))
            box->clear();
        return;
    }
    // The form is accepted before show runs, so it has closed by the time the list is built.
    form.accept();
    show(plan.list);
}

}  // namespace hsb
