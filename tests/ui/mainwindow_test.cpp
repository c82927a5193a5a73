// The main window over a small seeded ledger: the detail view of a chosen
// borrower, the quick-search boxes, the village tree and pz.ini, the
// start-up sequence with its reminder lists, the alarm and the tray icon;
// and the loading of a ledger of 100,000 loans.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "app/context.h"
#include "core/inifile.h"
#include "core/paths.h"
#include "app/ui/loginwindow.h"
#include "fakes.h"
#include "modal.h"
#include "programrun.h"
#include "grid/cellstore.h"
#include "mainwin/ui/mainwindow.h"
#include "store/ledger.h"

using namespace hsb;
using hsb::test::FakeClock;
using hsb::test::FakeDialogs;

namespace {

// One borrower's seed values for start(), which writes each field into a fresh record in the order
// given here. Unset fields keep these defaults: a balance of 10000, kEmptyDate for every date and
// empty text elsewhere.
struct Loan {
    // Tests brace-initialise loans positionally, as in Loan{name, address, account, id, phone,
    // balance}. Reordering these fields changes what those initialisers mean.
    QString name{};
    QString address{};
    qint64 account = 0;
    QString id{};
    QString phone{};
    double balance = 10000;
    DateTime due = kEmptyDate;
    DateTime extension = kEmptyDate;
    DateTime granted = kEmptyDate;
    DateTime followUp = kEmptyDate;
    QString notes{};
    // Runs last, while the new record is still current in the store. It can write fields not
    // listed above, or overwrite any of them.
    std::function<void(RecordStore &)> more{};
};

// Encodes a solid w×h picture as PNG bytes in memory, for a photo field. The 40×80 call gives the
// 2:1 shape that the photo test checks after scaling.
QByteArray pngBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Sends one key press and release per character, with the character as the
// event's text (as a keyboard or an input method gives it).
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        // Digits map to Key_0 plus their value, so '7' gives Key_7. Latin letters map to their
        // upper-case ASCII code, which equals Qt's Key_A..Key_Z, so 'x' gives Key_X. Any other
        // character, such as '张', gets Key_unknown and is carried only by the event text.
        const int key = c.isDigit() ? Qt::Key_0 + c.digitValue()
                        : c.toLatin1() >= 'A' && c.toUpper().toLatin1() <= 'Z' ? int(c.toUpper().toLatin1())
                                                                               : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        // sendEvent delivers the event synchronously, so its effects are visible as soon as
        // typeText returns, without running an event loop.
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

void pressEnter(QWidget *w)
{
    // Return with "\r" as its text, delivered synchronously like typeText, so a search started by
    // Enter has finished when the call returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &release);
}

// Fixture over the ProgramRun base, whose members the tests use: fresh(), login(), main, store,
// clock, dialogs and tmp.
class MainWin : public hsb::test::ProgramRun {
protected:
    // Every date expectation is computed against this fixed instant, 2026-12-13 15:00. For
    // example, a loan due 2026-03-05 is shown as 283 days overdue.
    MainWin() { clock.set(QDateTime(QDate(2026, 12, 13), QTime(15, 0))); }

    // Starts the program over a ledger holding these loans (records 2 on)
    // and, when given, these registered villages (in this order).
    void start(const std::vector<Loan> &loans, const QStringList &villages = {})
    {
        // The first start opens a ledger so that records can be appended through store. The window
        // is then closed and destroyed, pz.ini is written, and the program starts again, so the
        // window's load sees both the records and the villages.
        fresh();
        login();
        for (const Loan &l : loans) {
            // addBlank appends a record and makes it current; the writes below go to that record.
            // The first loan lands in record 2, the next in 3, and so on.
            ASSERT_TRUE(store->addBlank());
            store->writeText(lf::Name, l.name);
            store->writeText(lf::Address, l.address);
            store->writeInt(lf::Account, l.account);
            store->writeText(lf::IdNumber, l.id);
            store->writeText(lf::Phone, l.phone);
            store->writeDouble(lf::Balance, l.balance);
            store->writeDate(lf::DueDate, l.due);
            store->writeDate(lf::Extension, l.extension);
            store->writeDate(lf::LoanDate, l.granted);
            store->writeDate(lf::FollowUp, l.followUp);
            store->writeText(lf::Notes, l.notes);
            // Called after the standard writes, so a loan's extra fields can replace any value
            // written above.
            if (l.more)
                l.more(*store);
        }
        main->close();
        main.reset();
        IniFile ini(file(QStringLiteral("pz.ini")));
        for (const QString &v : villages)
            ASSERT_TRUE(ini.write(v, QStringLiteral("yy"), v));
        fresh();
        login();
    }

    // Full path of a file in the data folder under the test's temporary directory.
    QString file(const QString &name) const { return dataPath(tmp.path(), name); }
    // Text of the value label that sits beside the given caption; the caption is passed as UTF-8.
    QString value(const char *caption) const { return main->valueLabel(QString::fromUtf8(caption))->text(); }

