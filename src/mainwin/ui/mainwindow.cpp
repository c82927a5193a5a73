/*
 * Builds and runs the main ledger window. The constructor lays out the detail labels, the four
 * quick-search boxes, the village tree and the stacked start-up buttons. It then builds menus
 * whose actions are keyed by menu path, and opens and checks the ledger in `startUp`. Labels,
 * buttons and actions live in maps keyed by caption or path, so `valueLabel`, `button`, `action`
 * and `setHandler` can reach them later. Every method works on the context's single store, and
 * those that move its current record put it back. `shutdown` runs once, guarded by `shutDown_`,
 * from closeEvent or the destructor.
 */
#include "mainwin/ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <future>
#include <system_error>

#include "app/context.h"
#include "core/keys.h"
#include "app/login.h"
#include "core/numbers.h"
#include "app/ui/windowgeometry.h"
#include "grid/ui/gridview.h"
#include "interest/ui/interestwindow.h"
#include "interest/ui/ratetablewindow.h"
#include "mainwin/ui/loanlistmodel.h"
#include "store/ledger.h"
#include "lists/workingstores.h"

namespace hsb {

namespace {

// Captions of the left detail rows, top to bottom, 30 pixels apart. Each one gets a value label
// stored in `values_` under the caption with its spaces removed.
const char *kDetailCaptions[] = {"客 户 地 址 ", "科 目 帐 号", "贷 款 余 额", "贷 款 日 期", "到 期 日 期",
                                 "诉 讼 时 效", "累 计 结 息", "息 结 止 日", "贷 款 形 态", "贷 款 方 式",
                                 "担 保 时 效", "客 户 经 理", "附 加 备 注"};
// Captions of the rows inside the right frame, laid out the same way as the left ones.
const char *kRightCaptions[] = {"贷 款 用 途", "展 期 日 期", "所 属 行 业", "贷 款 种 类",
                                "客 户 性 质", "抵 债 资 产", "逾 期 天 数"};

QString bare(const QString &caption)
{
    // Removes every space, so "贷 款 余 额" becomes "贷款余额". This is the key that `values_` and
    // `valueLabel` use.
    QString s = caption;
    s.remove(QLatin1Char(' '));
    return s;
}

void describe(QWidget *w, const QString &name)
{
    w->setAccessibleName(name);
    w->setAccessibleDescription(name);
}

// A label that shows a value keeps its text as its accessible name (what a
// screen reader reads) and carries its caption only as the description.
void describeValue(QLabel *l, const QString &caption)
{
    l->setAccessibleDescription(caption);
}

const char *kHelpText =
    "   本软件在时效管理上有独到的优势,当贷户还款结息和催收时会自动增加两年时效（如果已有时效大于本次调整的时效日期,仍保持原时效不变）."
    "有贷款时效提醒、贷款到期提醒、第一次跟踪调查提醒、特殊事件提醒、贷款分段算息以及查找还款记录等功能.如果要查某户的贷款资料只需在主窗口"
    "姓名栏中输入该户名点下拉箭头即可.在项目查找窗口中只要输入'李'所有'李'姓贷户都将被找出来,地址、金额和备注等栏也是如此.同一贷户的多笔"
    "贷款可先在项目查找中查到每笔的序号,再按序号查找比较方便一些.考虑到各地情况的不一样,软件设置了备注项,最多可输30个汉字用户可自行安排,"
    "比如农业贷款、企业法人代表、预收利息、已进入诉讼程序、借款合同号等项都行,也可以多项同时备注,而且备注中的任何一项都可作为项目查找,"
    "特别提示:证件号码电话号码及帐号栏可以输入相应号码敲回车查找.为安全起见请每月末做好备份保存.欢迎大家使用";

const char *kAuthorText =
    "禾穗簿由信用社信贷员的日常工作而来,为一名信贷员管好手中每一笔贷款而写.欢迎提出意见和建议,帮助它做得更好.";

// The desktop calculators tried in turn; the first that starts is used.
const char *kCalculators[] = {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"};

}  // namespace

MainWindow::MainWindow(AppContext &ctx, QWidget *login) : QMainWindow(nullptr), ctx_(ctx)
{
    // Closing does not delete the window. When closeEvent has already run shutdown, the
    // destructor's call returns at once.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Tries each program in kCalculators order. It returns true at the first one that
    // startDetached launches, and false when none start.
    startCalculator = [] {
        for (const char *c : kCalculators)
            if (QProcess::startDetached(QString::fromLatin1(c), {}))
                return true;
        return false;
    };
    central_ = new QWidget(this);
    // This is the design size. startUp records the layout at this size before the saved geometry
    // is applied.
    central_->resize(858, 565);
    setCentralWidget(central_);
    // All controls and menus must exist before startUp, which reaches the buttons, the boxes and
    // the text area through restoreNormalView.
    buildControls();
    buildMenus();
    wireSubsystems();
    buildTray();
    // startUp may end the program when the ledger cannot be used. In that case `startedOk_` stays
    // false.
    startUp(login);
}

MainWindow::~MainWindow()
{
    // Returns at once when closeEvent already shut down, or when start-up gave up and set
    // `shutDown_`.
    shutdown();
}

QLabel *MainWindow::valueLabel(const QString &caption) const
{
    // An unknown key gives a null pointer; this holds for `button` and `action` as well.
    return values_.value(caption);
}

QPushButton *MainWindow::button(const QString &caption) const
{
    return buttons_.value(caption);
}

QAction *MainWindow::action(const QString &path) const
{
    return actions_.value(path);
}

void MainWindow::buildControls()
{
    QWidget *c = central_;
    // The large text area lies behind the value labels of the detail area.
    textArea_ = new QPlainTextEdit(c);
    // Covers the same 430-pixel-wide band as the value labels, from y 64 down. It shows through
    // when textView hides the detail rows.
    textArea_->setGeometry(100, 64, 430, 470);
    textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea_->setFrameShape(QFrame::NoFrame);
    describe(textArea_, QStringLiteral("文本区"));

    nameLine_ = new QLineEdit(c);
    nameLine_->setGeometry(100, 8, 200, 24);
    nameLine_->setReadOnly(true);
    describe(nameLine_, QStringLiteral("客户名称"));
    treeDown_ = new QToolButton(c);
    treeDown_->setArrowType(Qt::DownArrow);
    treeDown_->setGeometry(302, 8, 18, 12);
    describe(treeDown_, QStringLiteral("打开村组"));
    treeUp_ = new QToolButton(c);
    treeUp_->setArrowType(Qt::UpArrow);
    treeUp_->setGeometry(302, 20, 18, 12);
    describe(treeUp_, QStringLiteral("收起村组"));
    // Moving the mouse over the name line, or clicking it, closes the tree.
    nameLine_->setMouseTracking(true);
    // Mouse tracking makes move events reach the filter even when no button is held.
    nameLine_->installEventFilter(this);

    // Each box gets its own LoanListModel, parented to the box and written back through `model`,
    // so `names_`, `accounts_`, `phones_` and `identities_` get set. NoInsert plus no completer
    // keep typed text from changing the list.
    auto makeBox = [&](LoanListModel *&model, const QString &name, QRect r) {
        auto *box = new QComboBox(c);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        model = new LoanListModel(box);
        box->setModel(model);
        box->setCompleter(nullptr);
        box->setGeometry(r);
        box->setMaxVisibleItems(25);
        // Never measure all items: a ledger may hold 100,000 loans.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        // Uniform item sizes let the popup lay out rows without measuring each text.
        if (auto *view = qobject_cast<QListView *>(box->view()))
            view->setUniformItemSizes(true);
        describe(box, name);
        return box;
    };
    auto *nameCaption = new QLabel(QStringLiteral("客 户 名 称"), c);
    nameCaption->setGeometry(10, 36, 88, 24);
    captions_ << nameCaption;
    nameBox_ = makeBox(names_, QStringLiteral("客户名称"), QRect(100, 36, 220, 24));
    auto *accCaption = new QLabel(QStringLiteral("帐号查找"), c);
    accCaption->setGeometry(340, 8, 60, 24);
    captions_ << accCaption;
    accountBox_ = makeBox(accounts_, QStringLiteral("帐号查找"), QRect(400, 8, 130, 24));
    accountBox_->setToolTip(QStringLiteral("在此输入用户帐号可以查找用户"));

    // A caption with its value label beside it; the value is described by
    // the caption without spaces and named by its own text.
    auto captioned = [&](const char *cap, QRect captionRect, QRect valueRect) {
        const QString caption = QString::fromUtf8(cap);
        auto *l = new QLabel(caption, c);
        l->setGeometry(captionRect);
        captions_ << l;
        auto *v = new QLabel(c);
        v->setGeometry(valueRect);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        describeValue(v, bare(caption));
        // valueLabel finds the label by the caption with its spaces removed, for example "贷款余额".
        values_.insert(bare(caption), v);
    };
    // Thirteen rows at 30-pixel steps from y 64. The last row starts at 64 + 12×30 = 424.
    int y = 64;
    for (const char *cap : kDetailCaptions) {
        captioned(cap, QRect(10, y, 88, 24), QRect(100, y, 430, 24));
        y += 30;
    }

    rightFrame_ = new QFrame(c);
    rightFrame_->setFrameShape(QFrame::Box);
    // A box drawn around the right rows. The summary list later takes the same top-left corner.
    rightFrame_->setGeometry(540, 96, 310, 220);
    auto *phoneCaption = new QLabel(QStringLiteral("电 话 查 找"), c);
    phoneCaption->setGeometry(540, 36, 78, 24);
    captions_ << phoneCaption;
    phoneBox_ = makeBox(phones_, QStringLiteral("电话查找"), QRect(620, 36, 230, 24));
    phoneBox_->setToolTip(QStringLiteral("在此输入用户电话可以查找用户"));
    auto *idCaption = new QLabel(QStringLiteral("客 户 证 件"), c);
    idCaption->setGeometry(540, 64, 78, 24);
    captions_ << idCaption;
    identityBox_ = makeBox(identities_, QStringLiteral("客户证件"), QRect(620, 64, 230, 24));
    identityBox_->setToolTip(QStringLiteral("在此输入用户证件号可以查找用户"));
    // Seven rows from y 104. The last starts at 284 and ends at 308, inside the frame, which ends
    // at 96 + 220 = 316.
    y = 104;
    for (const char *cap : kRightCaptions) {
        captioned(cap, QRect(548, y, 80, 24), QRect(630, y, 214, 24));
        y += 30;
    }
    rateLine_ = new QLabel(c);
    rateLine_->setGeometry(540, 8, 210, 24);
    describeValue(rateLine_, QStringLiteral("利率"));
    // The rate label is kept in `values_` too, so setDetailVisible hides and shows it with the
    // other values.
    values_.insert(QStringLiteral("利率"), rateLine_);

    photoCaption_ = new QLabel(QStringLiteral("借款人相片           担保人相片"), c);
    photoCaption_->setGeometry(548, 322, 300, 20);
    photo1_ = new QLabel(c);
    photo1_->setGeometry(548, 344, 145, 190);
    photo1_->setFrameShape(QFrame::Box);
    photo1_->setAlignment(Qt::AlignCenter);
    describe(photo1_, QStringLiteral("借款人相片"));
    photo2_ = new QLabel(c);
    photo2_->setGeometry(703, 344, 145, 190);
    photo2_->setFrameShape(QFrame::Box);
    photo2_->setAlignment(Qt::AlignCenter);
    describe(photo2_, QStringLiteral("担保人相片"));

    summaryList_ = new QTreeWidget(c);
    // Same top-left corner as rightFrame_ but 430 pixels tall. applyExtraSizes later resizes it to
    // the window.
    summaryList_->setGeometry(540, 96, 310, 430);
    summaryList_->hide();
    describe(summaryList_, QStringLiteral("科目总帐"));

    // Top right, one at a time: the start-up sequence and the paging button.
    for (const char *cap : {"知 道 了", "再下一步", "好 烦 耶", "我知道啦", "下 一 页"}) {
        auto *b = new QPushButton(QString::fromUtf8(cap), c);
        // All five buttons share one spot, so only one may be visible at a time; each step's
        // handler decides which comes next.
        b->setGeometry(760, 4, 90, 28);
        describe(b, bare(QString::fromUtf8(cap)));
        b->hide();
        buttons_.insert(QString::fromUtf8(cap), b);
    }
    // Only 知 道 了 starts out shown, as the default button, so Enter runs startStep1.
    buttons_.value(QStringLiteral("知 道 了"))->show();
    buttons_.value(QStringLiteral("知 道 了"))->setDefault(true);

    // The village tree drops down over the window.
    tree_ = new QTreeWidget(c);
    tree_->setHeaderHidden(true);
    tree_->setGeometry(100, 32, 240, 420);
    tree_->setUniformRowHeights(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->hide();
    describe(tree_, QStringLiteral("村组"));
    treeClose_ = new QToolButton(c);
    treeClose_->setText(QStringLiteral("＾"));
    treeClose_->setGeometry(318, 434, 20, 16);
    treeClose_->hide();
    describe(treeClose_, QStringLiteral("收起"));
    QStyle *st = style();
    // Closed and open folder icons mark collapsed and expanded villages. A borrower shows a file
    // icon normally and a different standard icon when selected.
    villageIcon_ = st->standardIcon(QStyle::SP_DirClosedIcon);
    villageOpenIcon_ = st->standardIcon(QStyle::SP_DirOpenIcon);
    borrowerIcon_ = QIcon();
    borrowerIcon_.addPixmap(st->standardIcon(QStyle::SP_FileIcon).pixmap(16), QIcon::Normal);
    borrowerIcon_.addPixmap(st->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16), QIcon::Selected);
    // treeTimer_ calls treePoll every 100 ms and alarmTimer_ calls alarmTick every second. Neither
    // timer is started here.
    treeTimer_ = new QTimer(this);
    treeTimer_->setInterval(100);
    alarmTimer_ = new QTimer(this);
    alarmTimer_->setInterval(1000);
    // Events on the text area's viewport also pass through this window's eventFilter.
    textArea_->viewport()->installEventFilter(this);

    // Kept hidden and 10×10 pixels in size.
    printGrid_ = new GridView(c);
    printGrid_->hide();
    printGrid_->setGeometry(0, 0, 10, 10);

    for (QComboBox *box : {nameBox_, accountBox_, identityBox_, phoneBox_}) {
        // activated fires when a list item is chosen by mouse or keyboard. choose gets both the
        // box and the row.
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, box](int i) { choose(box, i); });
        // Only what the user types; selections the program makes change the
        // text too, but are no typing.
        connect(box->lineEdit(), &QLineEdit::textEdited, this,
                [this, box](const QString &t) { boxTextEdited(box, t); });
        // The name box is not filtered. The other three boxes are filtered on the box itself and
        // on its line edit.
        if (box != nameBox_) {
            box->installEventFilter(this);
            box->lineEdit()->installEventFilter(this);
        }
    }
    connect(treeDown_, &QToolButton::clicked, this, &MainWindow::openTree);
    connect(treeUp_, &QToolButton::clicked, this, &MainWindow::closeTree);
    connect(treeClose_, &QToolButton::clicked, this, &MainWindow::closeTree);
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { treeItemChosen(item); });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { treeItemChosen(item); });
    // Only top-level items are villages. Each time one expands, fillVillage runs for it and its
    // icon switches to the open folder.
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (!item->parent()) {
            fillVillage(item);
            item->setIcon(0, villageOpenIcon_);
        }
    });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (!item->parent())
            item->setIcon(0, villageIcon_);
    });
    connect(tree_, &QWidget::customContextMenuRequested, this, &MainWindow::treeMenuRequested);
    connect(treeTimer_, &QTimer::timeout, this, &MainWindow::treePoll);
    connect(alarmTimer_, &QTimer::timeout, this, &MainWindow::alarmTick);
    // Each start-up button runs the next step. 我知道啦 ends the sequence by returning to the normal
    // view.
    connect(buttons_.value(QStringLiteral("知 道 了")), &QPushButton::clicked, this, &MainWindow::startStep1);
    connect(buttons_.value(QStringLiteral("再下一步")), &QPushButton::clicked, this, &MainWindow::startStep2);
    connect(buttons_.value(QStringLiteral("好 烦 耶")), &QPushButton::clicked, this, &MainWindow::startStep3);
    connect(buttons_.value(QStringLiteral("我知道啦")), &QPushButton::clicked, this, &MainWindow::restoreNormalView);
}

