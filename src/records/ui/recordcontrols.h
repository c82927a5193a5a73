// Controls the loan records windows share: the drop-down lists of the loan
// classes and of the other fixed choices, made and read the same way in the
// entry form and in the bulk reclassification.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace hsb {

// The four-level and the five-level loan classes, in list order.
QStringList fourLevelClasses();
QStringList fiveLevelClasses();
// The customer natures: 个体 (individual) and 集体 (collective).
QStringList customerNatures();

// A drop-down list of `items` with nothing chosen, placed at `rect` and
// known to assistive tools by `name`.
QComboBox *choiceList(QWidget *parent, const QString &name, const QStringList &items, QRect rect);

// The text of the chosen item, or the empty text when nothing is chosen.
QString chosenText(const QComboBox *list);

// Shows a stored value in a list that offers `offered`: the item of that
// text is chosen; a value the list does not offer (an older class name, a
// class the list leaves out) is kept as one extra item after the offered
// ones and chosen, so reading the list back gives the value unchanged until
// the officer picks another; the empty value chooses nothing. An extra item
// of an earlier value is removed first.
void showStoredChoice(QComboBox *list, const QStringList &offered, const QString &value);

}  // namespace hsb
