// The items of a quick-search box: one text per loan in record order, each
// carrying its record number. Held as plain vectors, so a ledger of 100,000
// loans fills a box at once.
#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <vector>

namespace hsb {

class LoanListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    static constexpr int RecordRole = Qt::UserRole + 1;

    void reset(QStringList texts, std::vector<int> records);
    void clear() { reset({}, {}); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const QString &textAt(int row) const { return texts_[row]; }
    int recordAt(int row) const { return row >= 0 && row < int(records_.size()) ? records_[size_t(row)] : 0; }
    const QStringList &texts() const { return texts_; }

private:
    QStringList texts_;
    std::vector<int> records_;
};

}  // namespace hsb