QAction *MainWindow::addItem(QMenu *menu, const QString &path, const QString &caption,
                             std::function<void()> handler)
{
    QAction *a = menu->addAction(caption);
    if (handler)
        connect(a, &QAction::triggered, this, [handler] { handler(); });
    else
        a->setEnabled(false);  // built with a later part of the program
    // The key is path + '/' + caption: path "&Y.程序运行" with caption "&C.刷新显示" gives
    // "&Y.程序运行/&C.刷新显示". A repeated key replaces the earlier action in the map.
    actions_.insert(path + QLatin1Char('/') + caption, a);
    return a;
}

void MainWindow::setHandler(const QString &path, std::function<void()> handler)
{
    // The path must be a full key as built by addItem. An unknown path fails the assertion in
    // debug builds and is ignored otherwise.
    QAction *a = actions_.value(path);
    Q_ASSERT_X(a, "setHandler", qPrintable(path));
    if (!a)
        return;
    // Drops every earlier triggered connection to this window, so the action runs only the new
    // handler.
    disconnect(a, &QAction::triggered, this, nullptr);
    connect(a, &QAction::triggered, this, [handler] { handler(); });
    a->setEnabled(true);
}

QMenu *MainWindow::addSub(QMenu *menu, const QString &path, const QString &caption)
{
    // The submenu's own action is stored under path/caption. That same string is then the path for
    // the submenu's items.
    QMenu *m = menu->addMenu(caption);
    actions_.insert(path + QLatin1Char('/') + caption, m->menuAction());
    return m;
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    // Top-level menus are keyed by their caption alone, with no slash.
    auto top = [&](const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        actions_.insert(caption, m->menuAction());
        return m;
    };
    // Items added this way have no handler, so they all start disabled.
    auto sub = [&](QMenu *m, const QString &path, const QStringList &items) {
        for (const QString &i : items)
            addItem(m, path, i);
    };

    // runMenu_ is kept for mousePressEvent, which pops it up on a left click.
    const QString y = QStringLiteral("&Y.程序运行");
    runMenu_ = top(y);
    addItem(runMenu_, y, QStringLiteral("&C.刷新显示"), [this] { refresh(); });
    // The items' path must equal the submenu's key, for example "&Y.程序运行/&D.加黑名单". Their full keys
    // are then "&Y.程序运行/&D.加黑名单/&1.添加" and so on.
    sub(addSub(runMenu_, y, QStringLiteral("&D.加黑名单")), y + QStringLiteral("/&D.加黑名单"),
        {QStringLiteral("&1.添加"), QStringLiteral("&2.导入")});
    addItem(runMenu_, y, QStringLiteral("&A.数据恢复"));
    addItem(runMenu_, y, QStringLiteral("&L.打开表格"));
    // The action is kept in alarmAction_ so other members can reach it directly.
    alarmAction_ = addItem(runMenu_, y, QStringLiteral("&I.打开闹钟"), [this] { setAlarm(); });
    addItem(runMenu_, y, QStringLiteral("&B.关闭程序"), [this] { close(); });

    const QString f = QStringLiteral("&F.贷款发放");
    QMenu *grant = top(f);
    addItem(grant, f, QStringLiteral("&U.注册村名"), [this] { registerVillage(); });
    addItem(grant, f, QStringLiteral("&X.新放贷款"));
    sub(addSub(grant, f, QStringLiteral("&I.修改贷款")), f + QStringLiteral("/&I.修改贷款"),
        {QStringLiteral("单笔修改"), QStringLiteral("多笔修改")});
    addItem(grant, f, QStringLiteral("&Z.删除贷款"));
    addItem(grant, f, QStringLiteral("&{.利率调整"), [this] { openRateTables(); });

    const QString s = QStringLiteral("&S.贷款收回");
    QMenu *collect = top(s);
    sub(collect, s,
        {QStringLiteral("&H.归还本金"), QStringLiteral("&J.结付利息"), QStringLiteral("&0.按揭还款"),
         QStringLiteral("&$.按揭计算")});
    addItem(collect, s, QStringLiteral("&L.利息计算"), [this] { openInterest(); });
    addItem(collect, s, QStringLiteral("&T.通知催收"));
    addItem(collect, s, QStringLiteral("&X.计算器"), [this] { runCalculator(); });

    const QString d = QStringLiteral("&D.资料打印");
    QMenu *print = top(d);
    const QString dn = d + QStringLiteral("/&N.列出清单");
    QMenu *lists = addSub(print, d, QStringLiteral("&N.列出清单"));
    addItem(lists, dn, QStringLiteral("&1.默认"));
    addItem(lists, dn, QStringLiteral("&2.自选"));
    sub(addSub(lists, dn, QStringLiteral("&3.不良贷款")), dn + QStringLiteral("/&3.不良贷款"),
        {QStringLiteral("按期限(四级)分"), QStringLiteral("按风险(五级)分")});
    addItem(lists, dn, QStringLiteral("&4.优良贷款(五级)"));
    addItem(print, d, QStringLiteral("&K.还款证明"));
    sub(addSub(print, d, QStringLiteral("&M.催收通知")), d + QStringLiteral("/&M.催收通知"),
        {QStringLiteral("&1.一户"), QStringLiteral("&2.多户"), QStringLiteral("&3.逾期未还按揭户"),
         QStringLiteral("&4.本月需还按揭户"), QStringLiteral("&5.下月需还按揭户")});
    addItem(print, d, QStringLiteral("&O.打印开始"));

    const QString q = QStringLiteral("&Q.其他功能");
    // otherMenu_ is kept for mousePressEvent, which pops it up on a right click.
    otherMenu_ = top(q);
    addItem(otherMenu_, q, QStringLiteral("&W.项目查找"));
    {
        const QString qt = q + QStringLiteral("/&T.年月查找");
        QMenu *ym = addSub(otherMenu_, q, QStringLiteral("&T.年月查找"));
        // Each row holds a submenu caption followed by its two items. An item's key is then, for
        // example, "&Q.其他功能/&T.年月查找/&A.借款年月/&1.按年查找".
        const char *groups[][3] = {{"&A.借款年月", "&1.按年查找", "&2.按月查找"},
                                   {"&B.到期年月", "&3.按年查找", "&4.按月查找"},
                                   {"&[.还款年月", "&5.按年查找", "&6.按月查找"},
                                   {"&V.诉讼时效", "&7.按年查找", "&8.按月查找"},
                                   {"&O.担保时效", "&9.按年查找", "&0.按月查找"}};
        for (auto &g : groups)
            sub(addSub(ym, qt, QString::fromUtf8(g[0])), qt + QLatin1Char('/') + QString::fromUtf8(g[0]),
                {QString::fromUtf8(g[1]), QString::fromUtf8(g[2])});
    }
    sub(addSub(otherMenu_, q, QStringLiteral("&C.区间查找")), q + QStringLiteral("/&C.区间查找"),
        {QStringLiteral("&1.借款余额"), QStringLiteral("&2.借款日期"), QStringLiteral("&3.借款期限"),
         QStringLiteral("&4.到期日期"), QStringLiteral("&5.余额日期"), QStringLiteral("&6.诉讼时效")});
    sub(addSub(otherMenu_, q, QStringLiteral("&k.放款记录")), q + QStringLiteral("/&k.放款记录"),
        {QStringLiteral("&1.本日"), QStringLiteral("&2.本月"), QStringLiteral("&3.本年")});
    sub(addSub(otherMenu_, q, QStringLiteral("&E.还款记录")), q + QStringLiteral("/&E.还款记录"),
        {QStringLiteral("&1.本户"), QStringLiteral("&2.本日"), QStringLiteral("&3.本月"), QStringLiteral("&4.本年"),
         QStringLiteral("&5.历年")});
    sub(addSub(otherMenu_, q, QStringLiteral("&U.贷款笔记")), q + QStringLiteral("/&U.贷款笔记"),
        {QStringLiteral("&1.写备忘录"), QStringLiteral("&2.读备忘录"), QStringLiteral("&3.笔记搜索")});
    addItem(otherMenu_, q, QStringLiteral("&P.打开总帐"));
    sub(addSub(otherMenu_, q, QStringLiteral("&R.数据排序")), q + QStringLiteral("/&R.数据排序"),
        {QStringLiteral("&1.按金额"), QStringLiteral("&2.按科目"), QStringLiteral("&3.按客户"),
         QStringLiteral("&4.按地址"), QStringLiteral("&5.按借日"), QStringLiteral("&6.按到日"),
         QStringLiteral("&7.按时效"), QStringLiteral("&8.按担保"), QStringLiteral("&9.按展期"),
         QStringLiteral("&10.按形态"), QStringLiteral("&11.按方式"), QStringLiteral("&12.按用途"),
         QStringLiteral("&13.按行业"), QStringLiteral("&14.按种类"), QStringLiteral("&15.按性质"),
         QStringLiteral("&16.按主管"), QStringLiteral("&17.按还本"), QStringLiteral("&18.按还息"),
         QStringLiteral("&19.原形态"), QStringLiteral("&20.按预约"), QStringLiteral("&21.按按揭"),
         QStringLiteral("&22.还款到")});
    sub(addSub(otherMenu_, q, QStringLiteral("&J.结息情况")), q + QStringLiteral("/&J.结息情况"),
        {QStringLiteral("&1.一季内已结息"), QStringLiteral("&2.一季内未结息"), QStringLiteral("&3.一年内已结息"),
         QStringLiteral("&4.一年内未结息"), QStringLiteral("&5.三年内未结息"), QStringLiteral("&6.三年外未结息"),
         QStringLiteral("&7.应收利息预测")});
    addItem(otherMenu_, q, QStringLiteral("&X.新年结转"));
    sub(addSub(otherMenu_, q, QStringLiteral("&I.资料备份")), q + QStringLiteral("/&I.资料备份"),
        {QStringLiteral("&1.导入U盘"), QStringLiteral("&2.U盘导入")});

    const QString g = QStringLiteral("&G.关于软件");
    QMenu *about = top(g);
    addItem(about, g, QStringLiteral("&W.软件说明"), [this] { showHelp(1); });
    addItem(about, g, QStringLiteral("&Z.软件作者"), [this] { showHelp(2); });

    // The village tree's pop-up menu.
    const QString r = QStringLiteral("右健");
    // The pop-up menu's keys start with this name, for example "右健/计算利息".
    contextMenu_ = new QMenu(r, this);
    sub(contextMenu_, r, {QStringLiteral("归还本金"), QStringLiteral("归还利息")});
    // The tree is closed before the interest window opens over the main window.
    addItem(contextMenu_, r, QStringLiteral("计算利息"), [this] {
        closeTree();
        openInterest();
    });
    sub(contextMenu_, r, {QStringLiteral("修改资料"), QStringLiteral("插入贷户")});
    addItem(contextMenu_, r, QStringLiteral("注销村名"), [this] { deregisterVillage(); });
}

