// The items of a quick-search box: one text per loan in record order, each
// carrying its record number. The texts stay in the lists the window read
// (one buffer for all of them), and an item's string is made only when the
// box shows or asks for it, so a ledger of a million loans fills a box at
// once.
#pragma once

#include <QAbstractListModel>
#include <memory>

#include "mainwin/quicksearch.h"

namespace hsb {

class LoanListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    static constexpr int RecordRole = Qt::UserRole + 1;
    using Column = PackedTexts BrowserLists::*;

    // Shows `column` of the lists; the model holds the lists while it shows them.
    void reset(std::shared_ptr<const BrowserLists> lists, Column column);
    void clear() { reset(nullptr, nullptr); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    int recordAt(int row) const;
    const PackedTexts &texts() const;

private:
    std::shared_ptr<const BrowserLists> lists_;
    Column column_ = nullptr;
};

}  // namespace hsb
