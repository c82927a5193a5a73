/*
 * A dialog for adding, inserting, modifying, deleting and looking up a borrower; the mode is fixed
 * when it is constructed. The controls are created at fixed rectangles and kept in maps keyed by
 * their caption without spaces. The FormBox tables tie those keys to LoanForm members, so form()
 * reads and fillFromRecord fills the same boxes. An event filter drives an Enter-key walk along
 * the next_ chain and, in add mode, reacts when the name and account boxes are left. The commands
 * check and write through loanrecords, report to the main window through the EntryHost callbacks,
 * and keep photos and the changed flag in the shared state_.
 */
#include "records/ui/loanentrywindow.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include "app/context.h"
#include "app/ui/typeddate.h"
#include "core/paths.h"
#include "app/ui/windowgeometry.h"
#include "collect/posting.h"
#include "core/numbers.h"
#include "grid/ui/gridview.h"
#include "interest/ratetable.h"
#include "mainwin/villages.h"
#include "records/ui/datebox.h"
#include "records/ui/recordcontrols.h"
#include "store/ledger.h"

namespace hsb {

namespace {

const QString kTitle = QStringLiteral("禾穗簿");
const QString kAccountCaption = QStringLiteral("会 计 科 目");
const QString kAccountNumberCaption = QStringLiteral("科 目 帐 号");

// The form's boxes and lists and the value each holds; reading the form and
// filling it from a record both go by these tables.
struct FormBox {
    const char *caption;
    QString LoanForm::*member;
};
// Each caption here must be the bare caption of a box that buildControls creates, because the
// lookups use the result without a check.
const FormBox kFormBoxes[] = {
    {"客户名称", &LoanForm::name},      {"客户地址", &LoanForm::address},   {"会计科目", &LoanForm::account},
    {"借款金额", &LoanForm::amount},    {"借款日期", &LoanForm::loanDate},  {"到期日期", &LoanForm::dueDate},
    {"展期日期", &LoanForm::extension}, {"息止日期", &LoanForm::settledTo}, {"贷款时效", &LoanForm::timeLimit},
    {"担保时效", &LoanForm::guarantee}, {"原始利率", &LoanForm::rate},      {"借款用途", &LoanForm::purpose},
    {"贷款方式", &LoanForm::method},    {"贷款种类", &LoanForm::kind},      {"所属行业", &LoanForm::industry},
    {"抵债资产", &LoanForm::assets},    {"客户经理", &LoanForm::manager},   {"其他备注", &LoanForm::remark},
    {"身份证号", &LoanForm::idNumber},  {"电话号码", &LoanForm::phone},
};
// These keys are the lists_ keys, not the combo boxes' accessible names.
const FormBox kFormLists[] = {
    {"五级", &LoanForm::class5},     {"四级", &LoanForm::class4},          {"按揭", &LoanForm::mortgage},
    {"还款方式", &LoanForm::repayMethod}, {"客户性质", &LoanForm::nature},
};

// Removing the spaces turns "客 户 名 称" into "客户名称", so labels, boxes and lookups all share one key.
QString bare(const QString &caption)
{
    QString s = caption;
    s.remove(QLatin1Char(' '));
    return s;
}

bool isEnterKey(const QEvent *e)
{
    // This is called only from the key press and key release cases, so the cast matches the event.
    const int k = static_cast<const QKeyEvent *>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

// The group box's inner origin: controls stand on the form itself, over
// the frame, so the proportional layout moves all of them.
constexpr int kX = 8;
// Every control is placed through at(), which adds this offset to the group box's inner
// coordinates.
constexpr int kY = 4;

QRect at(int x, int y, int w, int h) { return QRect(kX + x, kY + y, w, h); }

}  // namespace

LoanEntryWindow::LoanEntryWindow(AppContext &ctx, int mode, EntryState &state, EntryHost host, QWidget *parent)
    : QDialog(parent), ctx_(ctx), state_(state), host_(std::move(host)), mode_(mode)
{
    // The record current when the dialog opens is where insert mode puts the new loan.
    insertBefore_ = ctx_.store->recordNumber();
    setWindowTitle(kTitle);
    resize(583, 574);
    buildControls();
    buildWalk();
    if (mode_ == entry::Lookup)
        hint_->resize(hint_->width(), 240);  // before the layout is recorded, so it scales with the form
    geometry_ = new WindowGeometry(this, ctx_.path(QString::fromLatin1(kLayoutIni)), windows::LoanEntryWindow);
    geometry_->recordLayout();
    geometry_->afterRescale = [this] {
        // Each list shows as many rows as fit its pixel budget at 20 per row: 100 / 20 = 5 for 四级,
        // 120 / 20 = 6 for 五级 and 客户性质, 80 / 20 = 4 for the two instalment lists.
        const int row = 20;
        lists_.value(QStringLiteral("四级"))->setMaxVisibleItems(100 / row);
        lists_.value(QStringLiteral("五级"))->setMaxVisibleItems(120 / row);
        lists_.value(QStringLiteral("客户性质"))->setMaxVisibleItems(120 / row);
        lists_.value(QStringLiteral("按揭"))->setMaxVisibleItems(80 / row);
        lists_.value(QStringLiteral("还款方式"))->setMaxVisibleItems(80 / row);
    };
    geometry_->applySaved();
    // initialise runs after the geometry is restored. Navigating to another borrower runs it
    // again.
    initialise();
}

LoanEntryWindow::~LoanEntryWindow() = default;

QLabel *LoanEntryWindow::addLabel(QWidget *parent, const QString &caption, QRect rect)
{
    auto *l = new QLabel(caption, parent);
    l->setGeometry(rect);
    // The label is keyed by the bare caption, so lookup mode can hide the labels of boxes it does
    // not use.
    labels_.insert(bare(caption), l);
    return l;
}

QLineEdit *LoanEntryWindow::addBox(QWidget *parent, const QString &caption, QRect labelRect, QRect boxRect,
                                   QLabel **labelOut)
{
    QLabel *l = addLabel(parent, caption, labelRect);
    if (labelOut)
        *labelOut = l;
    auto *b = new QLineEdit(parent);
    b->setGeometry(boxRect);
    const QString name = bare(caption);
    b->setAccessibleName(name);
    b->setAccessibleDescription(name);
    l->setBuddy(b);
    boxes_.insert(name, b);
    // The filter routes the box's key and focus events into eventFilter for the Enter walk and the
    // add-mode checks.
    b->installEventFilter(this);
    return b;
}

DateBox *LoanEntryWindow::addDateBox(QWidget *parent, const QString &caption, QRect labelRect, QRect boxRect)
{
    addLabel(parent, caption, labelRect);
    auto *b = new DateBox(parent);
    b->setGeometry(boxRect);
    const QString name = bare(caption);
    b->setAccessibleName(name);
    b->setAccessibleDescription(name);
    boxes_.insert(name, b);
    b->installEventFilter(this);
    // The predicate makes the guard depend on takesDates, so boxes that lookup mode switches to
    // plain text are not held to date input.
    guardTypedDate(b, *ctx_.dialogs, [b] { return b->takesDates(); });
    connect(b, &DateBox::calendarWanted, this, [this, b] { showCalendarUnder(b); });
    connect(b, &DateBox::calendarDismissed, this, [this] { calendar_->hide(); });
    // A click in a box with visible arrows closes an open calendar. The 贷款时效 box hides its arrows,
    // so a click there leaves the calendar as it is.
    connect(b, &DateBox::mouseClicked, this, [this, b] {
        if (b->downButton()->isVisible())
            calendar_->hide();
    });
    return b;
}

QComboBox *LoanEntryWindow::addList(QWidget *parent, const QString &name, const QStringList &items, QRect rect)
{
    QComboBox *c = choiceList(parent, name, items, rect);
    c->installEventFilter(this);
    return c;
}

QPushButton *LoanEntryWindow::addButton(QWidget *parent, const QString &caption, QRect rect, const QString &key)
{
    auto *b = new QPushButton(caption, parent);
    b->setGeometry(rect);
    b->setAutoDefault(false);
    // Giving a key lets the two photo buttons, whose captions are "..", be told apart from the
    // address button that is stored under "..".
    buttons_.insert(key.isEmpty() ? caption : key, b);
    // A button that chooses a value (a photo) is known by the caption of
    // that value beside it, not by its own "..".
    b->setAccessibleName(key.isEmpty() ? caption : key);
    if (!key.isEmpty())
        b->setAccessibleDescription(key);
    return b;
}

void LoanEntryWindow::buildControls()
{
    group_ = new QGroupBox(QStringLiteral("客户资料"), this);
    group_->setGeometry(kX, kY, 567, 392);

    auto left = [](int y) { return std::make_pair(at(8, y, 76, 24), at(86, y, 180, 24)); };
    auto right = [](int y) { return std::make_pair(at(290, y, 76, 24), at(368, y, 186, 24)); };
    auto box = [&](const char *caption, std::pair<QRect, QRect> r, QLabel **l = nullptr) {
        return addBox(this, QString::fromUtf8(caption), r.first, r.second, l);
    };
    auto date = [&](const char *caption, std::pair<QRect, QRect> r) {
        return addDateBox(this, QString::fromUtf8(caption), r.first, r.second);
    };

    box("客 户 名 称", left(22));
    // The address box is narrowed to 160 to make room for the village button beside it.
    QLineEdit *address = addBox(this, QStringLiteral("客 户 地 址"), right(22).first, at(368, 22, 160, 24));
    addButton(this, QStringLiteral(".."), at(530, 22, 24, 24));
    box("会 计 科 目", left(50), &accountLabel_);
    // The one account box answers to both captions its label takes, 会计科目 and 科目帐号.
    boxes_.insert(QStringLiteral("科目帐号"), boxes_.value(QStringLiteral("会计科目")));
    box("借 款 金 额", right(50));
    date("借 款 日 期", left(78));
    date("到 期 日 期", right(78));
    date("展 期 日 期", left(106));
    date("息 止 日 期", right(106));
    DateBox *limit = date("贷 款 时 效", left(134));
    limit->downButton()->hide();  // the enforcement limit has no calendar
    limit->upButton()->hide();
    date("担 保 时 效", right(134));

    addLabel(this, QStringLiteral("贷 款 形 态  (五级)"), at(8, 162, 110, 24));
    lists_.insert(QStringLiteral("五级"),
                  addList(this, QStringLiteral("贷款形态五级"),
                          fiveLevelClasses(),
                          at(118, 162, 62, 24)));
    addLabel(this, QStringLiteral("(四级)"), at(184, 162, 40, 24));
    lists_.insert(QStringLiteral("四级"),
                  addList(this, QStringLiteral("贷款形态四级"),
                          fourLevelClasses(),
                          at(224, 162, 62, 24)));
    addLabel(this, QStringLiteral("按揭"), right(162).first);
    lists_.insert(QStringLiteral("按揭"),
                  addList(this, QStringLiteral("按揭"), {kInstalmentMark, QStringLiteral("否")}, at(368, 162, 80, 24)));

    box("原 始 利 率", std::make_pair(at(8, 190, 76, 24), at(86, 190, 90, 24)));
    // The hidden rate-table box holds the table name that form() reads, while the button over the
    // same rectangle shows that name.
    perMille_ = new QLabel(QStringLiteral("‰"), this);
    perMille_->setGeometry(at(178, 190, 14, 24));
    rateTableBox_ = new QLineEdit(this);  // the rate table the commands write, behind its button
    rateTableBox_->setGeometry(at(196, 190, 88, 24));
    rateTableBox_->setAccessibleName(QStringLiteral("利率表"));
    rateTableBox_->setAccessibleDescription(QStringLiteral("利率表"));
    rateTableBox_->hide();
    QPushButton *rateButton = addButton(this, QStringLiteral("利率表"), at(196, 190, 88, 24));
    rateButton->setAccessibleDescription(QStringLiteral("利率表"));
    // The rate button is a step of the Enter walk, so it needs the filter like the boxes.
    rateButton->installEventFilter(this);
    repayLabel_ = addLabel(this, QStringLiteral("还款方式"), right(190).first);
    lists_.insert(QStringLiteral("还款方式"),
                  addList(this, QStringLiteral("还款方式"), {QStringLiteral("等额本息"), QStringLiteral("等额本金")},
                          at(368, 190, 100, 24)));

    box("借 款 用 途", left(218));
    addLabel(this, QStringLiteral("客户相片"), at(290, 218, 56, 24));
    addButton(this, QStringLiteral(".."), at(346, 218, 24, 24), QStringLiteral("客户相片"))->installEventFilter(this);
    preview1_ = new QLabel(this);
    preview1_->setGeometry(at(372, 212, 40, 36));
    preview1_->setAccessibleDescription(QStringLiteral("客户相片"));
    addLabel(this, QStringLiteral("担保相片"), at(416, 218, 56, 24));
    addButton(this, QStringLiteral("..."), at(472, 218, 24, 24), QStringLiteral("担保相片"))->installEventFilter(this);
    preview2_ = new QLabel(this);
    preview2_->setGeometry(at(498, 212, 40, 36));
    preview2_->setAccessibleDescription(QStringLiteral("担保相片"));

    box("贷 款 方 式", left(250));
    addLabel(this, QStringLiteral("客 户 性 质"), right(250).first);
    lists_.insert(QStringLiteral("客户性质"),
                  addList(this, QStringLiteral("客户性质"), customerNatures(),
                          at(368, 250, 100, 24)));
    box("贷 款 种 类", left(278));
    box("所 属 行 业", right(278));
    box("抵 债 资 产", left(306));
    box("客 户 经 理", right(306));
    box("其 他 备 注", std::make_pair(at(8, 334, 76, 24), at(86, 334, 468, 24)));
    box("身 份 证 号", left(362));
    box("电 话 号 码", right(362));

    // Below the group: the hint line and the buttons.
    hint_ = new QLabel(this);
    hint_->setGeometry(8, 402, 567, 60);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont big = hint_->font();
    big.setPointSize(big.pointSize() + 3);
    hint_->setFont(big);
    addButton(this, QStringLiteral("查    呀"), QRect(8, 520, 96, 32));
    addButton(this, QStringLiteral("回主窗口"), QRect(112, 520, 96, 32));
    for (const QString &c : {QStringLiteral("确认添加"), QStringLiteral("确认修改"), QStringLiteral("确认删除")})
        addButton(this, c, QRect(216, 520, 110, 32));
    addButton(this, QStringLiteral("前一户"), QRect(336, 520, 96, 32));
    addButton(this, QStringLiteral("后一户"), QRect(440, 520, 96, 32));

    // Pop-ups: the village pick list and the calendar.
    villages_ = new QListWidget(this);
    // The village list opens directly under the address box, at its width.
    villages_->setGeometry(address->x(), address->y() + address->height(), address->width(), 300);
    villages_->setAccessibleName(QStringLiteral("村组名"));
    villages_->hide();
    calendar_ = new QCalendarWidget(this);
    calendar_->setGeometry(0, 0, 260, 180);
    calendar_->setAccessibleName(QStringLiteral("日历"));
    calendar_->installEventFilter(this);
    // The filter on every child of the calendar lets a right click anywhere inside it close it.
    for (QWidget *w : calendar_->findChildren<QWidget *>())
        w->installEventFilter(this);
    calendar_->hide();

    // Tooltips.
    QToolTip::setFont(QFont(QStringLiteral("宋体"), 18));
    boxes_.value(QStringLiteral("会计科目"))
        ->setToolTip(QStringLiteral("请填入6位科目代号,不够用0补上\r\n比如123000 系统将自动产生帐号"));
    address->setToolTip(QStringLiteral("填入的地址中必须包含有已注册的村名字样\r\n注册村名是为了分组归类,在主界面菜单下!"));
    boxes_.value(QStringLiteral("原始利率"))->setToolTip(QStringLiteral("请填入贷款发放时的月利率"));
    rateButton->setToolTip(
        QStringLiteral("每笔贷款发放时都有一个原始利率,在收回前如\r\n有利率调整则利率应随之变动.为此每笔贷款除\r\n"
                       "了有一个原始利率外还要指定一个利率表,以便\r\n于此笔贷款到了利率调整日执行调整后的利率."));
    boxes_.value(QStringLiteral("息止日期"))->setToolTip(QStringLiteral("移植老贷款时根据实际填写\r\n新放贷款为借款日的前一天"));
    boxes_.value(QStringLiteral("客户名称"))
        ->setToolTip(QStringLiteral("名称 科目 金额 是必填项目。如有一户多笔\r\n请在客户名称后加数字区别,如XXX1、XXX2等"));

    // Commands.
    connect(buttons_.value(QStringLiteral("..")), &QPushButton::clicked, this, &LoanEntryWindow::toggleVillageList);
    connect(villages_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        villages_->hide();
        boxes_.value(QStringLiteral("客户地址"))->setText(item->text());
    });
    connect(buttons_.value(QStringLiteral("客户相片")), &QPushButton::clicked, this, [this] { choosePhoto(1); });
    connect(buttons_.value(QStringLiteral("担保相片")), &QPushButton::clicked, this, [this] { choosePhoto(2); });
    connect(rateButton, &QPushButton::clicked, this, &LoanEntryWindow::chooseRateTable);
    connect(lists_.value(QStringLiteral("按揭")), &QComboBox::activated, this, &LoanEntryWindow::mortgageChosen);
    connect(calendar_, &QCalendarWidget::clicked, this, &LoanEntryWindow::calendarPicked);
    connect(buttons_.value(QStringLiteral("确认添加")), &QPushButton::clicked, this, &LoanEntryWindow::addCommand);
    connect(buttons_.value(QStringLiteral("确认修改")), &QPushButton::clicked, this, &LoanEntryWindow::modifyCommand);
    connect(buttons_.value(QStringLiteral("确认删除")), &QPushButton::clicked, this, &LoanEntryWindow::deleteCommand);
    connect(buttons_.value(QStringLiteral("前一户")), &QPushButton::clicked, this, &LoanEntryWindow::previousBorrower);
    connect(buttons_.value(QStringLiteral("后一户")), &QPushButton::clicked, this, &LoanEntryWindow::nextBorrower);
    connect(buttons_.value(QStringLiteral("回主窗口")), &QPushButton::clicked, this, &LoanEntryWindow::backToMain);
    connect(buttons_.value(QStringLiteral("查    呀")), &QPushButton::clicked, this, &LoanEntryWindow::lookupRequested);
}

void LoanEntryWindow::buildWalk()
{
    auto b = [this](const char *c) -> QWidget * { return boxes_.value(QString::fromUtf8(c)); };
    auto l = [this](const char *c) -> QWidget * { return lists_.value(QString::fromUtf8(c)); };
    auto k = [this](const char *c) -> QWidget * { return buttons_.value(QString::fromUtf8(c)); };
    const QList<QWidget *> order{
        b("客户名称"), b("客户地址"), b("会计科目"), b("借款金额"), b("借款日期"), b("到期日期"),
        b("展期日期"), b("息止日期"), b("贷款时效"), b("担保时效"), l("五级"),     l("四级"),
        l("按揭"),     b("原始利率"), k("利率表"),   l("还款方式"), b("借款用途"), k("客户相片"),
        k("担保相片"), b("贷款方式"), l("客户性质"), b("贷款种类"), b("所属行业"), b("抵债资产"),
        b("客户经理"), b("其他备注"), b("身份证号"), b("电话号码")};
    // Each widget maps to the one after it. 电话号码 is last, has no entry, and is handled on its own
    // in eventFilter.
    for (int i = 0; i + 1 < order.size(); ++i)
        next_.insert(order[i], order[i + 1]);
}

QLineEdit *LoanEntryWindow::box(const QString &caption) const
{
    return boxes_.value(caption);
}

DateBox *LoanEntryWindow::dateBox(const QString &caption) const
{
    return qobject_cast<DateBox *>(boxes_.value(caption));
}

QComboBox *LoanEntryWindow::list(const QString &caption) const
{
    return lists_.value(caption);
}

QPushButton *LoanEntryWindow::button(const QString &caption) const
{
    return buttons_.value(caption);
}

QStringList LoanEntryWindow::registeredVillages() const
{
    return hsb::registeredVillages(ctx_.path(QString::fromLatin1(kGroupIni)));
}

void LoanEntryWindow::initialise()
{
    const bool lookup = mode_ == entry::Lookup;
    // All action buttons are hidden first, so re-running initialise on navigation leaves exactly
    // one of them showing.
    for (const QString &c : {QStringLiteral("确认添加"), QStringLiteral("确认修改"), QStringLiteral("确认删除"),
                             QStringLiteral("查    呀"), QStringLiteral("前一户"), QStringLiteral("后一户")})
        buttons_.value(c)->hide();
    const QString action = mode_ == entry::Modify   ? QStringLiteral("确认修改")
                           : mode_ == entry::Delete ? QStringLiteral("确认删除")
                           : lookup                 ? QStringLiteral("查    呀")
                                                    : QStringLiteral("确认添加");
    buttons_.value(action)->show();
    hint_->show();
    QLineEdit *account = boxes_.value(QStringLiteral("会计科目"));
    // Lookup mode switches two boxes to plain text, so date handling is restored first each time.
    for (DateBox *d : findChildren<DateBox *>())
        d->setTakesDates(true);

    // The name is read from the current record before the mode's title is built.
    const QString name = ctx_.store->readText(lf::Name);
    switch (mode_) {
    case entry::Add:
    case entry::Insert:
        if (!ctx_.unitName.isEmpty())
            setWindowTitle(ctx_.unitName + kTitle);
        hint_->setText(QStringLiteral("         贷款形态栏可用上下光标键选取,贷款方式填信用、担保、保证或抵押、质押。"
                                      "一路回车吧!日期输入请按20080808格式"));
        // In add mode the account box takes only the six-digit subject, and accountLeft raises the
        // limit once it becomes an account number.
        account->setMaxLength(6);
        repayLabel_->hide();
        lists_.value(QStringLiteral("还款方式"))->hide();
        break;
    case entry::Modify:
        showBorrower(QStringLiteral("您将要修改的是“") + name + QStringLiteral("”的信息"),
                     QStringLiteral("请将需修改的项目填上.日期输入请按20080808格式"));
        // The instalment lists are disabled while modifying; enterIn passes over them.
        lists_.value(QStringLiteral("按揭"))->setEnabled(false);
        lists_.value(QStringLiteral("还款方式"))->setEnabled(false);
        break;
    case entry::Delete:
        showBorrower(QStringLiteral("您将要删除的是“") + name + QStringLiteral("”的信息"),
                     QStringLiteral("         是你要删的贷户吗? "));
        break;
    case entry::Lookup:
        dateBox(QStringLiteral("到期日期"))->setTakesDates(false);
        dateBox(QStringLiteral("贷款时效"))->setTakesDates(false);
        account->setMaxLength(4);
        hint_->setText(QStringLiteral("    一次只能查一项哟＾＿＾日期输入请按20080808格式"));
        for (const char *c : {"息止日期", "展期日期", "身份证号", "原始利率", "电话号码"})
            labels_.value(QString::fromUtf8(c))->hide();
        perMille_->hide();
        // Raised above the hint label, which lookup mode enlarges over this area.
        for (const QString &c : {QStringLiteral("查    呀"), QStringLiteral("回主窗口")})
            buttons_.value(c)->raise();
        break;
    default:
        break;
    }
    updateNavigation();
    // Photos chosen earlier survive in state_ across openings of the form, so their previews are
    // shown again.
    if (!state_.photos.customer.isEmpty())
        preview1_->setPixmap(QPixmap::fromImage(QImage::fromData(state_.photos.customer))
                                 .scaled(preview1_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (!state_.photos.guarantor.isEmpty())
        preview2_->setPixmap(QPixmap::fromImage(QImage::fromData(state_.photos.guarantor))
                                 .scaled(preview2_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    takeAsUntyped();
}

// Modify and delete mode: the current borrower in the form, with the account
// number's caption and the buttons to the borrowers before and after.
void LoanEntryWindow::showBorrower(const QString &title, const QString &hint)
{
    setWindowTitle(title);
    fillFromRecord();
    // Twelve characters hold a full account number, as accountFromSubject produces.
    boxes_.value(QStringLiteral("会计科目"))->setMaxLength(12);
    accountLabel_->setText(kAccountNumberCaption);
    buttons_.value(QStringLiteral("前一户"))->show();
    buttons_.value(QStringLiteral("后一户"))->show();
    hint_->setText(hint);
}

void LoanEntryWindow::fillFromRecord()
{
    const LoanForm f = formFromRecord(*ctx_.store);
    for (const FormBox &b : kFormBoxes)
        boxes_.value(QString::fromUtf8(b.caption))->setText(f.*b.member);
    // A class or nature the list does not offer stays as an extra item, so
    // a modification of other boxes writes it back unchanged.
    showStoredChoice(lists_.value(QStringLiteral("五级")), fiveLevelClasses(), f.class5);
    showStoredChoice(lists_.value(QStringLiteral("四级")), fourLevelClasses(), f.class4);
    showStoredChoice(lists_.value(QStringLiteral("客户性质")), customerNatures(), f.nature);
    // The button shows the stored table name, or its own caption when there is none.
    buttons_.value(QStringLiteral("利率表"))->setText(f.rateTable.isEmpty() ? QStringLiteral("利率表") : f.rateTable);
    rateTableBox_->setText(f.rateTable);
}

void LoanEntryWindow::updateNavigation()
{
    const RecordStore &st = *ctx_.store;
    const int no = st.recordNumber();
    // Record 2 is the first borrower, so there is no previous one at record 2 or below.
    buttons_.value(QStringLiteral("前一户"))->setEnabled(no > 2);
    buttons_.value(QStringLiteral("后一户"))->setEnabled(no < st.recordCount());
}

LoanForm LoanEntryWindow::form() const
{
    LoanForm f;
    for (const FormBox &b : kFormBoxes)
        f.*b.member = boxes_.value(QString::fromUtf8(b.caption))->text();
    for (const FormBox &l : kFormLists)
        f.*l.member = chosenText(lists_.value(QString::fromUtf8(l.caption)));
    // The rate table comes from the hidden box, not from the button's caption.
    f.rateTable = rateTableBox_->text();
    return f;
}

// --- typing aids ---------------------------------------------------------------

bool LoanEntryWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // Events for the calendar are handled before anything else: a right click closes it, and
    // everything else is passed on untouched.
    if (w && (w == calendar_ || calendar_->isAncestorOf(w))) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            calendar_->hide();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    // The phone box ends the walk, so it is matched separately from the next_ keys.
    QLineEdit *phone = boxes_.value(QStringLiteral("电话号码"));
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *press = static_cast<QKeyEvent *>(event);
        auto *combo = qobject_cast<QComboBox *>(w);
        if (press->key() == Qt::Key_Up &&
            (combo == lists_.value(QStringLiteral("五级")) || combo == lists_.value(QStringLiteral("四级")))) {
            // Up moves one item higher, except on the first item, where it moves to the second:
            // index 0 becomes 1, and index 3 becomes 2.
            const int i = combo->currentIndex();
            combo->setCurrentIndex(i > 0 ? i - 1 : i + 1);
            return true;
        }
        // Every step of the walk answers the press of Enter, and only the
        // press: the release then lands in the box the press moved to and
        // must not move on again. A held key repeats presses; only the
        // first one counts.
        if (isEnterKey(event) && (next_.contains(w) || w == phone)) {
            if (press->isAutoRepeat())
                return true;
            if (w != phone) {
                enterIn(w);
            } else if (isAddMode()) {
                buttons_.value(QStringLiteral("确认添加"))->setFocus();
                setDefaultAdd(true);
            } else {
                boxes_.value(QStringLiteral("客户名称"))->setFocus();
            }
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        if (isEnterKey(event) && (next_.contains(w) || w == phone))
            return true;
        break;
    case QEvent::FocusOut:
        // Only a move to another control of the form counts as leaving the
        // box; closing the form or switching windows does not.
        if (!isVisible() || static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason ||
            static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason)
            break;
        // Leaving the name box scans for duplicate names, and leaving the account box turns a
        // subject into an account number; both happen only when adding.
        if (isAddMode() && w == boxes_.value(QStringLiteral("客户名称")))
            nameLeft();
        else if (isAddMode() && w == boxes_.value(QStringLiteral("会计科目")))
            accountLeft();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void LoanEntryWindow::enterIn(QWidget *from)
{
    auto b = [this](const char *c) { return boxes_.value(QString::fromUtf8(c)); };
    QWidget *to = next_.value(from);
    if (from == b("客户名称")) {
        // Enter does not move on from an empty name while adding.
        if (isAddMode() && b("客户名称")->text().isEmpty())
            return;
    } else if (from == b("会计科目")) {
        // Enter stays in the account box until the typed number passes greater(..., 1000).
        if (!greater(readNumber(b("会计科目")->text()), 1000))
            return;
    } else if (from == b("借款金额")) {
        if (b("借款金额")->text().isEmpty())
            return;
    } else if (from == b("借款日期")) {
        // A loan date of 20080808 fills 息止日期 with the day before it, in date text.
        if (isAddMode() && !b("借款日期")->text().isEmpty())
            b("息止日期")->setText(derivedSettledTo(b("借款日期")->text()));
    } else if (from == b("到期日期")) {
        const QString due = b("到期日期")->text();
        if (isAddMode() && !due.isEmpty()) {
            b("贷款时效")->setText(derivedTimeLimit(due));
            // The due date also fills 展期日期, normalised to date text.
            b("展期日期")->setText(normalisedDateText(due));
        }
    } else if (from == b("贷款方式")) {
        const QString method = b("贷款方式")->text();
        const QString due = b("到期日期")->text();
        // A guarantee limit is derived only for a method other than 信用, and only once a due date
        // exists.
        if (isAddMode() && !method.isEmpty() && method != QStringLiteral("信用") && !due.isEmpty())
            b("担保时效")->setText(derivedGuarantee(due));
    } else if (from == buttons_.value(QStringLiteral("利率表"))) {
        // The repayment method is only there for an instalment loan.
        QComboBox *repay = lists_.value(QStringLiteral("还款方式"));
        // After the rate button the walk goes to the repayment list only when an instalment loan
        // has made it visible.
        to = repay->isVisible() ? static_cast<QWidget *>(repay) : b("借款用途");
    }
    // A control that cannot take the focus (the instalment lists while
    // modifying) is passed over, so the walk never stands still.
    while (to && (!to->isEnabled() || to->isHidden()))
        to = next_.value(to);
    if (to)
        to->setFocus();
}

void LoanEntryWindow::nameLeft()
{
    // The flag stops a second scan from starting while this scan's message boxes are open.
    if (scanning_)
        return;
    scanning_ = true;
    QLineEdit *name = boxes_.value(QStringLiteral("客户名称"));
    const QString typed = name->text();
    bool warned = false;
    const QString result = scanDuplicateNames(*ctx_.store, typed, [&](const QString &message) {
        ctx_.dialogs->message(message);
        warned = true;
    });
    // The name box is rewritten and takes the focus again only when a duplicate was found, so the
    // user sees the suffixed name.
    if (warned) {
        name->setText(result);
        name->setFocus();
    }
    scanning_ = false;
}

void LoanEntryWindow::accountLeft()
{
    QLineEdit *account = boxes_.value(QStringLiteral("会计科目"));
    // The record count includes the header. In a ledger of 57 records, subject 123000 becomes
    // 123000000057.
    const auto number = accountFromSubject(account->text(), ctx_.store->recordCount());
    if (!number)
        return;
    // The limit is raised before setText, because QLineEdit cuts text that is set to its
    // maxLength, and a twelve-digit number would otherwise keep only six digits.
    account->setMaxLength(12);
    account->setText(*number);
    accountLabel_->setText(kAccountNumberCaption);
}

void LoanEntryWindow::mortgageChosen(int index)
{
    QComboBox *mortgage = lists_.value(QStringLiteral("按揭"));
    QComboBox *repay = lists_.value(QStringLiteral("还款方式"));
    // The guard covers an activation with no item (index -1).
    const bool yes = index >= 0 && isInstalmentLoan(mortgage->itemText(index));
    repayLabel_->setVisible(yes);
    repay->setVisible(yes);
    // The mismatch is only reported; the choice stands.
    if (yes && mortgageDatesDisagree(boxes_.value(QStringLiteral("借款日期"))->text(),
                                     boxes_.value(QStringLiteral("到期日期"))->text()))
        ctx_.dialogs->message(QStringLiteral("请检查贷款到期日期，按揭贷款的到期日应该是对年对月对日"));
}

void LoanEntryWindow::setDateWithDerived(DateBox *box, DateTime d)
{
    box->setText(dateText(d));
    // Picking a date from the calendar derives 息止日期 or 贷款时效 in every mode, unlike the Enter walk,
    // and does not touch 展期日期.
    if (box == boxes_.value(QStringLiteral("借款日期")))
        boxes_.value(QStringLiteral("息止日期"))->setText(derivedSettledTo(box->text()));
    else if (box == boxes_.value(QStringLiteral("到期日期")))
        boxes_.value(QStringLiteral("贷款时效"))->setText(derivedTimeLimit(box->text()));
}

void LoanEntryWindow::showCalendarUnder(DateBox *box)
{
    calendarFor_ = box;
    // The box is filled with the calendar's current selection as soon as the calendar opens.
    calendar_->move(box->x(), box->y() + box->height());
    setDateWithDerived(box, fromQDate(calendar_->selectedDate()));
    calendar_->raise();
    calendar_->show();
}

void LoanEntryWindow::calendarPicked(const QDate &date)
{
    calendar_->setSelectedDate(date);
    if (calendarFor_)
        setDateWithDerived(calendarFor_, fromQDate(date));
}

void LoanEntryWindow::toggleVillageList()
{
    if (villages_->isVisible()) {
        villages_->hide();
        return;
    }
    const QStringList names = registeredVillages();
    // With no villages registered there is nothing to pick, so the host's registration command is
    // offered instead.
    if (names.isEmpty()) {
        ctx_.dialogs->message(QStringLiteral("您尚未设置村组名,请先设置好村组名以便用户按村组归类"));
        villages_->hide();
        if (host_.registerVillage)
            host_.registerVillage();
        return;
    }
    villages_->clear();
    // The list is rebuilt each time it opens, so villages registered in the meantime appear.
    villages_->addItems(names);
    villages_->raise();
    villages_->show();
    villages_->setFocus();
}

void LoanEntryWindow::choosePhoto(int which)
{
    const QString path =
        ctx_.dialogs->openFile(QStringLiteral("打开"), ctx_.dataDir, QStringLiteral("*.jpg;;*.gif"));
    if (path.isEmpty())
        return;
    // Only a picture is taken; the reader looks at the head of the file, so
    // a large file that is no picture is refused without reading it all.
    QImageReader reader(path);
    QFile f(path);
    if (!reader.canRead() || !f.open(QIODevice::ReadOnly)) {
        ctx_.dialogs->message(QStringLiteral("所选文件不是图片,请重新选择"), QStringLiteral("提示："), BoxIcon::Warning);
        return;
    }
    const QByteArray bytes = f.readAll();
    // Decoding all the bytes is a second check, catching a file whose head passed the reader but
    // which does not decode as an image.
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        ctx_.dialogs->message(QStringLiteral("所选文件不是图片,请重新选择"), QStringLiteral("提示："), BoxIcon::Warning);
        return;
    }
    QLabel *preview = which == 1 ? preview1_ : preview2_;
    (which == 1 ? state_.photos.customer : state_.photos.guarantor) = bytes;
    preview->setPixmap(
        QPixmap::fromImage(image).scaled(preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void LoanEntryWindow::chooseRateTable()
{
    const QString path = ctx_.dialogs->openFile(QStringLiteral("打开"), ctx_.dataDir, QStringLiteral("利率表*"));
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    // A name that is too long is refused before either the button or the hidden box changes.
    const QString tooLong = rateTableNameTooLong(name);
    if (!tooLong.isEmpty()) {
        ctx_.dialogs->message(tooLong, QStringLiteral("错误："), BoxIcon::Warning);
        return;
    }
    buttons_.value(QStringLiteral("利率表"))->setText(name);
    rateTableBox_->setText(name);
}

void LoanEntryWindow::setDefaultAdd(bool on)
{
    buttons_.value(QStringLiteral("确认添加"))->setDefault(on);
}

// --- commands --------------------------------------------------------------------

void LoanEntryWindow::clearForm()
{
    // 原始利率, 贷款方式, 客户经理, the lists and the rate table are not cleared, so they carry over to the
    // next loan entered.
    for (const char *c : {"客户名称", "客户地址", "借款金额", "借款日期", "到期日期", "贷款时效", "会计科目",
                          "其他备注", "担保时效", "息止日期", "展期日期", "所属行业", "贷款种类", "抵债资产",
                          "身份证号", "借款用途", "电话号码"})
        boxes_.value(QString::fromUtf8(c))->clear();
    accountLabel_->setText(kAccountCaption);
    if (mode_ == entry::Add || mode_ == entry::Insert)
        boxes_.value(QStringLiteral("会计科目"))->setMaxLength(6);
    takeAsUntyped();
}

QStringList LoanEntryWindow::formTexts() const
{
    QStringList out;
    for (const FormBox &b : kFormBoxes)
        out << boxes_.value(QString::fromUtf8(b.caption))->text();
    for (const FormBox &l : kFormLists)
        out << lists_.value(QString::fromUtf8(l.caption))->currentText();
    // The order of these texts must stay the same between calls, because two snapshots are
    // compared as lists.
    out << rateTableBox_->text();
    return out;
}

bool LoanEntryWindow::hasUnsavedTyping() const
{
    const bool writes = mode_ == entry::Add || mode_ == entry::Insert || mode_ == entry::Modify;
    // Delete and lookup write nothing, so they never ask before closing.
    return writes && formTexts() != untyped_;
}

void LoanEntryWindow::reject()
{
    // Returning without calling QDialog::reject keeps the dialog open with its text.
    if (hasUnsavedTyping()
        && !ctx_.dialogs->question(QStringLiteral("放弃已填写的内容吗?"), QStringLiteral("提醒询问："),
                                   BoxIcon::Question))
        return;
    setDefaultAdd(false);
    QDialog::reject();
}

bool LoanEntryWindow::offerVillage(const QString &address)
{
    const QString village = villageInAddress(address);
    QLineEdit *addressBox = boxes_.value(QStringLiteral("客户地址"));
    if (village.isEmpty()) {  // no address at all: nothing to offer
        ctx_.dialogs->message(refusalMessage(AddRefusal::NoVillage));
        addressBox->setFocus();
        return false;
    }
    if (!ctx_.dialogs->question(village + QStringLiteral("尚未注册,现在注册吗?"), QStringLiteral("提醒询问："),
                                BoxIcon::Question)) {
        addressBox->setFocus();
        return false;
    }
    // Returning true lets addCommand go on with the add once the village has been registered.
    if (!registerVillageName(ctx_.path(QString::fromLatin1(kGroupIni)), village)) {
        ctx_.dialogs->message(QStringLiteral("村名未能录入,请检查资料文件夹是否可写"), QStringLiteral("错误："),
                              BoxIcon::Warning);
        return false;
    }
    return true;
}

bool LoanEntryWindow::refuseBadInput(const LoanForm &f)
{
    const auto bad = findBadInput(f);
    if (!bad)
        return false;
    ctx_.dialogs->message(bad->message, QStringLiteral("错误："), BoxIcon::Warning);
    // A caption that has no box in boxes_, such as 利率表, moves no focus.
    if (QLineEdit *b = boxes_.value(bad->box))
        b->setFocus();
    return true;
}

void LoanEntryWindow::addCommand()
{
    setDefaultAdd(false);
    // Date boxes are rewritten first, so form() and the checks see date text rather than digits
    // still being typed.
    for (DateBox *d : findChildren<DateBox *>())
        d->writeBack();
    const LoanForm f = form();
    const AddRefusal refusal = checkNewLoan(f, ctx_.blacklistText, registeredVillages());
    switch (refusal) {
    case AddRefusal::NoIdNumber:
    case AddRefusal::Blacklisted:
        ctx_.dialogs->message(refusalMessage(refusal));
        return;
    case AddRefusal::NoNameOrAmount:
        ctx_.dialogs->message(refusalMessage(refusal), QStringLiteral("错误："), BoxIcon::Error);
        boxes_.value(QStringLiteral("客户名称"))->setFocus();
        // A form missing its name or amount is cleared, unlike the other refusals, which leave
        // what was typed.
        clearForm();
        return;
    case AddRefusal::NoVillage:
        // Registered on the spot, or the form stays as typed.
        if (!offerVillage(f.address))
            return;
        break;
    case AddRefusal::None:
        break;
    }

    if (refuseBadInput(f))
        return;
    RecordStore &st = *ctx_.store;
    // Only insert mode passes a place; add always appends.
    const int placed = addLoan(st, f, state_.photos, ctx_.clock->nowValue(),
                               mode_ == entry::Insert ? insertBefore_ : 0);
    if (placed == 0) {
        ctx_.dialogs->message(QStringLiteral("添加失败，资料库未作改动，请重试"), QStringLiteral("错误："),
                              BoxIcon::Error);
        clearForm();
        return;
    }
    state_.photos = LoanPhotos{};
    preview1_->clear();
    preview2_->clear();
    if (mode_ == entry::Insert)
        insertBefore_ = placed + 1;  // the chosen borrower moved one place back

    // When autoPrintFlag is 3, the dialog closes after adding; the voucher is printed if the host
    // supplied a print grid.
    if (ctx_.autoPrintFlag == 3) {
        if (GridView *grid = host_.printGrid) {
            // The voucher values are read back from the store, where the new record is now
            // current.
            writeLoanVoucher(grid->cells(), {dateText(ctx_.clock->today()), st.readText(lf::Name),
                                             st.readText(lf::Purpose), st.read(lf::Balance).toText(),
                                             st.read(lf::Rate).toText(), dateText(st.readDate(lf::DueDate))});
            grid->reload();
            done(QDialog::Accepted);
            if (ctx_.printer)
                ctx_.printer->print(printFileName(QStringLiteral("借款凭证"), st.readText(lf::Name), ctx_.clock->now().date()),
                                    [grid](QPrinter &p) { return grid->print(&p); });
        } else {
            done(QDialog::Accepted);
        }
        if (host_.refresh)
            host_.refresh();
        return;
    }
    // Otherwise the dialog stays open, cleared, with the focus on the name, ready for the next
    // loan.
    ctx_.dialogs->message(QStringLiteral("添加成功!"), QStringLiteral("恭喜："), BoxIcon::Information);
    boxes_.value(QStringLiteral("客户名称"))->setFocus();
    clearForm();
}

void LoanEntryWindow::modifyCommand()
{
    for (DateBox *d : findChildren<DateBox *>())
        d->writeBack();
    const LoanForm f = form();
    // Modify does not offer to register the village the way add does; it hands the user to the
    // host's registration command and writes nothing.
    if (!hasRegisteredVillage(f.address, registeredVillages())) {
        ctx_.dialogs->message(
            QStringLiteral("检测到即将修改的用户所在村名没有被注册，请先注册好村名或重新填写地址"));
        if (host_.registerVillage)
            host_.registerVillage();
        return;
    }
    if (refuseBadInput(f))
        return;
    if (!modifyLoan(*ctx_.store, f, state_.photos)) {
        ctx_.dialogs->message(QStringLiteral("修改失败，请重试"));
        boxes_.value(QStringLiteral("客户名称"))->setFocus();
        return;
    }
    // The flag makes backToMain stamp the last change when the dialog is left.
    state_.ledgerChanged = true;
    takeAsUntyped();
    ctx_.dialogs->message(QStringLiteral("修改成功!"));
    state_.photos = LoanPhotos{};
    preview1_->clear();
    preview2_->clear();
}

void LoanEntryWindow::deleteCommand()
{
    // Whatever the answer or the outcome, the dialog closes and the host refreshes.
    if (ctx_.dialogs->question(QStringLiteral("真的要删?"), QStringLiteral("警告："), BoxIcon::Question)) {
        if (deleteLoan(*ctx_.store, ctx_.clock->nowValue())) {
            state_.ledgerChanged = true;
            ctx_.dialogs->message(QStringLiteral("已删除!"), QStringLiteral("告知："), BoxIcon::Information);
        } else {
            ctx_.dialogs->message(QStringLiteral("删除失败，资料库未作改动，请重试"), QStringLiteral("错误："),
                                  BoxIcon::Error);
        }
    } else {
        ctx_.dialogs->message(QStringLiteral("没有删除"), QStringLiteral("请放心："));
    }
    done(QDialog::Accepted);
    if (host_.refresh)
        host_.refresh();
}

void LoanEntryWindow::previousBorrower()
{
    RecordStore &st = *ctx_.store;
    // skip(-1) is not tried from the first borrower, so the header record is never shown.
    if (st.recordNumber() <= 2 || !st.skip(-1))
        return;
    if (host_.setCurrentRecord)
        host_.setCurrentRecord(st.recordNumber());
    // initialise re-runs the whole mode setup, refilling the form from the new current record.
    initialise();
}

void LoanEntryWindow::nextBorrower()
{
    RecordStore &st = *ctx_.store;
    if (st.recordNumber() >= st.recordCount() || !st.skip(1))
        return;
    if (host_.setCurrentRecord)
        host_.setCurrentRecord(st.recordNumber());
    initialise();
}

void LoanEntryWindow::backToMain()
{
    setDefaultAdd(false);
    done(QDialog::Accepted);
    RecordStore &st = *ctx_.store;
    if (host_.setCurrentRecord)
        host_.setCurrentRecord(st.recordNumber());
    if (state_.ledgerChanged)
        stampLastChange(st, ctx_.clock->nowValue());
    if (host_.refresh)
        host_.refresh();
    // The flag is reset so a later opening starts with no pending stamp.
    state_.ledgerChanged = false;
}

}  // namespace hsb