void MainWindow::startUp(QWidget *login)
{
    // Layout record at the design size, then the saved place and size.
    geometry_ = new WindowGeometry(this, ctx_.path(QString::fromLatin1(kLayoutIni)), windows::MainWindow, true,
                                   central_);
    // The layout is recorded before applySaved. afterRescale is set before applySaved as well, so
    // it is already in place if applying the saved geometry rescales.
    geometry_->recordLayout();
    geometry_->afterRescale = [this] { applyExtraSizes(); };
    geometry_->applySaved();

    RecordStore &st = *ctx_.store;
    // The ledger opened here stays open for the rest of the start: opening
    // it counts its records, seconds on a large ledger.
    const LedgerOpen first = openLedgerNormally(st, ctx_.dataDir);
    // Only a normal open refreshes the caption, makes the month folders and files the day copies.
    // Every other outcome is handled in ensureLedger.
    if (first == LedgerOpen::Opened) {
        updateCaption();
        makeMonthFolders(ctx_.dataDir);
        fileDayCopies(ctx_.dataDir, ctx_.clock->today());
    }
    // The login widget is deleted later whatever the ledger outcome, including when start-up stops
    // below.
    if (login)
        login->deleteLater();

    // The journal is there from the first start on.
    const QString journal = ctx_.path(QString::fromLatin1(kJournalFile));
    if (!QFile::exists(journal)) {
        QFile j(journal);
        // Opening for writing creates the file, which is left empty.
        j.open(QIODevice::WriteOnly);
    }
    // On failure, ensureLedger has already told the user and ended the program, so start-up stops
    // here with `startedOk_` false.
    if (!ensureLedger(first))
        return;
    view_.currentRecord = 169;
    // Reading the blacklist text from record 1's notes leaves the store on record 1.
    st.go(1);
    ctx_.blacklistText = st.readText(lf::Notes);
    updateCaption();
    restoreNormalView();
    startedOk_ = true;
}