    // Picks item `index` of a box from its drop-down list.
    void pick(QComboBox *box, int index)
    {
        // setCurrentIndex alone does not emit activated, which Qt sends only on a user's choice.
        // The signal is emitted by hand so the window reacts as it would to a drop-down pick.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    QList<int> indexes() const
    {
        // Current index of the name, account, identity and phone boxes, in that order. Tests
        // compare it with same(i) to show the four boxes move together; -1 means no selection.
        return {main->nameBox()->currentIndex(), main->accountBox()->currentIndex(),
                main->identityBox()->currentIndex(), main->phoneBox()->currentIndex()};
    }
    static QList<int> same(int i) { return {i, i, i, i}; }
};

}  // namespace

// --- detail view -------------------------------------------------------------

TEST_F(MainWin, DetailShowsEveryValueAndBothPhotos)
{
    // A two-cell rate table, saved under the name that loans a and b write into RateTable. Loan c
    // names no table, and its detail says so.
    CellStore table;
    table.setText(1, 1, QStringLiteral("20260101"));
    table.setText(1, 3, QStringLiteral("6"));
    // Positional fields: name, address, account, identity number, phone, and a balance of 12345.
    Loan a{QStringLiteral("李四"), QStringLiteral("柳溪村3组"), 62001234567LL, QStringLiteral("32058319751212001X"),
           QStringLiteral("13900001111"), 12345};
    a.due = makeDate(2026, 3, 5);
    a.granted = makeDateTime(2025, 3, 5, 10, 20, 0);
    // Writes the remaining fields the detail view shows. Photo1 gets a 40×80 PNG; Photo2 gets
    // bytes that decode as no image.
    a.more = [](RecordStore &s) {
        s.writeDouble(lf::Original, 20000);
        s.writeDate(lf::TimeLimit, makeDate(2028, 3, 5));
        s.writeDouble(lf::InterestPaid, 1234.5);
        s.writeDate(lf::SettledTo, makeDate(2026, 11, 30));
        s.writeText(lf::Class5, QStringLiteral("次级"));
        s.writeText(lf::Class4, QStringLiteral("逾期"));
        s.writeText(lf::Method, QStringLiteral("抵押"));
        s.writeDate(lf::Guarantee, makeDate(2027, 3, 5));
        s.writeText(lf::Manager, QStringLiteral("王经理"));
        s.writeText(lf::Remark, QStringLiteral("预收利息"));
        s.writeText(lf::Purpose, QStringLiteral("养殖"));
        s.writeText(lf::Industry, QStringLiteral("农业"));
        s.writeText(lf::Kind, QStringLiteral("短期"));
        s.writeText(lf::Nature, QStringLiteral("集体"));
        s.writeText(lf::Assets, QStringLiteral("房屋一间"));
        s.writeDouble(lf::Rate, 6.0);
        s.writeText(lf::RateTable, QStringLiteral("利率表1"));
        s.writeBytes(lf::Photo1, pngBytes(40, 80));
        s.writeBytes(lf::Photo2, QByteArray("no picture at all"));
    };
    // Mortgage set to "是" makes this an instalment loan. Its 息结止日 line then shows the repayment
    // method instead of the settlement date and interest.
    Loan b{QStringLiteral("按揭户")};
    b.more = [](RecordStore &s) {
        s.writeText(lf::Mortgage, QStringLiteral("是"));
        s.writeText(lf::RepayMethod, QStringLiteral("等额本金"));
        s.writeText(lf::InstalmentPaid, QStringLiteral("12"));
        s.writeText(lf::RateTable, QStringLiteral("利率表1"));
        s.writeDouble(lf::Rate, 5.5);
    };
    Loan c{QStringLiteral("无表户")};
    c.more = [](RecordStore &s) {
        s.writeDate(lf::SettledTo, makeDateTime(2026, 9, 20, 16, 5, 0));
        s.writeDouble(lf::Rate, 7.2);
    };
    // Records: a is 2, b is 3, c is 4.
    start({a, b, c});
    ASSERT_TRUE(table.save(file(QStringLiteral("利率表1"))));
    // The start selection (record 169) lies beyond the ledger: no borrower.
    EXPECT_EQ(indexes(), same(-1));
    EXPECT_EQ(main->nameLine()->text(), QString());

    // A choice in the name box moves all four boxes to index 0 and makes record 2, loan a,
    // current.
    pick(main->nameBox(), 0);
    EXPECT_EQ(indexes(), same(0));
    EXPECT_EQ(main->view().currentRecord, 2);
    EXPECT_EQ(main->nameLine()->text(), QStringLiteral("李四"));
    EXPECT_EQ(value("客户地址"), QStringLiteral("柳溪村3组"));
    // A value label is read out as its value; the caption describes it.
    for (const char *caption : {"客户地址", "利率"}) {
        QLabel *label = main->valueLabel(QString::fromUtf8(caption));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(label);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), label->text());
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(caption));
    }
    // Checks directly that the address label is read out as its address text, not as its caption.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(main->valueLabel(QStringLiteral("客户地址")))
                  ->text(QAccessible::Name),
              QStringLiteral("柳溪村3组"));
    EXPECT_EQ(value("科目帐号"), QStringLiteral("62001234567"));
    // The balance is shown with digit grouping ("12,345"), while the original amount beside it is
    // shown ungrouped.
    EXPECT_EQ(value("贷款余额"), QStringLiteral("12,345 元 原贷金额 20000 元"));
    // A date holding a time of day is shown with hours and minutes; a pure date, as on the next
    // line, shows only the day.
    EXPECT_EQ(value("贷款日期"), QStringLiteral("2025年3月5日10时20分"));
    EXPECT_EQ(value("到期日期"), QStringLiteral("2026年3月5日"));
    EXPECT_EQ(value("诉讼时效"), QStringLiteral("2028年3月5日"));
    EXPECT_EQ(value("累计结息"), QStringLiteral("1,234.5元"));
    // Collective, settled 11-30, today 12-13: 12 days at 6 on 12345 = 29.628 -> 29.63.
    EXPECT_EQ(value("息结止日"), QStringLiteral("2026年11月30日    表外应收利息29.63"));
    EXPECT_EQ(value("利率"), QStringLiteral("利率6‰执行利率表1"));
    // The five-class grade comes first, with the old four-class value in parentheses after it.
    EXPECT_EQ(value("贷款形态"), QStringLiteral("次级  (原四级: 逾期)"));
    EXPECT_EQ(value("贷款方式"), QStringLiteral("抵押"));
    EXPECT_EQ(value("担保时效"), QStringLiteral("2027年3月5日"));
    EXPECT_EQ(value("客户经理"), QStringLiteral("王经理"));
    EXPECT_EQ(value("附加备注"), QStringLiteral("预收利息"));
    EXPECT_EQ(value("贷款用途"), QStringLiteral("养殖"));
    // Extension was left at kEmptyDate, and this label shows that value as a full date rather than
    // leaving it blank.
    EXPECT_EQ(value("展期日期"), QStringLiteral("1899年12月30日"));
    EXPECT_EQ(value("所属行业"), QStringLiteral("农业"));
    EXPECT_EQ(value("贷款种类"), QStringLiteral("短期"));
    EXPECT_EQ(value("客户性质"), QStringLiteral("集体"));
    EXPECT_EQ(value("抵债资产"), QStringLiteral("房屋一间"));
    // From 2026-03-05 to the clock's 2026-12-13 is 283 days: 275 days to 12-05, plus 8.
    EXPECT_EQ(value("逾期天数"), QStringLiteral("283天"));
    // The borrower's photo fills its box with its shape kept; the guarantor's
    // field holds no picture.
    const QPixmap photo = main->borrowerPhoto()->pixmap();
    // The size available for the picture inside the label's frame, against which the scaled photo
    // is measured.
    const QSize box = main->borrowerPhoto()->contentsRect().size();
    ASSERT_FALSE(photo.isNull());
    // Scaled with its shape kept, the photo touches the box on at least one side and exceeds it on
    // neither. The 40×80 source keeps a height-to-width ratio of 2.0, allowing for rounding.
    EXPECT_TRUE(photo.height() == box.height() || photo.width() == box.width());
    EXPECT_LE(photo.width(), box.width());
    EXPECT_LE(photo.height(), box.height());
    EXPECT_NEAR(double(photo.height()) / photo.width(), 2.0, 0.05);
    // Photo2 holds bytes that are no image, so nothing is shown rather than an error.
    EXPECT_TRUE(main->guarantorPhoto()->pixmap().isNull());

    // The instalment loan and the loan without a table.
    pick(main->accountBox(), 1);
    EXPECT_EQ(indexes(), same(1));
    EXPECT_EQ(value("息结止日"), QStringLiteral("按揭还款方式 等额本金 已还款至12"));
    EXPECT_EQ(value("利率"), QStringLiteral("利率5.5‰"));
    // b never writes lf::Guarantee, and unlike the extension date this label stays empty for it.
    EXPECT_EQ(value("担保时效"), QString());
    // b has no photo, so a's picture must be cleared, not left over from the previous borrower.
    EXPECT_TRUE(main->borrowerPhoto()->pixmap().isNull());
    pick(main->phoneBox(), 2);
    EXPECT_EQ(indexes(), same(2));
    // The settlement time has a time of day, so hours and minutes show. With no RateTable, the
    // interest figure is replaced by a notice.
    EXPECT_EQ(value("息结止日"), QStringLiteral("2026年9月20日16时5分    未设定执行利率表"));
    EXPECT_EQ(value("利率"), QStringLiteral("利率7.2‰"));
}

