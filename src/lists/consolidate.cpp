// The branch's view over several ledgers. See consolidate.h.
#include "lists/consolidate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <map>

#include "core/keys.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "safety/backup.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb {

namespace {

// These follow the class4 and class5 indexes and are the same names that admin's summaryJson uses
// as keys.
const char16_t *kClass4Names[] = {u"正常", u"逾期", u"呆滞", u"呆账"};
const char16_t *kClass5Names[] = {u"正常", u"关注", u"次级", u"可疑", u"损失"};

// An amount is rounded to 2 places and held as whole fen, so 0.1 + 0.2, which is
// 0.30000000000000004, becomes 30 fen.
qint64 fen(double amount)
{
    return std::llround(roundTo(amount, 2) * 100.0);
}

double yuan(qint64 f)
{
    return double(f) / 100.0;
}

void roundAmount(AmountCount &a)
{
    a.amount = yuan(fen(a.amount));
}

// Adds b to a in fen.
void addTo(AmountCount &a, const AmountCount &b)
{
    // Sums are taken in integer fen, so adding many columns does not build up binary fraction
    // errors; 0.1 + 0.2 gives 10 + 20 = 30 fen, which is 0.3.
    a.amount = yuan(fen(a.amount) + fen(b.amount));
    a.count += b.count;
}

// The unit name in the settings file of the folder ("" when it has none).
QString unitNameIn(const QString &dir)
{
    // If the file is missing, will not open or has no record, the result is empty.
    const QString file = dataPath(dir, QString::fromLatin1(kSettingsFile));
    if (!QFile::exists(file))
        return {};
    RecordStore settings;
    if (!settings.openReadOnly(file, QStringLiteral("daik"), QString()) || settings.recordCount() < 1)
        return {};
    settings.goFirst();
    return settings.readText(sf::UnitName);
}

// The summary of dir/hszb.kbt opened read-only.
bool summariseReadOnly(const QString &dir, DateTime now, LedgerSummary &out, QString *problem)
{
    // problem must not be null, since every failure path writes to it.
    RecordStore store;
    const QString ledger = dataPath(dir, QString::fromLatin1(kLedgerFile));
    if (!QFile::exists(ledger)) {
        *problem = QStringLiteral("no ledger: ") + ledger;
        return false;
    }
    if (!store.openReadOnly(ledger, QString::fromLatin1(kLedgerAlias), ledgerPassword())) {
        *problem = QStringLiteral("the ledger does not open: ") + store.lastErrorText();
        return false;
    }
    LedgerSummary s;
    if (!computeLedgerSummaryReading(store, now, s)) {
        *problem = QStringLiteral("the ledger cannot be summarised: ") + store.lastErrorText();
        return false;
    }
    store.closeAll();
    // Each column is rounded to fen, so its figures match what addSummaries adds up in fen.
    out = roundedToFen(s);
    return true;
}

QString columnName(const QString &unit, DateTime date)
{
    // A folder with no unit name gets "(无单位名称)"; only the date part of `date` is used.
    return (unit.isEmpty() ? QStringLiteral("(无单位名称)") : unit) + QLatin1Char(' ') + dateText(datePart(date));
}

// The date in the name the backup gives a bundle on the drive.
std::optional<DateTime> dateInBundleName(const QString &file)
{
    const QString base = QFileInfo(file).fileName();
    const QString prefix = QStringLiteral("U盘备份"), suffix = QStringLiteral(".bf");
    if (!base.startsWith(prefix) || !base.endsWith(suffix))
        return std::nullopt;
    DateTime t = kEmptyDate;
    const QString middle = base.mid(prefix.size(), base.size() - prefix.size() - suffix.size());
    if (middle.isEmpty() || !tryParseDate(middle, t) || isEmptyDate(t))
        return std::nullopt;
    return t;
}

}  // namespace

LedgerSummary roundedToFen(const LedgerSummary &in)
{
    // Every amount is rounded to fen, including each subject's three figures; counts are left as
    // they are.
    LedgerSummary s = in;
    for (AmountCount *a : {&s.total, &s.lent, &s.principal, &s.interest})
        roundAmount(*a);
    for (AmountCount &a : s.class4)
        roundAmount(a);
    for (AmountCount &a : s.class5)
        roundAmount(a);
    for (SubjectRow &r : s.subjects)
        for (AmountCount *a : {&r.balance, &r.lent, &r.collected})
            roundAmount(*a);
    return s;
}

LedgerSummary addSummaries(const std::vector<LedgerSummary> &parts)
{
    LedgerSummary sum;
    // Keying on the subject code merges a subject seen in several parts and lists subjects in
    // ascending code order, whatever order each part has.
    std::map<qint64, SubjectRow> subjects;
    for (const LedgerSummary &p : parts) {
        addTo(sum.total, p.total);
        addTo(sum.lent, p.lent);
        addTo(sum.principal, p.principal);
        addTo(sum.interest, p.interest);
        for (int i = 0; i < 4; ++i)
            addTo(sum.class4[i], p.class4[i]);
        for (int i = 0; i < 5; ++i)
            addTo(sum.class5[i], p.class5[i]);
        for (const SubjectRow &r : p.subjects) {
            // operator[] creates an empty row the first time a subject is seen.
            SubjectRow &t = subjects[r.subject];
            t.subject = r.subject;
            addTo(t.balance, r.balance);
            addTo(t.lent, r.lent);
            addTo(t.collected, r.collected);
        }
    }
    for (const auto &[subject, row] : subjects)
        sum.subjects.push_back(row);
    return sum;
}