bool MainWindow::ensureLedger(LedgerOpen first)
{
    RecordStore &st = *ctx_.store;
    // The first result is reused only when the ledger alias is still open. Otherwise the ledger is
    // opened again and the new result is used.
    const bool open = first == LedgerOpen::Opened && st.isOpen(QString::fromLatin1(kLedgerAlias));
    const LedgerOpen r = open ? first : openLedgerNormally(st, ctx_.dataDir);
    LedgerReady ready = ensureLedgerCurrent(st, ctx_.dataDir, r);
    // A ledger the engine finds damaged is refused, never shown in part. The
    // check runs on a connection of its own while the finder lists are read
    // (the window is not shown yet); the lists are dropped when it fails.
    if (ready == LedgerReady::Ready) {
        std::future<QString> check;
        try {
            // intactCheckApart gives a callable that std::async runs on a new thread. If no thread
            // can start, std::async throws system_error and `check` stays invalid.
            check = std::async(std::launch::async, st.intactCheckApart());
        } catch (const std::system_error &) {
            // No thread to spare: the check first, then the lists.
        }
        bool intact;
        // With the check running, loadLists runs on this thread and get() then waits for the
        // check. An empty result string means the ledger is intact.
        if (check.valid()) {
            loadLists();
            intact = check.get().isEmpty();
        } else {
            intact = st.checkIntact();
        }
        if (intact)
            return true;
        // On failure, the lists just loaded are dropped and every store is closed. `ready` becomes
        // Failed, which leads below to the damaged-ledger message unless the open was Locked.
        dropLists();
        st.closeAll();
        ready = LedgerReady::Failed;
    }
    shutDown_ = true;  // nothing of ours is open: no clean-up to run
    // Messages in order of precedence: creation failed, then ledger locked by another window, then
    // any other failure, reported as a damaged file.
    if (ready == LedgerReady::CreateFailed) {
        ctx_.dialogs->message(QStringLiteral("创建数据库失败，请重试"));
    } else if (r == LedgerOpen::Locked) {
        ctx_.dialogs->message(QStringLiteral("资料库正在被另一个窗口使用,请先关闭它"), QStringLiteral("错误："),
                              BoxIcon::Warning);
    } else {
        ctx_.dialogs->message(QStringLiteral("资料库文件已损坏,无法打开,请用数据恢复或U盘导入找回资料"),
                              QStringLiteral("错误："), BoxIcon::Warning);
    }
    ctx_.endProgram(1);
    return false;
}

