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

// A drop-down list of `items` with nothing chosen, placed at `rect` and
// known to assistive tools by `name`.
QComboBox *choiceList(QWidget *parent, const QString &name, const QStringList &items, QRect rect);

// The text of the chosen item, or the empty text when nothing is chosen.
QString chosenText(const QComboBox *list);

}  // namespace hsb