TEST_F(MainWin, DaysOverdueForEachRowOfTheRule)
{
    // One row per case of the overdue rule: the due date, the extension date and the expected
    // label text. An empty expectation means the label is blank.
    struct Row {
        const char *what;
        DateTime due, extension;
        const char *expected;
    } rows[] = {
        {"due yesterday", makeDate(2026, 12, 12), kEmptyDate, "1天"},
        {"due yesterday at 15:00", makeDateTime(2026, 12, 12, 15, 0, 0), kEmptyDate, "1天"},
        {"due today", makeDate(2026, 12, 13), kEmptyDate, "0天"},
        {"due tomorrow", makeDate(2026, 12, 14), kEmptyDate, ""},
        {"extended, before the extension date", makeDate(2026, 12, 1), makeDate(2026, 12, 20), ""},
        {"extended, after the extension date", makeDate(2026, 11, 1), makeDate(2026, 12, 10), "3天"},
        {"extension before the due date ignored", makeDate(2026, 12, 1), makeDate(2026, 11, 20), "12天"},
    };
    std::vector<Loan> loans;
    for (const Row &r : rows) {
        // Names 户1, 户2 and so on, by position. Row i lands in record i + 2 and at index i of the
        // name box.
        Loan l{QStringLiteral("户%1").arg(loans.size() + 1)};
        l.due = r.due;
        l.extension = r.extension;
        loans.push_back(l);
    }
    // Extended rows: with extension 12-10 the count runs from the extension, 3 days. An extension
    // of 11-20, earlier than the 12-01 due date, is ignored and the count runs from the due date,
    // 12 days.
    start(loans);  // viewed at 2026-12-13 15:00
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].what);
        pick(main->nameBox(), i);
        EXPECT_EQ(value("逾期天数"), QString::fromUtf8(rows[i].expected));
    }
    // Due yesterday at 15:00, seen a minute earlier in the day: not yet a day.
    clock.set(QDateTime(QDate(2026, 12, 13), QTime(14, 59)));
    pick(main->nameBox(), 1);
    EXPECT_EQ(value("逾期天数"), QStringLiteral("0天"));
}

// Choosing a record whose name is empty makes it current and clears the text area. The name line
// and the value labels keep the previous borrower's values.
TEST_F(MainWin, RecordWithoutANameLeavesTheLabels)
{
    Loan a{QStringLiteral("王五"), QStringLiteral("桃源")};
    // Loan{} has every default, including an empty name; it becomes record 3.
    start({a, Loan{}});
    pick(main->nameBox(), 0);
    // Text placed in the text area so the next choice can be seen to clear it.
    main->textArea()->setPlainText(QStringLiteral("报表"));
    pick(main->nameBox(), 1);
    EXPECT_EQ(main->view().currentRecord, 3);
    EXPECT_EQ(main->textArea()->toPlainText(), QString());
    EXPECT_EQ(main->nameLine()->text(), QStringLiteral("王五"));
    EXPECT_EQ(value("客户地址"), QStringLiteral("桃源"));
}

// --- quick search ------------------------------------------------------------

TEST_F(MainWin, TypingAndDigitSearch)
{
    // Four borrowers in records 2 to 5. Two share the name 张三 (indexes 0 and 2), account 12345
    // stands before 123, and two identity numbers begin with 1234 (indexes 2 and 3). The last
    // borrower has no phone.
    start({
        {QStringLiteral("张三"), QStringLiteral("一组"), 12345, QStringLiteral("110101198001011111"),
         QStringLiteral("13900001111")},
        {QStringLiteral("李四"), QStringLiteral("二组"), 123, QStringLiteral("32058319751212001X"),
         QStringLiteral("13900002222")},
        {QStringLiteral("张三"), QStringLiteral("三组"), 620001, QStringLiteral("123456200001010000"),
         QStringLiteral("13700003333")},
        {QStringLiteral("赵六"), QStringLiteral("四组"), 777, QStringLiteral("123499"), QString()},
    });
    QComboBox *name = main->nameBox(), *account = main->accountBox(), *id = main->identityBox(),
              *phone = main->phoneBox();
    // The window is shown and made active so that hasFocus checks reflect real keyboard focus.
    main->show();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));

    // Two borrowers of the same name: typing it shows the first.
    name->setFocus();
    // Starting at index 3 lets the unchanged index after "张" show that a partial name chooses
    // nothing.
    pick(name, 3);
    name->lineEdit()->clear();
    typeText(name, QStringLiteral("张"));
    EXPECT_EQ(indexes(), same(3));  // "张" is no whole name: nothing chosen
    // "张三" is now a whole name. The first borrower with that name, index 0, is chosen, not the one
    // at index 2.
    typeText(name, QStringLiteral("三"));
    EXPECT_EQ(indexes(), same(0));
    EXPECT_TRUE(name->hasFocus());  // the name box keeps it
    EXPECT_EQ(value("客户地址"), QStringLiteral("一组"));
    // The second one is reached through the list.
    pick(name, 2);
    EXPECT_EQ(value("客户地址"), QStringLiteral("三组"));

    // 12345 stands before 123: typing 123 shows 12345.
    account->lineEdit()->clear();
    // The typed digits collect in the window's digit buffer, which keeps "123" after the choice is
    // made.
    typeText(account, QStringLiteral("123"));
    EXPECT_EQ(indexes(), same(0));
    EXPECT_EQ(account->currentText(), QStringLiteral("12345"));
    EXPECT_EQ(main->digitBuffer(), QStringLiteral("123"));
    EXPECT_TRUE(main->textArea()->hasFocus());  // a choice in the account box moves the focus on
    account->setFocus();
    // Enter searches the buffer again and then empties it.
    pressEnter(account);  // the buffer "123" again finds 12345 first
    EXPECT_EQ(indexes(), same(0));
    EXPECT_EQ(main->digitBuffer(), QString());

    // Digits and Enter in the identity box: the first number beginning 1234.
    id->lineEdit()->clear();
    // "1234" is no complete identity number, so the earlier selection at index 0 stays.
    typeText(id, QStringLiteral("1234"));
    EXPECT_EQ(indexes(), same(0));  // no whole number typed yet
    id->setFocus();
    // Among the identity numbers beginning with 1234, "123456200001010000" at index 2 comes before
    // "123499" at index 3, so index 2 is chosen.
    pressEnter(id);
    EXPECT_EQ(indexes(), same(2));
    EXPECT_TRUE(main->textArea()->hasFocus());
    EXPECT_EQ(value("客户地址"), QStringLiteral("三组"));

    // Digits typed in the phone box, Enter in the account box: the account
    // box is searched for them.
    phone->lineEdit()->clear();
    // Digits typed in any of the boxes go to the one shared buffer. "6200" is then a prefix of
    // account 620001 at index 2, which the Enter below finds.
    typeText(phone, QStringLiteral("6200"));
    EXPECT_EQ(main->digitBuffer(), QStringLiteral("6200"));
    pressEnter(account);
    EXPECT_EQ(indexes(), same(2));
    EXPECT_EQ(account->currentText(), QStringLiteral("620001"));
    EXPECT_EQ(phone->currentText(), QStringLiteral("13700003333"));

    // An identity number ending in X: the X stays out of the buffer; the
    // whole number typed shows the borrower at once, Enter finds it again.
    id->lineEdit()->clear();
    // The trailing X is no digit and stays out of the buffer, leaving the first 17 characters.
    // Typing the whole number picks index 1 at once.
    typeText(id, QStringLiteral("32058319751212001X"));
    EXPECT_EQ(indexes(), same(1));
    EXPECT_EQ(main->digitBuffer(), QStringLiteral("32058319751212001"));
    // Moving to index 3 first shows that the Enter below really searches with the buffer still
    // holding the 17 digits.
    pick(name, 3);
    pressEnter(id);
    EXPECT_EQ(indexes(), same(1));
    EXPECT_EQ(value("客户地址"), QStringLiteral("二组"));

    // No match: all four boxes lose their selection and the detail is empty.
    typeText(phone, QStringLiteral("555"));
    pressEnter(phone);
    EXPECT_EQ(indexes(), same(-1));
    for (QComboBox *b : {name, account, id, phone})
        EXPECT_EQ(b->currentText(), QString());
    EXPECT_EQ(value("客户地址"), QString());
    EXPECT_EQ(main->nameLine()->text(), QString());
    EXPECT_EQ(main->digitBuffer(), QString());
    EXPECT_EQ(main->view().currentRecord, 3);  // the last borrower shown

    // Enter in the name box is no digit search.
    typeText(name, QStringLiteral("12"));
    pressEnter(name);
    EXPECT_EQ(main->digitBuffer(), QString());
}