void MainWindow::updateCaption()
{
    RecordStore &st = *ctx_.store;
    // Reading record 1 moves the store, so the starting position is saved first.
    const int back = st.recordNumber();
    DateTime last = kEmptyDate;
    if (st.go(1))
        last = st.readDate(lf::DayInterestAt);
    // An in-range position is revisited. A position past the end is rebuilt by going to the last
    // record and skipping once. A position below 1 leaves the store on record 1.
    if (back >= 1 && back <= st.recordCount())
        st.go(back);
    else if (back > st.recordCount() && st.goLast())
        st.skip();  // was after the last record: stays there
    setWindowTitle(ctx_.unitName + QStringLiteral("禾穗簿  上次对资料库修改时间:") + dateTimeText(last));
}

void MainWindow::applyExtraSizes()
{
    // Item counts come from a height budget divided by 20-pixel rows: 500/20 = 25 for names,
    // 450/20 = 22 for accounts and phones, and 350/20 = 17 for identities.
    nameBox_->setMaxVisibleItems(500 / 20);
    accountBox_->setMaxVisibleItems(450 / 20);
    identityBox_->setMaxVisibleItems(350 / 20);
    phoneBox_->setMaxVisibleItems(450 / 20);
    // The summary list takes 41% of the window's width and 77% of its height. A 1000×700 window,
    // for example, gives 410×539.
    summaryList_->resize(int(width() * 0.41), int(height() * 0.77));
    scalePhotos();
}

