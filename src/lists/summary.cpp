// The ledger summary. See summary.h.
#include "lists/summary.h"

#include <QStringList>
#include <cmath>
#include <map>

#include "core/keys.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "lists/listfile.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb {

namespace {

// Adds the ledger's loans up into a LedgerSummary and turns it into the texts and cells the
// summary view shows. classPass walks the current store once for the totals, the class lines and
// this year's figures. The subject table then comes either from a sorted working copy whose
// adjacent equal subjects are merged, or from an in-memory map. Both paths pass each loan through
// addToSubject, so they count a row the same way. The class names in kClass4 and kClass5 follow
// the index order of the summary's class arrays.
const char16_t *kClass4[] = {u"正常", u"逾期", u"呆滞", u"呆账"};
const char16_t *kClass5[] = {u"正常", u"关注", u"次级", u"可疑", u"损失"};

void add(AmountCount &a, double amount)
{
    a.amount += amount;
    a.count += 1;
}

bool inYear(DateTime d, int year) { return !isEmptyDate(d) && yearOf(d) == year; }

// The ledger pass: the class lines and this year's figures.
bool classPass(const RecordStore &ledger, int year, LedgerSummary &out)
{
    // Counts are plain ints: a ledger may hold more loans than a 16-bit count.
    return ledger.scanFields({lf::Name, lf::Balance, lf::LoanDate, lf::YearPrincipal, lf::YearInterest, lf::Class5,
                              lf::Class4},
                             [&](int no, const std::vector<Value> &v) {
                                 if (no < 2)
                                     return;
                                 // Indexes follow the field list above: 0 name, 1 balance, 2 loan
                                 // date, 3 this year's principal, 4 this year's interest, 5
                                 // five-level class, 6 four-level class.
                                 const double balance = v[1].d, b = v[3].d, x = v[4].d;
                                 // A loan made this year counts at what was lent: the balance plus
                                 // the principal repaid this year. A balance of 3000 with 1000
                                 // repaid gives 4000.
                                 if (inYear(v[2].d, year))
                                     add(out.lent, balance + b);
                                 // Only named records count toward the overall balance, while the
                                 // class lines below also take unnamed ones.
                                 if (!v[0].text.isEmpty())
                                     add(out.total, balance);
                                 // Amounts within kTolerance of zero count as none, so they add
                                 // neither an amount nor a count.
                                 if (std::fabs(x) > kTolerance)
                                     add(out.interest, x);
                                 if (std::fabs(b) > kTolerance)
                                     add(out.principal, b);
                                 // A class text that matches none of the names adds to no class
                                 // line, so the class lines need not sum to the total.
                                 for (int i = 0; i < 5; ++i)
                                     if (v[5].text == QString::fromUtf16(kClass5[i]))
                                         add(out.class5[i], balance);
                                 for (int i = 0; i < 4; ++i)
                                     if (v[6].text == QString::fromUtf16(kClass4[i]))
                                         add(out.class4[i], balance);
                             });
}

// The fields a loan adds to its subject's row, in this order.
const std::vector<int> kSubjectFields = {lf::Balance, lf::LoanDate, lf::Account, lf::RepaidAt, lf::MonthPrincipal};

// The subject is the account number without its last six digits, by integer division: 123456789012
// gives 123456.
qint64 subjectOf(const std::vector<Value> &v)
{
    return v[2].i / 1000000;
}

// Adds one loan (values in the order of kSubjectFields) to its subject's row.
void addToSubject(SubjectRow &group, const std::vector<Value> &v, int year)
{
    const double balance = v[0].d, b2 = v[4].d;
    add(group.balance, balance);
    const bool repaidThisYear = inYear(v[3].d, year);
    // A loan made this year adds its balance, plus its month principal when it was also repaid
    // this year; that repayment raises the amount but not the count. A balance of 5000 with 2000
    // repaid, both this year, gives lent 7000 in 1 loan and collected 2000 in 1.
    if (inYear(v[1].d, year)) {
        add(group.lent, balance);
        if (repaidThisYear)
            group.lent.amount += b2;
    }
    if (repaidThisYear)
        add(group.collected, b2);
}

}  // namespace