// --- villages ----------------------------------------------------------------

namespace {

// Returns one line per village: its name, then each child as "name#record", with the record number
// held in UserRole. Each root is expanded first, so calling this leaves every village open.
QStringList treeTexts(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = tree->topLevelItem(i);
        tree->expandItem(root);  // a village's borrowers are built when it opens
        QString line = root->text(0) + QLatin1Char(':');
        for (int k = 0; k < root->childCount(); ++k)
            line += QLatin1Char(' ') + root->child(k)->text(0) + QLatin1Char('#')
                    + root->child(k)->data(0, Qt::UserRole).toString();
        out << line;
    }
    return out;
}

}  // namespace

TEST_F(MainWin, VillageTreeRegisterAndDeregister)
{
    // Records 甲 2, 乙 3, 丙 4, 丁 5. 甲's address contains both 柳溪口 and 柳溪, so 甲 sits under both
    // villages; 乙 only under 柳溪; 丙 under none until 东山 is registered.
    start({{QStringLiteral("甲"), QStringLiteral("柳溪口村3组")},
           {QStringLiteral("乙"), QStringLiteral("柳溪村")},
           {QStringLiteral("丙"), QStringLiteral("东山")},
           {QStringLiteral("丁"), QStringLiteral("柳溪口")}},
          {QStringLiteral("柳溪口"), QStringLiteral("柳溪"), QStringLiteral("桃源")});
    QTreeWidget *tree = main->villageTree();
    EXPECT_EQ(treeTexts(tree), (QStringList{QStringLiteral("柳溪口: 甲#2 丁#5"),
                                            QStringLiteral("柳溪: 甲#2 乙#3 丁#5"), QStringLiteral("桃源:")}));

    // Registering: the input box, the notice, the file and a new root.
    dialogs.shown.clear();
    dialogs.inputs.push_back(QStringLiteral("东山"));
    // Actions are looked up by their menu path, mnemonic ampersands included.
    main->action(QStringLiteral("&F.贷款发放/&U.注册村名"))->trigger();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("input"));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("请输入村名"));
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("注册村名是为了给贷户分组,比如我注册一个村名 柳溪 则只要地址中含有柳溪字样的贷户，"
                             "都会归集到 柳溪 名下排列。"));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("您输入的东山村名已录入"));
    EXPECT_EQ(IniFile(file(QStringLiteral("pz.ini"))).read(QStringLiteral("东山"), QStringLiteral("yy")),
              QStringLiteral("东山"));
    // The new root appears at once but stays empty until the next load fills it.
    EXPECT_EQ(treeTexts(tree).last(), QStringLiteral("东山:"));  // its borrowers come with the next load
    main->refresh();
    EXPECT_EQ(treeTexts(tree).last(), QStringLiteral("东山: 丙#4"));
    // Cancelled: nothing.
    dialogs.shown.clear();
    // No answer is queued, so the input box is cancelled: only the box itself is shown, and
    // nothing is added.
    main->action(QStringLiteral("&F.贷款发放/&U.注册村名"))->trigger();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(tree->topLevelItemCount(), 4);
    // A name longer than an address could hold is refused: no address
    // could ever name it.
    dialogs.shown.clear();
    // 21 characters, one more than the 20 allowed. The message counts each character as two bytes,
    // 40 in all.
    dialogs.inputs.push_back(QStringLiteral("柳").repeated(21));
    main->action(QStringLiteral("&F.贷款发放/&U.注册村名"))->trigger();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("村名最多20个汉字(40字节),请缩短"));
    // The four sections are still 柳溪口, 柳溪, 桃源 and 东山; the refused name wrote nothing.
    EXPECT_EQ(IniFile(file(QStringLiteral("pz.ini"))).sections().size(), 4);
    EXPECT_EQ(tree->topLevelItemCount(), 4);

    // Deregistering a village with borrowers, or a borrower, is refused.
    QAction *deregister = main->action(QStringLiteral("右健/注销村名"));
    ASSERT_TRUE(deregister && deregister->isEnabled());
    // Both the village 柳溪, which has borrowers, and its child 乙 draw the same warning, and neither
    // is removed.
    for (QTreeWidgetItem *item : {tree->topLevelItem(1), tree->topLevelItem(1)->child(1)}) {
        dialogs.shown.clear();
        tree->setCurrentItem(item);
        deregister->trigger();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("目前该村名下尚有用户,暂不能删除"));
        EXPECT_EQ(dialogs.shown[0].icon, BoxIcon::Warning);
    }
    EXPECT_EQ(IniFile(file(QStringLiteral("pz.ini"))).sections().size(), 4);
    // An empty village goes: its section and its root.
    tree->setCurrentItem(tree->topLevelItem(2));
    ASSERT_EQ(tree->currentItem()->text(0), QStringLiteral("桃源"));
    dialogs.shown.clear();
    deregister->trigger();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(IniFile(file(QStringLiteral("pz.ini"))).sections(),
              (QStringList{QStringLiteral("柳溪口"), QStringLiteral("柳溪"), QStringLiteral("东山")}));
    EXPECT_EQ(tree->topLevelItemCount(), 3);
}