void MainWindow::setDetailVisible(bool on)
{
    // nameLine_, the text area and rightFrame_ are not touched here; callers show or hide those
    // themselves.
    for (QLabel *l : std::as_const(captions_))
        l->setVisible(on);
    for (QLabel *v : std::as_const(values_))
        v->setVisible(on);
    for (QComboBox *b : {nameBox_, accountBox_, identityBox_, phoneBox_})
        b->setVisible(on);
    photo1_->setVisible(on);
    photo2_->setVisible(on);
    photoCaption_->setVisible(on);
    treeDown_->setVisible(on);
    treeUp_->setVisible(on);
}

void MainWindow::textView()
{
    setDetailVisible(false);
    rightFrame_->hide();
    textArea_->show();
}

void MainWindow::hideBorrowerFinder()
{
    nameBox_->hide();
    nameLine_->hide();
    tree_->hide();
}

void MainWindow::restoreNormalView()
{
    // The 我知道啦 button goes back to hidden, non-default and its own caption, whatever the sequence
    // left it as.
    QPushButton *done = buttons_.value(QStringLiteral("我知道啦"));
    done->hide();
    done->setDefault(false);
    done->setText(QStringLiteral("我知道啦"));
    textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea_->clear();  // the text area is empty in the normal view
    // The quick-search lists are refilled before the detail rows are shown again.
    loadBrowser();
    setDetailVisible(true);
    nameBox_->setFocus();
    textArea_->show();
    rightFrame_->show();
    buttons_.value(QStringLiteral("下 一 页"))->hide();
}