bool computeLedgerSummary(RecordStore &ledger, const QString &dataDir, DateTime now, LedgerSummary &out)
{
    out = LedgerSummary();
    const int year = yearOf(now);
    // The class pass runs before the working copy is made, so its lines are filled even when the
    // sort or the open fails.
    classPass(ledger, year, out);

    // The subject table, grouped from the loans sorted by 科.
    const QString file = dataPath(dataDir, QString::fromLatin1(kSubjectFile));
    const QString alias = QStringLiteral("xdkm");
    const QString ledgerAlias = ledger.currentAlias();
    if (ledger.isOpen(alias))
        ledger.close(alias);
    if (!ledger.sort(file, QStringLiteral("科"), [](RecordStore &s) { return !s.readText(lf::Name).isEmpty(); }))
        return false;
    if (!ledger.open(file, alias, false, ledgerPassword()))
        return false;
    SubjectRow group;
    bool open = false;
    // This merges runs of equal subjects into one row and relies on the copy's sort putting equal
    // subjects next to each other. A row is pushed when the subject changes, and the last one
    // after the scan.
    const bool ok = ledger.scanFields(kSubjectFields, [&](int, const std::vector<Value> &v) {
        const qint64 subject = subjectOf(v);
        if (open && subject != group.subject) {
            out.subjects.push_back(group);
            open = false;
        }
        if (!open) {
            group = SubjectRow();
            group.subject = subject;
            open = true;
        }
        addToSubject(group, v, year);
    });
    if (open)
        out.subjects.push_back(group);
    // The copy is closed and the ledger's alias selected again, if it is still open, so the caller
    // finds the ledger current.
    ledger.close(alias);
    if (ledger.isOpen(ledgerAlias))
        ledger.select(ledgerAlias);
    return ok;
}

bool computeLedgerSummaryReading(const RecordStore &ledger, DateTime now, LedgerSummary &out)
{
    out = LedgerSummary();
    const int year = yearOf(now);
    if (!classPass(ledger, year, out))
        return false;
    // The named loans grouped by subject, ascending, as the sorted copy
    // would group them.
    std::map<qint64, SubjectRow> groups;
    // Name goes last, as index 5, so that indexes 0 to 4 still match addToSubject.
    std::vector<int> fields = kSubjectFields;
    fields.push_back(lf::Name);
    const bool ok = ledger.scanFields(fields, [&](int, const std::vector<Value> &v) {
        if (v[5].text.isEmpty())
            return;
        // The map keeps the subjects ascending, which gives the same row order as the sorted copy.
        SubjectRow &g = groups[subjectOf(v)];
        g.subject = subjectOf(v);
        addToSubject(g, v, year);
    });
    for (const auto &[subject, row] : groups)
        out.subjects.push_back(row);
    return ok;
}

// Each class line leaves off its closing 笔, which the next segment begins with; the final tail
// closes the last line.
QString summaryClassText(const LedgerSummary &s)
{
    auto amt = [](const AmountCount &a) { return groupedMoneyText(a.amount); };
    auto cnt = [](const AmountCount &a) { return QString::number(a.count); };
    QString t = QStringLiteral("\r\n贷款余额合计为: ") + amt(s.total) + QStringLiteral(" 元   ") + cnt(s.total)
                + QStringLiteral("笔      \r\n\r\n\r\n其中四级分类:\r\n正常: ") + amt(s.class4[0])
                + QStringLiteral("元   ") + cnt(s.class4[0]);
    for (int i = 1; i < 4; ++i)
        t += QStringLiteral("笔\r\n") + QString::fromUtf16(kClass4[i]) + QStringLiteral(": ") + amt(s.class4[i])
             + QStringLiteral("元   ") + cnt(s.class4[i]);
    t += QStringLiteral("笔\r\n\r\n其中五级分类:\r\n正常: ") + amt(s.class5[0]) + QStringLiteral("元   ")
         + cnt(s.class5[0]);
    for (int i = 1; i < 5; ++i)
        t += QStringLiteral("笔\r\n") + QString::fromUtf16(kClass5[i]) + QStringLiteral(": ") + amt(s.class5[i])
             + QStringLiteral("元   ") + cnt(s.class5[i]);
    t += QStringLiteral("笔\r\n\r\n其中按科目分:见右表");
    return t;
}

QString summaryYearText(const LedgerSummary &s)
{
    return QStringLiteral("\r\n\r\n本年累计放出贷款: ") + groupedMoneyText(s.lent.amount) + QStringLiteral("元  ")
           + QString::number(s.lent.count) + QStringLiteral("笔\r\n本年累计收回本金: ")
           + groupedMoneyText(s.principal.amount) + QStringLiteral("元  ") + QString::number(s.principal.count)
           + QStringLiteral("笔\r\n本年累计收回利息: ") + groupedMoneyText(s.interest.amount)
           + QStringLiteral("元  ") + QString::number(s.interest.count) + QStringLiteral("笔\r\n");
}

QStringList subjectTableHeadings()
{
    return {QStringLiteral("科目"),        QStringLiteral(" 余      额"), QStringLiteral("笔"),
            QStringLiteral("本 年  放 出"), QStringLiteral("笔"),          QStringLiteral("本 年  收 回"),
            QStringLiteral("笔")};
}

QStringList subjectRowTexts(const SubjectRow &r)
{
    return {intText(r.subject),           moneyText(r.balance.amount),   QString::number(r.balance.count),
            moneyText(r.lent.amount),    QString::number(r.lent.count),  moneyText(r.collected.amount),
            QString::number(r.collected.count)};
}

}  // namespace hsb
