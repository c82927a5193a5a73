/*
 * Serves one column of shared BrowserLists to a combo box. `reset` swaps the lists and the column
 * between beginResetModel and endResetModel. `texts` picks the column through the member pointer,
 * and `rowCount` and `data` both read from it. `recordAt` maps a row to the record number at the
 * same index.
 */
#include "mainwin/ui/loanlistmodel.h"

namespace hsb {

void LoanListModel::reset(std::shared_ptr<const BrowserLists> lists, Column column)
{
    beginResetModel();
    // A null column also drops the lists, and null lists also clear the column, so `lists_` and
    // `column_` are either both set or both null.
    lists_ = column ? std::move(lists) : nullptr;
    column_ = lists_ ? column : nullptr;
    endResetModel();
}

const PackedTexts &LoanListModel::texts() const
{
    // This empty fallback lets a reference be returned when no lists are held.
    static const PackedTexts none;
    return lists_ ? (*lists_).*column_ : none;
}

int LoanListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(texts().size());
}

int LoanListModel::recordAt(int row) const
{
    // Out-of-range rows, or no lists at all, give record 0.
    return lists_ && row >= 0 && row < int(lists_->records.size()) ? lists_->records[size_t(row)] : 0;
}

QVariant LoanListModel::data(const QModelIndex &index, int role) const
{
    const PackedTexts &texts = this->texts();
    if (!index.isValid() || index.row() >= texts.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
        return texts.at(index.row()).toString();
    if (role == RecordRole)
        return recordAt(index.row());
    return {};
}

}  // namespace hsb