void MainWindow::refresh()
{
    RecordStore &st = *ctx_.store;
    // The four lists are loaded again by loadBrowser below when the ledger
    // changed.
    summaryList_->clear();
    summaryList_->hide();  // shown only by the ledger summary
    for (QPushButton *b : std::as_const(buttons_))
        b->hide();
    nameBox_->setMaxVisibleItems(500 / 20);
    textArea_->clear();
    treeDown_->show();
    // When a list rather than the ledger is shown, every store is closed and the ledger reopened,
    // so the check below sees the ledger alias.
    if (view_.listShown()) {
        st.closeAll();
        openLedgerNormally(st, ctx_.dataDir);
    }
    const QString cur = st.currentAlias();
    // Any other current alias means the store is not on the ledger. `shutDown_` is set first, so
    // shutdown's clean-up and farewell are skipped when the program ends with code 1.
    if (cur != QLatin1String(kLedgerAlias) && cur != QLatin1String(kLedgerFile)) {
        ctx_.dialogs->message(QStringLiteral("系统冲突请关闭后重新打开"));
        st.closeAll();
        shutDown_ = true;
        ctx_.endProgram(1);
        return;
    }
    restoreNormalView();
    view_.showing = Showing::Ledger;
    updateCaption();
    // Returns to the remembered record while it still lies inside the ledger.
    if (view_.currentRecord >= 1 && view_.currentRecord <= st.recordCount())
        st.go(view_.currentRecord);
    else if (st.goLast())
        st.skip();  // a record beyond the ledger: no borrower is current, as at start-up
}

