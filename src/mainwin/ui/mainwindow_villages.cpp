// The village tree under the name line: built from pz.ini and the ledger,
// opened by the spinner, closed by a choice or by moving away, polled every
// 100 ms so the window loads again once it has closed (not while a modal
// window is open).
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "app/context.h"
#include "mainwin/quicksearch.h"
#include "mainwin/ui/mainwindow.h"
#include "mainwin/villages.h"
#include "store/ledger.h"

namespace hsb {

namespace {

constexpr int kRecordRole = Qt::UserRole;

}  // namespace

void MainWindow::buildVillageTree()
{
    groupedLists_ = nullptr;  // these lists are new
    buildVillageTree(readBrowserLists(*ctx_.store));
    groupedLists_ = nullptr;  // and gone
}

void MainWindow::buildVillageTree(const BrowserLists &lists)
{
    tree_->clear();
    const QStringList villages = registeredVillages(ctx_.path(QString::fromLatin1(kGroupIni)));
    // Grouped again only when the lists or the villages changed.
    if (groupedLists_ != &lists || villages != groupedVillages_) {
        groups_ = groupByVillage(villages, lists.addresses, lists.names);
        groupedVillages_ = villages;
        groupedLists_ = &lists;
    }
    QList<QTreeWidgetItem *> roots;
    roots.reserve(qsizetype(groups_.size()));
    for (size_t i = 0; i < groups_.size(); ++i) {
        auto *root = new QTreeWidgetItem(QStringList{groups_[i].village});
        root->setIcon(0, villageIcon_);
        root->setData(0, kRecordRole, int(i));  // a village: its group
        // Its borrowers become items when it is opened (fillVillage).
        if (!groups_[i].members.empty())
            root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        roots << root;
    }
    tree_->addTopLevelItems(roots);
}

void MainWindow::fillVillage(QTreeWidgetItem *root)
{
    if (!root || root->parent() || root->childCount() > 0)
        return;
    const int g = root->data(0, kRecordRole).isValid() ? root->data(0, kRecordRole).toInt() : -1;
    if (g < 0 || g >= int(groups_.size()) || groups_[size_t(g)].village != root->text(0))
        return;
    const auto &members = groups_[size_t(g)].members;
    QList<QTreeWidgetItem *> children;
    children.reserve(qsizetype(members.size()));
    for (const VillageMember &m : members) {
        auto *child = new QTreeWidgetItem(QStringList{m.name});
        child->setIcon(0, borrowerIcon_);
        child->setData(0, kRecordRole, m.record);
        children << child;
    }
    root->addChildren(children);
}

void MainWindow::registerVillage()
{
    const auto name = ctx_.dialogs->input(kRegisterVillageTitle, kRegisterVillagePrompt);
    if (!name)
        return;
    const QString tooLong = villageNameTooLong(*name);
    if (!tooLong.isEmpty()) {
        ctx_.dialogs->message(tooLong, QStringLiteral("错误："), BoxIcon::Warning);
        return;
    }
    if (!registerVillageName(ctx_.path(QString::fromLatin1(kGroupIni)), *name))
        return;
    ctx_.dialogs->message(QStringLiteral("您输入的") + *name + QStringLiteral("村名已录入"), QString(),
                          BoxIcon::Information);
    auto *root = new QTreeWidgetItem(QStringList{*name});
    root->setIcon(0, villageIcon_);
    tree_->addTopLevelItem(root);
}

void MainWindow::deregisterVillage()
{
    QTreeWidgetItem *item = tree_->currentItem();
    if (!item)
        return;
    if (item->parent() || item->childCount() > 0 ||
        item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator) {
        ctx_.dialogs->message(kVillageNotEmptyMessage, QString(), BoxIcon::Warning);
        return;
    }
    if (deregisterVillageName(ctx_.path(QString::fromLatin1(kGroupIni)), item->text(0)))
        delete item;
}

QTreeWidgetItem *MainWindow::findTreeItem(const QString &village, int record) const
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = tree_->topLevelItem(i);
        if (root->text(0) != village)
            continue;
        const_cast<MainWindow *>(this)->fillVillage(root);
        for (int k = 0; k < root->childCount(); ++k)
            if (root->child(k)->data(0, kRecordRole).toInt() == record)
                return root->child(k);
    }
    return nullptr;
}

void MainWindow::openTree()
{
    tree_->show();
    tree_->raise();
    treeClose_->show();
    treeClose_->raise();
    if (QTreeWidgetItem *last = lastTreeRecord_ > 0 ? findTreeItem(lastVillage_, lastTreeRecord_) : nullptr) {
        QFont bold = last->font(0);
        bold.setBold(true);
        last->setFont(0, bold);
        tree_->scrollToItem(last);
    }
    treeTimer_->start();
}

void MainWindow::closeTree()
{
    tree_->hide();
    treeClose_->hide();
}

void MainWindow::treeItemChosen(QTreeWidgetItem *item)
{
    if (!item || !item->parent())
        return;
    const int rec = item->data(0, kRecordRole).toInt();
    ctx_.store->go(rec);
    lastVillage_ = item->parent()->text(0);
    lastTreeRecord_ = rec;
    view_.currentRecord = rec;
    nameLine_->setText(item->text(0));
    closeTree();
}

void MainWindow::treeMenuRequested(const QPoint &pos)
{
    if (QTreeWidgetItem *at = tree_->itemAt(pos))
        tree_->setCurrentItem(at);
    QTreeWidgetItem *item = tree_->currentItem();
    if (item && item->parent())
        ctx_.store->go(item->data(0, kRecordRole).toInt());
    contextMenu_->popup(tree_->viewport()->mapToGlobal(pos));
}

void MainWindow::treePoll()
{
    // While a window of a command is open the ledger's current record is
    // that window's borrower: loading would move it.
    if (!tree_->isHidden() || QApplication::activeModalWidget())
        return;
    treeTimer_->stop();
    loadBrowser();  // selects item CurrentRecordNumber - 2 and shows it
}

}  // namespace hsb
