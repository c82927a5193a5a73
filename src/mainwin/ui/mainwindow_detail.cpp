// Loading the ledger into the quick-search boxes and showing the chosen
// borrower in the detail area.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/context.h"
#include "mainwin/borrowerdetail.h"
#include "mainwin/quicksearch.h"
#include "mainwin/ui/loanlistmodel.h"
#include "mainwin/ui/mainwindow.h"
#include "store/ledger.h"

namespace hsb {

void MainWindow::loadBrowser()
{
    RecordStore &st = *ctx_.store;
    loadLists();
    const BrowserLists &lists = *lists_;
    const int index = view_.currentRecord - 2;
    setAllIndexes(index >= 0 && index < names_->rowCount() ? index : -1);
    showBorrower();
    buildVillageTree(lists);
    if (view_.currentRecord >= 1 && view_.currentRecord <= st.recordCount()) {
        st.go(view_.currentRecord);
    } else if (st.goLast()) {
        st.skip();  // a record beyond the ledger: no borrower is current
    }
}

void MainWindow::loadLists()
{
    RecordStore &st = *ctx_.store;
    // The lists are read again only when their fields or the record set
    // changed since the last load (or another store is current); a posting
    // that changes amounts and dates leaves them as they are.
    const quint64 stamp = st.changeStamp(browserListFields());
    const bool sameFile = lists_ && st.currentFile() == listsFile_ && names_->rowCount() > 0;
    if (sameFile && stamp == listsStamp_)
        return;
    // The item models let go of the lists first. A few records written,
    // added or removed: only those are read, and the lists are patched where
    // they are. Otherwise the old lists are gone before the new ones are
    // read, so a large ledger's lists are never held twice. The groups are
    // made again either way.
    syncing_ = true;
    std::shared_ptr<BrowserLists> lists = std::const_pointer_cast<BrowserLists>(lists_);
    dropLists();
    std::vector<RecordStore::RecordChange> changes;
    if (!sameFile || lists.use_count() != 1 || !st.changesSince(listsStamp_, browserListFields(), &changes)
        || !patchBrowserLists(st, *lists, changes)) {
        lists.reset();
        lists = std::make_shared<BrowserLists>(readBrowserLists(st));
    }
    lists_ = std::move(lists);
    names_->reset(lists_, &BrowserLists::names);
    accounts_->reset(lists_, &BrowserLists::accounts);
    identities_->reset(lists_, &BrowserLists::identities);
    phones_->reset(lists_, &BrowserLists::phones);
    syncing_ = false;
    listsStamp_ = stamp;
    listsFile_ = st.currentFile();
}

void MainWindow::dropLists()
{
    for (LoanListModel *m : {names_, accounts_, identities_, phones_})
        m->clear();
    groupedLists_ = nullptr;
    lists_.reset();
}

void MainWindow::showBorrower()
{
    RecordStore &st = *ctx_.store;
    const int rec = names_->recordAt(nameBox_->currentIndex());
    if (rec < 1) {
        clearDetail();  // no item selected: no borrower to show
        return;
    }
    if (!st.go(rec))
        return;
    view_.currentRecord = rec;
    const BorrowerDetail d = readBorrowerDetail(st, ctx_.dataDir, ctx_.clock->nowValue());
    if (d.name.isEmpty()) {
        textArea_->clear();  // the header record or a blank one: the labels stay
        return;
    }
    showDetail(d);
}

void MainWindow::showDetail(const BorrowerDetail &d)
{
    auto set = [this](const char *caption, const QString &text) {
        values_.value(QString::fromUtf8(caption))->setText(text);
    };
    set("客户地址", d.address);
    set("科目帐号", d.account);
    set("贷款余额", d.balance);
    set("贷款日期", d.loanDate);
    set("到期日期", d.dueDate);
    set("诉讼时效", d.timeLimit);
    set("累计结息", d.interestPaid);
    set("息结止日", d.settlement);
    rateLine_->setText(d.rateLine);
    set("贷款形态", d.classLine);
    set("贷款方式", d.method);
    set("担保时效", d.guarantee);
    set("客户经理", d.manager);
    set("附加备注", d.remark);
    set("贷款用途", d.purpose);
    set("展期日期", d.extension);
    set("所属行业", d.industry);
    set("贷款种类", d.kind);
    set("客户性质", d.nature);
    set("抵债资产", d.assets);
    nameLine_->setText(d.name);
    set("逾期天数", d.overdue);
    setPhoto(photo1_, photoPixmap1_, d.photo1);
    setPhoto(photo2_, photoPixmap2_, d.photo2);
}

void MainWindow::clearDetail()
{
    for (QLabel *v : std::as_const(values_))
        v->clear();
    nameLine_->clear();
    setPhoto(photo1_, photoPixmap1_, QByteArray());
    setPhoto(photo2_, photoPixmap2_, QByteArray());
}

void MainWindow::setPhoto(QLabel *label, QPixmap &kept, const QByteArray &bytes)
{
    kept = QPixmap();
    if (bytes.isEmpty() || !kept.loadFromData(bytes))
        kept = QPixmap();  // no picture in the field: no photo
    if (kept.isNull()) {
        label->clear();
        return;
    }
    label->setPixmap(kept.scaled(label->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void MainWindow::scalePhotos()
{
    for (auto [label, kept] : {std::pair{photo1_, &photoPixmap1_}, std::pair{photo2_, &photoPixmap2_}})
        if (!kept->isNull())
            label->setPixmap(
                kept->scaled(label->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace hsb