std::optional<SummaryColumn> summariseLedgerFolder(const QString &dataDir, DateTime now, QString *problem)
{
    SummaryColumn c;
    if (!summariseReadOnly(dataDir, now, c.summary, problem))
        return std::nullopt;
    // The unit name and the date both come from the live folder and the given "now".
    c.unitName = unitNameIn(dataDir);
    c.date = now;
    c.name = columnName(c.unitName, now);
    return c;
}

std::optional<SummaryColumn> summariseBundle(const QString &file, DateTime now, QString *problem)
{
    // Opening the file first gives a readable error before any temporary folder is made.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read: ") + in.errorString();
        return std::nullopt;
    }
    // Private (0700) and removed again with everything unpacked into it.
    QTemporaryDir stage;
    if (!stage.isValid()) {
        *problem = QStringLiteral("no temporary folder");
        return std::nullopt;
    }
    // The bundle is unpacked into the temporary folder; if it is not usable, stageBundle's reason
    // is passed on.
    const BundleCheck check = stageBundle(in, stage.path());
    if (!check.usable) {
        *problem = QStringLiteral("not whole: ") + check.problem;
        return std::nullopt;
    }
    SummaryColumn c;
    // Setting file is what puts a "file" field into this column's JSON.
    c.file = file;
    if (!summariseReadOnly(stage.path(), now, c.summary, problem))
        return std::nullopt;
    c.unitName = unitNameIn(stage.path());
    const auto named = dateInBundleName(file);
    // The date comes from the bundle's name when it holds one, and otherwise from the file's
    // last-modified time.
    c.date = named ? *named : fromQDateTime(QFileInfo(file).lastModified());
    c.name = columnName(c.unitName, c.date);
    return c;
}

// The headings are 项目, one per column, then 合计, and each figure adds an amount row and a count
// row. For example, 13 fixed figures give 26 rows, and each subject in the total adds 6 more.
SummaryTable consolidatedTable(const std::vector<SummaryColumn> &columns, const LedgerSummary &total)
{
    SummaryTable t;
    t.headings << QStringLiteral("项目");
    for (const SummaryColumn &c : columns)
        t.headings << c.name;
    t.headings << QStringLiteral("合计");

    std::vector<const LedgerSummary *> all;
    for (const SummaryColumn &c : columns)
        all.push_back(&c.summary);
    // The total goes last, so its values fall under 合计.
    all.push_back(&total);

    // One row of amounts and one of counts for a figure picked from each summary.
    auto figure = [&](const QString &label, const std::function<AmountCount(const LedgerSummary &)> &pick) {
        QStringList amounts{label + QStringLiteral("(元)")}, counts{label + QStringLiteral("(笔)")};
        for (const LedgerSummary *s : all) {
            const AmountCount a = pick(*s);
            amounts << numberText(a.amount);
            counts << QString::number(a.count);
        }
        t.rows.push_back(amounts);
        t.rows.push_back(counts);
    };
    figure(QStringLiteral("贷款余额合计"), [](const LedgerSummary &s) { return s.total; });
    for (int i = 0; i < 4; ++i)
        figure(QStringLiteral("四级分类 ") + QString::fromUtf16(kClass4Names[i]),
               [i](const LedgerSummary &s) { return s.class4[i]; });
    for (int i = 0; i < 5; ++i)
        figure(QStringLiteral("五级分类 ") + QString::fromUtf16(kClass5Names[i]),
               [i](const LedgerSummary &s) { return s.class5[i]; });
    figure(QStringLiteral("本年累计放出贷款"), [](const LedgerSummary &s) { return s.lent; });
    figure(QStringLiteral("本年累计收回本金"), [](const LedgerSummary &s) { return s.principal; });
    figure(QStringLiteral("本年累计收回利息"), [](const LedgerSummary &s) { return s.interest; });
    // The total lists every subject of every column.
    for (const SubjectRow &row : total.subjects) {
        const qint64 subject = row.subject;
        // A linear search for the subject in one summary; a column without that subject shows an
        // empty AmountCount() for it.
        auto of = [subject](const LedgerSummary &s) -> const SubjectRow * {
            for (const SubjectRow &r : s.subjects)
                if (r.subject == subject)
                    return &r;
            return nullptr;
        };
        const QString name = QStringLiteral("科目 ") + intText(subject) + QLatin1Char(' ');
        figure(name + QStringLiteral("余额"), [of](const LedgerSummary &s) {
            const SubjectRow *r = of(s);
            return r ? r->balance : AmountCount();
        });
        figure(name + QStringLiteral("本年放出"), [of](const LedgerSummary &s) {
            const SubjectRow *r = of(s);
            return r ? r->lent : AmountCount();
        });
        figure(name + QStringLiteral("本年收回"), [of](const LedgerSummary &s) {
            const SubjectRow *r = of(s);
            return r ? r->collected : AmountCount();
        });
    }
    return t;
}

}  // namespace hsb
