/*
 * Makes and reads the shared drop-down lists. It provides the fixed item lists, a maker that
 * leaves nothing chosen, a reader that turns no choice into empty text, and showStoredChoice,
 * which keeps one extra item for a stored value the list does not offer.
 */
#include "records/ui/recordcontrols.h"

#include <QComboBox>

namespace hsb {

QStringList fourLevelClasses()
{
    return {QStringLiteral("正常"), QStringLiteral("逾期"), QStringLiteral("呆滞"), QStringLiteral("呆账")};
}

QStringList fiveLevelClasses()
{
    return {QStringLiteral("正常"), QStringLiteral("关注"), QStringLiteral("次级"), QStringLiteral("可疑")};
}

QStringList customerNatures()
{
    return {QStringLiteral("个体"), QStringLiteral("集体")};
}

QComboBox *choiceList(QWidget *parent, const QString &name, const QStringList &items, QRect rect)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    // Index -1 leaves the list blank, so a fresh form reads empty until a pick.
    c->setCurrentIndex(-1);
    c->setGeometry(rect);
    c->setAccessibleName(name);
    c->setAccessibleDescription(name);
    return c;
}

QString chosenText(const QComboBox *list)
{
    return list && list->currentIndex() >= 0 ? list->currentText() : QString();
}

void showStoredChoice(QComboBox *list, const QStringList &offered, const QString &value)
{
    // Items past the offered ones are trimmed first; for example, with four offered items and an
    // extra fifth from an earlier record, the fifth is dropped before the new value is looked up.
    while (list->count() > offered.size())
        list->removeItem(list->count() - 1);
    int i = value.isEmpty() ? -1 : list->findText(value);
    if (i < 0 && !value.isEmpty()) {
        list->addItem(value);
        i = list->count() - 1;
    }
    list->setCurrentIndex(i);
}

}  // namespace hsb