// A refresh after names, addresses and phones written and loans inserted
// and removed shows them in the four boxes and the tree, as a fresh start
// would.
TEST_F(MainWin, RefreshShowsWrittenInsertedAndRemovedLoans)
{
    start({{QStringLiteral("甲"), QStringLiteral("柳溪村"), 11, QStringLiteral("id甲"), QStringLiteral("131")},
           {QStringLiteral("乙"), QStringLiteral("东山"), 12, QStringLiteral("id乙"), QStringLiteral("132")},
           {QStringLiteral("丙"), QStringLiteral("柳溪"), 13, QStringLiteral("id丙"), QStringLiteral("133")}},
          {QStringLiteral("柳溪"), QStringLiteral("东山")});
    // Item texts of a box, in order.
    auto items = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    // Snapshots the four boxes and the tree after a refresh, restarts the program, and expects the
    // fresh load to show exactly the same.
    auto check = [&] {
        const QStringList names = items(main->nameBox()), accounts = items(main->accountBox()),
                          ids = items(main->identityBox()), phones = items(main->phoneBox());
        const QStringList tree = treeTexts(main->villageTree());
        main->close();
        main.reset();
        fresh();
        login();
        EXPECT_EQ(names, items(main->nameBox()));
        EXPECT_EQ(accounts, items(main->accountBox()));
        EXPECT_EQ(ids, items(main->identityBox()));
        EXPECT_EQ(phones, items(main->phoneBox()));
        EXPECT_EQ(tree, treeTexts(main->villageTree()));
    };
    // One slot per field, indexed by field number minus one. Slots left empty get no value from
    // this vector.
    std::vector<std::optional<Value>> v(size_t(lf::Count));
    v[lf::Name - 1] = Value::ofText(QStringLiteral("新"));
    v[lf::Address - 1] = Value::ofText(QStringLiteral("东山2组"));
    v[lf::Phone - 1] = Value::ofText(QStringLiteral("130"));
    // Inserting at 3 moves 乙 to 4 and 丙 to 5. Deleting 甲 at 2 and purging then leaves 新 2, 乙改 3, 丙
    // 4, which are the numbers the tree expects.
    ASSERT_TRUE(store->insertRecord(3, v));
    ASSERT_TRUE(store->go(4));
    ASSERT_TRUE(store->writeText(lf::Name, QStringLiteral("乙改")));
    ASSERT_TRUE(store->writeText(lf::Address, QStringLiteral("柳溪口")));
    ASSERT_TRUE(store->go(2));
    ASSERT_TRUE(store->deleteRecord());
    ASSERT_TRUE(store->purge());
    // Record 2 is 新 after the purge, so the refresh selects it.
    main->view().currentRecord = 2;
    main->refresh();
    EXPECT_EQ(items(main->nameBox()), (QStringList{QStringLiteral("新"), QStringLiteral("乙改"), QStringLiteral("丙")}));
    // 新 was given no account, so it lists as "0".
    EXPECT_EQ(items(main->accountBox()), (QStringList{QStringLiteral("0"), QStringLiteral("12"), QStringLiteral("13")}));
    EXPECT_EQ(items(main->phoneBox()), (QStringList{QStringLiteral("130"), QStringLiteral("132"), QStringLiteral("133")}));
    EXPECT_EQ(main->nameBox()->currentText(), QStringLiteral("新"));
    EXPECT_EQ(value("客户地址"), QStringLiteral("东山2组"));
    EXPECT_EQ(treeTexts(main->villageTree()),
              (QStringList{QStringLiteral("柳溪: 乙改#3 丙#4"), QStringLiteral("东山: 新#2")}));
    check();
}

TEST_F(MainWin, TreeChoiceClosePollAndRightClick)
{
    start({{QStringLiteral("甲"), QStringLiteral("柳溪口村3组")},
           {QStringLiteral("乙"), QStringLiteral("柳溪村")},
           {QStringLiteral("丙"), QStringLiteral("柳溪")}},
          {QStringLiteral("柳溪")});
    // Showing the window and running pending events makes the visibility checks below reflect real
    // state.
    main->show();
    QApplication::processEvents();
    QTreeWidget *tree = main->villageTree();
    EXPECT_TRUE(tree->isHidden());
    main->treeDownButton()->click();
    EXPECT_TRUE(tree->isVisible());
    EXPECT_TRUE(main->treeTimer()->isActive());
    // While the tree is open, a 100 ms timer polls it; treePoll leaves the timer running as long
    // as the tree is visible.
    EXPECT_EQ(main->treeTimer()->interval(), 100);
    main->treePoll();  // open: nothing happens
    EXPECT_TRUE(main->treeTimer()->isActive());

    // A click on a borrower: its record, the name line, the tree closes.
    tree->expandAll();
    QTreeWidgetItem *yi = tree->topLevelItem(0)->child(1);
    ASSERT_EQ(yi->text(0), QStringLiteral("乙"));
    const QPoint at = tree->visualItemRect(yi).center();
    // The click hides the tree and moves the store to 乙's record. The four boxes are reloaded only
    // by the next poll.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(tree->isHidden());
    EXPECT_EQ(main->view().currentRecord, 3);
    EXPECT_EQ(main->nameLine()->text(), QStringLiteral("乙"));
    EXPECT_EQ(store->recordNumber(), 3);
    // The poll sees it closed: the window loads again at that borrower.
    main->treePoll();
    EXPECT_FALSE(main->treeTimer()->isActive());
    EXPECT_EQ(indexes(), same(1));
    EXPECT_EQ(value("客户地址"), QStringLiteral("柳溪村"));
    // Opened again, the last choice is bold.
    main->treeDownButton()->click();
    tree->expandAll();
    EXPECT_TRUE(tree->topLevelItem(0)->child(1)->font(0).bold());
    EXPECT_FALSE(tree->topLevelItem(0)->child(0)->font(0).bold());
    // Choosing a village does nothing.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(tree->topLevelItem(0)).center());
    EXPECT_TRUE(tree->isVisible());

    // The right button: the item becomes current, its record the current
    // record, the menu "右健" opens with every item enabled.
    store->go(1);
    QTreeWidgetItem *bing = tree->topLevelItem(0)->child(2);
    // visualItemRect gives viewport coordinates, and the handler is called directly with that
    // point.
    main->treeMenuRequested(tree->visualItemRect(bing).center());
    EXPECT_EQ(tree->currentItem(), bing);
    EXPECT_EQ(store->recordNumber(), 4);
    EXPECT_TRUE(main->contextMenu()->isVisible());
    for (const char *item : {"计算利息", "归还本金", "归还利息", "修改资料", "插入贷户"})
        EXPECT_TRUE(main->action(QStringLiteral("右健/") + QString::fromUtf8(item))->isEnabled()) << item;
    // The menu is hidden so the closing checks below start from the bare tree.
    main->contextMenu()->hide();

    // Moving over the name line closes the tree; so do "＾", the up arrow and
    // a click in the text area.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), main->nameLine()->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(main->nameLine(), &move);
    EXPECT_TRUE(tree->isHidden());
    // Each closer is tried with the tree reopened first.
    for (QWidget *closer : std::initializer_list<QWidget *>{main->treeCloseButton(), main->treeUpButton()}) {
        main->treeDownButton()->click();
        ASSERT_TRUE(tree->isVisible());
        QTest::mouseClick(closer, Qt::LeftButton);
        EXPECT_TRUE(tree->isHidden());
    }
    main->treeDownButton()->click();
    QTest::mousePress(main->textArea()->viewport(), Qt::RightButton);
    EXPECT_TRUE(tree->isHidden());
    // The real 100 ms timer loads again.
    HSB_WAIT_TRUE(!main->treeTimer()->isActive());
}

