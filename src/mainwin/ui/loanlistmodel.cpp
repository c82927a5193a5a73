#include "mainwin/ui/loanlistmodel.h"

namespace hsb {

void LoanListModel::reset(QStringList texts, std::vector<int> records)
{
    beginResetModel();
    texts_ = std::move(texts);
    records_ = std::move(records);
    endResetModel();
}

int LoanListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(texts_.size());
}

QVariant LoanListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= texts_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
        return texts_[index.row()];
    if (role == RecordRole)
        return records_[size_t(index.row())];
    return {};
}

}  // namespace hsb