void MainWindow::showHelp(int mode)
{
    QDialog help(this);
    // Mode 1 shows the program description in a 452×260 dialog. Any other mode shows the author
    // text in a 452×120 dialog, with the small 作者 label visible.
    help.setWindowTitle(mode == 1 ? QStringLiteral("软件说明") : QStringLiteral("软件作者"));
    auto *small = new QLabel(QStringLiteral("作者"), &help);
    small->setGeometry(8, 10, 48, 20);
    small->setVisible(mode == 2);
    auto *text = new QLabel(&help);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *update = new QLabel(QStringLiteral("软件更新 "), &help);
    if (mode == 1) {
        help.resize(452, 260);
        text->setGeometry(0, 0, 444, 230);
        text->setText(QString::fromUtf8(kHelpText));
    } else {
        help.resize(452, 120);
        text->setGeometry(60, 10, 380, 80);
        text->setText(QString::fromUtf8(kAuthorText));
    }
    describeValue(text, mode == 1 ? QStringLiteral("软件说明") : QStringLiteral("软件作者"));
    // Pinned to the bottom right corner. In mode 1 this gives x = 452 − 80 = 372 and y = 260 − 24
    // = 236.
    update->setGeometry(help.width() - 80, help.height() - 24, 76, 20);
    // Modal. The labels are children of `help`, so they are destroyed with it when the method
    // returns.
    help.exec();
}

void MainWindow::runCalculator()
{
    if (startCalculator)
        startCalculator();  // fails silently when no calculator starts
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    // A left click on the window's own area opens the run menu at the cursor, and a right click
    // opens the other-functions menu. The event is still passed on to QMainWindow.
    if (event->button() == Qt::LeftButton)
        runMenu_->popup(event->globalPosition().toPoint());
    else if (event->button() == Qt::RightButton)
        otherMenu_->popup(event->globalPosition().toPoint());
    QMainWindow::mousePressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // closeCheck_ is asked only while the window has not shut down, the program has not ended and
    // a check is set. A false answer keeps the window open.
    if (!shutDown_ && !ctx_.ended && closeCheck_ && !closeCheck_()) {
        event->ignore();
        return;
    }
    shutdown();
    event->accept();
}

void MainWindow::shutdown()
{
    // Runs at most once. It is skipped entirely when start-up failed or refresh ended the program,
    // since both set `shutDown_` first.
    if (shutDown_)
        return;
    shutDown_ = true;
    RecordStore &st = *ctx_.store;
    // purge runs only while some alias is current.
    if (!st.currentAlias().isEmpty())
        st.purge();
    st.closeAll();
    // Deletes every working store file once all stores are closed.
    for (const char *name : kWorkingStoreFiles)
        QFile::remove(ctx_.path(QString::fromLatin1(name)));
    ctx_.dialogs->message(QStringLiteral("别忘了做好U盘备份.再见"));
    const QString ledger = ctx_.path(QString::fromLatin1(kLedgerFile));
    // The ledger is reopened only to set a password when it has none, then closed again. A ledger
    // that is absent or already protected is left alone.
    if (QFile::exists(ledger) && !RecordStore::isPasswordProtected(ledger)
        && st.open(ledger, QString::fromLatin1(kLedgerAlias), false, QString())) {
        st.setPassword(ledgerPassword());
        st.closeAll();
    }
    ctx_.endProgram(0);
}

void MainWindow::openInterest()
{
    // With a list shown, the call only returns to the ledger view; the user has to choose again.
    if (view_.listShown()) {
        refresh();  // a list is shown: back to the ledger first
        return;
    }
    RecordStore &st = *ctx_.store;
    if (!namedLoanIsCurrent(st)) {
        ctx_.dialogs->message(QStringLiteral("您还未选中还款客户"));
        return;
    }
    // Modal and on the stack, so the interest window is destroyed when exec returns.
    InterestWindow w(ctx_, this);
    w.exec();
}

void MainWindow::openRateTables()
{
    RateTableWindow w(ctx_, this);
    w.exec();
}

}  // namespace hsb