// --- start-up sequence -------------------------------------------------------

TEST_F(MainWin, StartUpSequenceWithItsThreeLists)
{
    // soon is due a week after the clock. fresh was granted 12 days ago. surveyed differs from
    // fresh only by a dated note, and it is absent from the second list. call has an appointment
    // three days past.
    Loan soon{QStringLiteral("到期户"), QStringLiteral("柳溪"), 0, {}, {}, 5000};
    soon.due = makeDate(2026, 12, 20);
    soon.granted = makeDate(2025, 12, 20);
    // This local Loan hides the fixture's fresh() inside this test only; start() still calls the
    // member.
    Loan fresh{QStringLiteral("新贷户"), QStringLiteral("东山"), 0, {}, {}, 3000};
    fresh.granted = makeDate(2026, 12, 1);
    fresh.due = makeDate(2027, 12, 1);
    Loan surveyed = fresh;
    surveyed.name = QStringLiteral("已调查");
    surveyed.notes = QStringLiteral("看过了   2026年12月2日\r\n");
    Loan call{QStringLiteral("约见户"), QStringLiteral("桃源")};
    call.followUp = makeDate(2026, 12, 10);
    start({soon, fresh, surveyed, call});
    // Each start-up button is found by its caption.
    QPushButton *known = main->button(QStringLiteral("知 道 了"));
    QPushButton *next = main->button(QStringLiteral("再下一步"));
    QPushButton *bored = main->button(QStringLiteral("好 烦 耶"));
    QPushButton *done = main->button(QStringLiteral("我知道啦"));
    EXPECT_FALSE(known->isHidden());
    EXPECT_TRUE(next->isHidden() && bored->isHidden() && done->isHidden());

    dialogs.shown.clear();
    // Each click hides its own button, shows the next as default, fills the text area with one
    // list, hides the detail labels, and shows a notice when that list has entries.
    known->click();
    EXPECT_TRUE(known->isHidden());
    EXPECT_FALSE(next->isHidden());
    EXPECT_TRUE(next->isDefault());
    EXPECT_EQ(main->textArea()->toPlainText(), QStringLiteral("到期户  柳溪  余额5,000元  到期2026年12月20日\n"));
    EXPECT_FALSE(main->textArea()->isHidden());
    EXPECT_TRUE(main->valueLabel(QStringLiteral("客户地址"))->isHidden());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("提示："));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("有贷款即将到期，注意清收和时效!"));
    EXPECT_EQ(dialogs.shown[0].icon, BoxIcon::Information);

    dialogs.shown.clear();
    next->click();
    EXPECT_TRUE(next->isHidden());
    EXPECT_FALSE(bored->isHidden());
    EXPECT_TRUE(bored->isDefault());
    EXPECT_EQ(done->text(), QStringLiteral("好了啦!"));
    // soon was granted a year ago, so only fresh appears in the list of first follow-up surveys.
    EXPECT_EQ(main->textArea()->toPlainText(), QStringLiteral("新贷户  东山  余额3,000元  借款2026年12月1日\n"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("你最近发放的这几笔贷款要进行第一次跟踪调查了"));

    dialogs.shown.clear();
    bored->click();
    EXPECT_TRUE(bored->isHidden());
    EXPECT_FALSE(done->isHidden());
    EXPECT_TRUE(done->isDefault());
    // The third list shows the appointment date. Neither the name box nor a notice appears at this
    // step.
    EXPECT_EQ(main->textArea()->toPlainText(), QStringLiteral("约见户  桃源  约定2026年12月10日\n"));
    EXPECT_TRUE(main->nameBox()->isHidden());
    EXPECT_EQ(store->recordNumber(), 1);
    EXPECT_TRUE(dialogs.shown.empty());

    done->click();
    EXPECT_TRUE(done->isHidden());
    // The last button's caption reverts once the sequence ends.
    EXPECT_EQ(done->text(), QStringLiteral("我知道啦"));
    EXPECT_FALSE(main->nameBox()->isHidden());
    EXPECT_FALSE(main->valueLabel(QStringLiteral("客户地址"))->isHidden());
    EXPECT_EQ(main->textArea()->toPlainText(), QString());
}

TEST_F(MainWin, EnterPressesTheStartUpButtonShownAsDefault)
{
    Loan soon{QStringLiteral("到期户"), QStringLiteral("柳溪"), 0, {}, {}, 5000};
    soon.due = makeDate(2026, 12, 20);
    Loan quiet{QStringLiteral("王五"), QStringLiteral("桃源")};
    // Runs once with a non-empty list and once without, to show Enter presses the default button
    // either way.
    for (const std::vector<Loan> &loans : {std::vector<Loan>{soon}, std::vector<Loan>{quiet}}) {
        SCOPED_TRACE(loans.front().name.toStdString());
        start(loans);
        // Enter where the focus is, as the keyboard sends it.
        auto enter = [&] {
            QWidget *at = main->focusWidget() ? main->focusWidget() : main.get();
            QTest::keyClick(at, Qt::Key_Return);
        };
        // Enter in the account box is its search, not the button.
        pressEnter(main->accountBox());
        EXPECT_FALSE(main->button(QStringLiteral("知 道 了"))->isHidden());
        main->nameBox()->setFocus();
        EXPECT_EQ(main->focusWidget(), main->nameBox());
        enter();
        EXPECT_TRUE(main->button(QStringLiteral("知 道 了"))->isHidden());
        EXPECT_FALSE(main->button(QStringLiteral("再下一步"))->isHidden());
        enter();
        EXPECT_TRUE(main->button(QStringLiteral("再下一步"))->isHidden());
        EXPECT_FALSE(main->button(QStringLiteral("好 烦 耶"))->isHidden());
        enter();
        EXPECT_TRUE(main->button(QStringLiteral("好 烦 耶"))->isHidden());
        EXPECT_FALSE(main->button(QStringLiteral("我知道啦"))->isHidden());
        enter();
        EXPECT_TRUE(main->button(QStringLiteral("我知道啦"))->isHidden());
        EXPECT_FALSE(main->nameBox()->isHidden());
        // Back in the normal view no button is shown: Enter presses nothing.
        const size_t shown = dialogs.shown.size();
        // No start-up button is left, so this Enter opens no box and changes no view.
        enter();
        EXPECT_EQ(dialogs.shown.size(), shown);
        EXPECT_FALSE(main->nameBox()->isHidden());
    }
}

TEST_F(MainWin, StartUpSequenceWithoutListsAndRefresh)
{
    start({{QStringLiteral("王五"), QStringLiteral("桃源")}});
    QPushButton *known = main->button(QStringLiteral("知 道 了"));
    QPushButton *next = main->button(QStringLiteral("再下一步"));
    QPushButton *bored = main->button(QStringLiteral("好 烦 耶"));
    QPushButton *done = main->button(QStringLiteral("我知道啦"));
    dialogs.shown.clear();
    known->click();
    // When a list is empty, its step leaves the text area hidden and the detail labels shown, with
    // no notice.
    EXPECT_TRUE(main->textArea()->isHidden());
    EXPECT_FALSE(main->valueLabel(QStringLiteral("客户地址"))->isHidden());
    next->click();
    EXPECT_TRUE(main->textArea()->isHidden());
    EXPECT_FALSE(main->valueLabel(QStringLiteral("客户地址"))->isHidden());
    bored->click();
    // The third step shows the empty text area even so, and hides the detail labels.
    EXPECT_FALSE(main->textArea()->isHidden());
    EXPECT_EQ(main->textArea()->toPlainText(), QString());
    EXPECT_TRUE(main->valueLabel(QStringLiteral("客户地址"))->isHidden());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(done->text(), QStringLiteral("好了啦!"));

    // A refresh hides the sequence for the rest of the run.
    main->refresh();
    for (QPushButton *b : {known, next, bored, done})
        EXPECT_TRUE(b->isHidden());
}

TEST_F(MainWin, RefreshBeyondTheLedgerLeavesNoRecordCurrent)
{
    start({{QStringLiteral("王五"), QStringLiteral("桃源")}, {QStringLiteral("赵六"), QStringLiteral("东山")}});
    // At start-up the selection (record 169) lies beyond the ledger.
    EXPECT_TRUE(store->isAfterLast());
    main->refresh();
    EXPECT_EQ(main->view().currentRecord, 169);
    EXPECT_TRUE(store->isAfterLast());
    // No recorded change date, so the title shows kEmptyDate's date.
    EXPECT_EQ(main->windowTitle(), QStringLiteral("禾穗簿  上次对资料库修改时间:1899年12月30日"));
    // A borrower chosen, then deleted from under the view: the same.
    pick(main->nameBox(), 1);
    EXPECT_EQ(store->recordNumber(), 3);
    ASSERT_TRUE(store->deleteRecord());
    ASSERT_TRUE(store->purge());
    main->refresh();
    EXPECT_TRUE(store->isAfterLast());
    EXPECT_EQ(main->nameBox()->currentIndex(), -1);
    // Inside the ledger the record is current again.
    main->view().currentRecord = 2;
    main->refresh();
    EXPECT_EQ(store->recordNumber(), 2);
}

TEST_F(MainWin, ShutdownWithoutDeletionsLeavesTheLedgerUntouched)
{
    start({{QStringLiteral("王五"), QStringLiteral("桃源")}, {QStringLiteral("李四"), QStringLiteral("柳溪")}});
    const QString ledger = file(QStringLiteral("hszb.kbt"));
    QFile f(ledger);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's bytes and its modification time are both taken before shutdown; both must be
    // unchanged afterwards.
    const QByteArray before = f.readAll();
    f.close();
    const QDateTime mtime = QFileInfo(ledger).lastModified();
    main->close();
    main.reset();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QFileInfo(ledger).lastModified(), mtime);
}

// --- alarm and tray ----------------------------------------------------------

TEST_F(MainWin, AlarmFiresAtTheNextTickAndCanBeCancelled)
{
    start({});
    QAction *alarm = main->alarmAction();
    // The alarm action is the same object as the menu entry at that path.
    ASSERT_EQ(alarm, main->action(QStringLiteral("&Y.程序运行/&I.打开闹钟")));
    EXPECT_TRUE(alarm->isEnabled());
    EXPECT_EQ(alarm->text(), QStringLiteral("&I.打开闹钟"));

    // Cancelling the second box: no alarm.
    dialogs.shown.clear();
    // The minutes are answered and the matter cancelled (nullopt); both boxes show, but no alarm
    // is set.
    dialogs.inputs = {QStringLiteral("5"), std::nullopt};
    alarm->trigger();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("请输入:几分钟后提醒,只填数字即可"));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("请输入:提醒事项,(简略一点)"));
    EXPECT_EQ(alarm->text(), QStringLiteral("&I.打开闹钟"));
    EXPECT_FALSE(main->alarmTimer()->isActive());
    // Cancelling the first: only one box.
    dialogs.shown.clear();
    // The input queue is empty now, so the first box is cancelled and the second never opens.
    alarm->trigger();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(main->alarmTimer()->isActive());

    // 0 minutes: due now, so it goes off at the next tick.
    dialogs.shown.clear();
    // After the two input boxes, the alarm is set for the clock's current instant.
    dialogs.inputs = {QStringLiteral("0"), QStringLiteral("给柳溪张三回电话")};
    alarm->trigger();
    EXPECT_EQ(alarm->text(), QStringLiteral("&I.闹钟(已开)"));
    EXPECT_TRUE(main->alarmTimer()->isActive());
    EXPECT_EQ(main->alarmTimer()->interval(), 1000);
    // The clock has not moved, so the due time is not yet past and no message appears.
    main->alarmTick();  // still the same instant: not yet past
    EXPECT_EQ(dialogs.shown.size(), 2u);
    clock.advanceSecs(1);
    main->alarmTick();
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[2].text, QStringLiteral("请您注意休息,或者先忙其他重要的事情:给柳溪张三回电话"));
    EXPECT_EQ(alarm->text(), QStringLiteral("&I.打开闹钟"));
    EXPECT_FALSE(main->alarmTimer()->isActive());
    EXPECT_EQ(main->alarmMatter(), QString());
    main->alarmTick();  // off: nothing more
    EXPECT_EQ(dialogs.shown.size(), 3u);

    // A later alarm replaces the earlier; the real timer rings it.
    dialogs.inputs = {QStringLiteral("10"), QStringLiteral("开会"), QStringLiteral("2"), QStringLiteral("交报表")};
    alarm->trigger();
    alarm->trigger();
    // 119 s is short of the 120 s due time. The 7 boxes are the 3 from before plus the 4 inputs.
    clock.advanceSecs(119);
    main->alarmTick();
    EXPECT_EQ(dialogs.shown.size(), 7u);
    clock.advanceSecs(2);
    // The clock is now 121 s on. The real 1000 ms timer's tick shows the message, and the wait
    // runs the event loop until it does.
    HSB_WAIT_EQ(dialogs.lastText(), QStringLiteral("请您注意休息,或者先忙其他重要的事情:交报表"));
    EXPECT_FALSE(main->alarmTimer()->isActive());
}

TEST_F(MainWin, TrayClicksMinimiseAndRestoreWithTwoBalloons)
{
    start({});
    // The icon is created only where a system tray exists, so its tooltip is checked only then.
    EXPECT_EQ(main->trayIcon() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
    if (main->trayIcon()) {
        EXPECT_EQ(main->trayIcon()->toolTip(), QStringLiteral("亲爱的用户,我在这儿"));
    }
    main->show();
    QApplication::processEvents();
    // trayClicked is called directly, so the toggle is tested with or without a tray. A normal
    // window is minimised with the first balloon; a minimised one is restored with the second.
    main->trayClicked();
    EXPECT_TRUE(main->isMinimized());
    EXPECT_EQ(main->lastBalloonTitle(), QStringLiteral("尊敬的用户您好"));
    EXPECT_EQ(main->lastBalloonText(), QStringLiteral("--------请记住我在这儿"));
    main->trayClicked();
    EXPECT_FALSE(main->isMinimized());
    EXPECT_EQ(main->lastBalloonTitle(), QStringLiteral("尊敬的用户您好------温馨提示"));
    EXPECT_EQ(main->lastBalloonText(), QStringLiteral("工作久了请注意休息,我会在这儿等您"));
    // Maximised is no normal state either: restored.
    main->showMaximized();
    // A maximised window is likewise restored to the normal state, with the same balloon as a
    // restore.
    main->trayClicked();
    EXPECT_EQ(main->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
    EXPECT_EQ(main->lastBalloonText(), QStringLiteral("工作久了请注意休息,我会在这儿等您"));
}

// --- a large ledger ----------------------------------------------------------

TEST_F(MainWin, LoadBrowserOnALargeLedger)
{
    const int loans = 100000;
    // Two villages. Addresses alternate, odd i to 柳溪 and even i to 桃源, so each village gets 50,000
    // borrowers.
    start({}, {QStringLiteral("柳溪"), QStringLiteral("桃源")});
    // All 100,000 appends go into one batch, committed once.
    ASSERT_TRUE(store->beginBatch());
    for (int i = 0; i < loans; ++i) {
        std::vector<std::optional<Value>> v(size_t(lf::Count));
        v[lf::Name - 1] = Value::ofText(QStringLiteral("贷户%1").arg(i));
        v[lf::Address - 1] = Value::ofText((i % 2 ? QStringLiteral("柳溪") : QStringLiteral("桃源"))
                                           + QStringLiteral("村%1组").arg(i % 9));
        v[lf::Account - 1] = Value::ofInt(62000000000LL + i);
        // The identity number is a fixed prefix plus i padded to 8 digits; phones are 139 plus the
        // same 8 digits.
        v[lf::IdNumber - 1] = Value::ofText(QStringLiteral("3205831975%1").arg(i, 8, 10, QLatin1Char('0')));
        v[lf::Phone - 1] = Value::ofText(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
        ASSERT_TRUE(store->addBlank());
        ASSERT_TRUE(store->modify(v));
    }
    ASSERT_TRUE(store->commitBatch());
    // Loan 0 is in record 2, so record 50,002 holds loan 50,000, at box index 50,000.
    main->view().currentRecord = 2 + loans / 2;

    QElapsedTimer t;
    t.start();
    main->loadBrowser();
    const qint64 load = t.elapsed();
    EXPECT_EQ(main->nameBox()->count(), loans);
    EXPECT_EQ(indexes(), same(loans / 2));
    EXPECT_EQ(main->nameLine()->text(), QStringLiteral("贷户%1").arg(loans / 2));
    // Children of a village are built only when it is expanded; 柳溪 then holds the 50,000
    // odd-numbered loans.
    EXPECT_EQ(main->villageTree()->topLevelItem(0)->childCount(), 0);  // built when opened
    main->villageTree()->expandItem(main->villageTree()->topLevelItem(0));
    EXPECT_EQ(main->villageTree()->topLevelItem(0)->childCount(), loans / 2);
    // Loading again with the ledger unchanged reads nothing again.
    t.restart();
    // Reloading is timed, and its result is only checked to still hold every loan.
    main->loadBrowser();
    const qint64 reload = t.elapsed();
    EXPECT_EQ(main->nameBox()->count(), loans);

    t.restart();
    main->nameBox()->lineEdit()->clear();
    // Each character is one event. The prefixes "贷户9", "贷户99" and so on are themselves whole
    // names, so the selection passes through those loans before reaching 99999.
    typeText(main->nameBox(), QStringLiteral("贷户99999"));
    const qint64 typed = t.elapsed();
    EXPECT_EQ(indexes(), same(99999));
    t.restart();
    // "1390009998" is 139 followed by 0009998, the start of the phones of loans 99,980 to 99,989;
    // the first of them is chosen.
    typeText(main->phoneBox(), QStringLiteral("1390009998"));
    pressEnter(main->phoneBox());
    const qint64 entered = t.elapsed();
    EXPECT_EQ(indexes(), same(99980));
    // The timings are printed for inspection only; no expectation depends on them.
    std::printf("[ figures  ] LoadBrowser of %d loans: %lld ms, again unchanged: %lld ms; typing a name: %lld ms; "
                "digits and Enter: %lld ms\n",
                loans, load, reload, typed, entered);
}
