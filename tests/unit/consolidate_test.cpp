// The branch's view over several ledgers: hesuibu-admin summary over the
// live ledger and over backup bundles, their total, a damaged bundle, and
// that no data folder is touched.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "app/admin.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "fakes.h"
#include "safety/backup.h"
#include "store/ledger.h"
#include "store/recordstore.h"

using namespace hsb;

namespace {

// The summaries are as of 2026-12-13.
const QDateTime kNow(QDate(2026, 12, 13), QTime(9, 0));

// One loan as makeLedger writes it: each field goes into the ledger field of the same meaning,
// with class5 and class4 as plain text.
struct LoanRow {
    const char *name;
    double balance;
    qint64 account;
    const char *class5;
    const char *class4;
    DateTime lent;
    double yearPrincipal;
};

// Every folder, drive and workbook lives under tmp. The fake clock, fixed at kNow, is handed to
// each RecordStore. outText and errText hold only the output of the latest run.
class Consolidate : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    test::FakeClock clock{kNow};
    QString outText, errText;

    QString path(const QString &name) const { return tmp.filePath(name); }

    // A data folder with its unit name and loans.
    void makeLedger(const QString &dir, const QString &unit, const std::vector<LoanRow> &loans)
    {
        // The folder must exist before the settings and ledger files can be made in it.
        ASSERT_TRUE(QDir().mkpath(dir));
        RecordStore st(&clock);
        ASSERT_TRUE(ensureSettingsFile(st, dir));
        // The unit name goes into the first settings record. The store is closed again so that the
        // same store can be pointed at the ledger next.
        ASSERT_TRUE(st.open(dataPath(dir, QString::fromLatin1(kSettingsFile)), QStringLiteral("daik")));
        ASSERT_TRUE(st.goFirst());
        ASSERT_TRUE(st.writeText(sf::UnitName, unit));
        st.closeAll();
        // The ledger must come back Ready. The loans below are appended to the store as this call
        // leaves it open.
        ASSERT_EQ(ensureLedgerCurrent(st, dir, LedgerOpen::NotFound), LedgerReady::Ready);
        for (const LoanRow &l : loans) {
            // addBlank appends an empty record, and the writes that follow fill that record.
            ASSERT_TRUE(st.addBlank());
            st.writeText(lf::Name, QString::fromUtf8(l.name));
            st.writeDouble(lf::Balance, l.balance);
            st.writeInt(lf::Account, l.account);
            st.writeText(lf::Class5, QString::fromUtf8(l.class5));
            st.writeText(lf::Class4, QString::fromUtf8(l.class4));
            st.writeDate(lf::LoanDate, l.lent);
            st.writeDouble(lf::YearPrincipal, l.yearPrincipal);
        }
        // Closing here puts the records on disk before any summary or backup reads the folder.
        st.closeAll();
    }

    // The backup of a data folder, as the drive gets it.
    QString bundle(const QString &dir, const QString &drive, DateTime when)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(QDir().mkpath(drive));
        const BackupOutcome o = writeBackup(dir, when, drive);
        EXPECT_TRUE(o.moved) << o.problem.toStdString();
        return o.drivePath;
    }

    int run(QStringList args, const QString &dataDir)
    {
        outText.clear();
        errText.clear();
        // Every run gets a fixed today of 2026-12-13, matching kNow, so the lent-this-year figures
        // do not depend on the real date.
        args << QStringLiteral("--data-dir") << dataDir << QStringLiteral("--today") << QStringLiteral("20261213");
        QTextStream out(&outText), err(&errText);
        const int rc = admin::run(args, out, err);
        // QTextStream buffers, so both streams are flushed before the strings are read.
        out.flush();
        err.flush();
        return rc;
    }
    // Output that is not a JSON object parses to an empty object, so later checks fail on missing
    // keys rather than crash.
    QJsonObject json() const { return QJsonDocument::fromJson(outText.toUtf8()).object(); }

    // Every file under a folder with its size and modification time.
    static QStringList listing(const QString &dir)
    {
        QStringList out;
        // Hidden files and subfolders are included, so that any file the command might write is
        // seen.
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            // Each line carries the size and modification time, so a rewrite of a file shows up
            // even when its name stays the same.
            out << f.filePath() + QLatin1Char(' ') + QString::number(f.size()) + QLatin1Char(' ')
                       + QString::number(f.lastModified().toMSecsSinceEpoch());
        }
        // Sorted because QDirIterator gives no fixed order, and two listings are compared as
        // lists.
        out.sort();
        return out;
    }
};

// Yuan to whole fen, rounded to the nearest. For example, 6833.88 × 100 may come out as
// 683387.999…, and llround still gives 683388.
qint64 fen(const QJsonValue &amount)
{
    return std::llround(amount.toDouble() * 100.0);
}

// Every amount-and-count figure of a summary object, by its path.
std::vector<std::pair<QString, QJsonObject>> figures(const QJsonObject &s)
{
    // Flattens a summary into named figures such as "total", "class4/正常" or "101/balance", so that
    // two summaries can be matched name by name.
    std::vector<std::pair<QString, QJsonObject>> out;
    for (const char *k : {"total", "lent", "principal", "interest"})
        out.push_back({QString::fromLatin1(k), s[QLatin1String(k)].toObject()});
    for (const char *group : {"class4", "class5"}) {
        const QJsonObject g = s[QLatin1String(group)].toObject();
        for (auto it = g.begin(); it != g.end(); ++it)
            out.push_back({QString::fromLatin1(group) + QLatin1Char('/') + it.key(), it.value().toObject()});
    }
    for (const QJsonValue &v : s[QLatin1String("subjects")].toArray()) {
        const QJsonObject r = v.toObject();
        for (const char *k : {"balance", "lent", "collected"})
            out.push_back({r["subject"].toString() + QLatin1Char('/') + QLatin1String(k), r[QLatin1String(k)].toObject()});
    }
    return out;
}

}  // namespace

TEST_F(Consolidate, BundlesSideBySideAndTheirExactTotal)
{
    // Loans dated 2026 count as lent this year against the fixed today; those dated 2025 do not.
    const DateTime y2026 = makeDate(2026, 3, 1), y2025 = makeDate(2025, 3, 1);
    const QString a = path("a"), b = path("b"), live = path("live");
    makeLedger(a, QStringLiteral("东村信用站"),
               {{"甲", 1000.10, 101000001, "正常", "正常", y2026, 200.05},
                {"乙", 2500.25, 102000002, "关注", "逾期", y2025, 0}});
    makeLedger(b, QStringLiteral("西村信用站"),
               {{"丙", 0.2, 101999999, "正常", "正常", y2026, 0.1},
                {"丁", 3333.33, 103000003, "损失", "呆账", y2025, 0}});
    makeLedger(live, QStringLiteral("总社"), {{"戊", 5, 101000000, "正常", "正常", y2025, 0}});

    // Each ledger's own summary, from its data folder.
    ASSERT_EQ(run({"summary"}, a), 0) << errText.toStdString();
    const QJsonObject ownA = json();
    EXPECT_EQ(ownA["unit"].toString(), QStringLiteral("东村信用站"));
    EXPECT_DOUBLE_EQ(ownA["total"]["amount"].toDouble(), 3500.35);
    // The report text starts with CRLF and writes the total with a thousands separator.
    EXPECT_TRUE(ownA["text"].toString().startsWith(QStringLiteral("\r\n贷款余额合计为: 3,500.35 元   2笔")));
    ASSERT_EQ(run({"summary"}, b), 0) << errText.toStdString();
    const QJsonObject ownB = json();

    // The two bundles are written on different days, so their column names differ by date as well
    // as by unit.
    const QString fileA = bundle(a, path("driveA"), makeDateTime(2026, 12, 10, 17, 30, 0));
    const QString fileB = bundle(b, path("driveB"), makeDateTime(2026, 12, 11, 8, 0, 0));
    const QStringList liveBefore = listing(live);
    const QString xls = path("branch.xls");
    // Bundle files are positional arguments. The live folder is only the data folder of the
    // command, so its 5 yuan loan must not appear in any column.
    ASSERT_EQ(run({"summary", fileA, fileB, "--xls", xls}, live), 0) << errText.toStdString();
    const QJsonObject o = json();

    const QJsonArray cols = o["columns"].toArray();
    ASSERT_EQ(cols.size(), 2);
    EXPECT_EQ(cols[0]["name"].toString(), QStringLiteral("东村信用站 2026年12月10日"));
    EXPECT_EQ(cols[1]["name"].toString(), QStringLiteral("西村信用站 2026年12月11日"));
    // A column's summary is the ledger's own summary without its unit, which the column carries
    // separately.
    QJsonObject figuresA = ownA;
    figuresA.remove(QStringLiteral("unit"));
    EXPECT_EQ(cols[0]["summary"].toObject(), figuresA);  // the bundle says what the ledger said
    EXPECT_EQ(cols[0]["unit"].toString(), QStringLiteral("东村信用站"));
    // The live ledger (总社, 5 yuan) is in no column.
    const QJsonObject total = o["total"].toObject();
    // 1000.10 + 2500.25 + 0.20 + 3333.33 = 6833.88 in 4 loans; lent this year 1000.10 + 200.05
    // + 0.20 + 0.10 = 1200.45 in 2; subject 101 shared by 甲 and 丙: 1000.30 in 2.
    EXPECT_EQ(fen(total["total"]["amount"]), 683388);
    EXPECT_EQ(total["total"]["count"].toInt(), 4);
    EXPECT_EQ(fen(total["lent"]["amount"]), 120045);
    ASSERT_EQ(total["subjects"].toArray().size(), 3);
    EXPECT_EQ(total["subjects"][0]["subject"].toString(), QStringLiteral("101"));
    EXPECT_EQ(fen(total["subjects"][0]["balance"]["amount"]), 100030);
    EXPECT_EQ(total["subjects"][0]["balance"]["count"].toInt(), 2);

    // The total column is the sum of each ledger's own figures, to the fen.
    std::map<QString, std::pair<qint64, int>> sums;
    // Adds up each named figure of both own summaries in fen and in counts, for comparison with
    // the total column.
    for (const QJsonObject &own : {ownA, ownB})
        for (const auto &[name, f] : figures(own)) {
            sums[name].first += fen(f["amount"]);
            sums[name].second += f["count"].toInt();
        }
    const auto totalFigures = figures(total);
    EXPECT_EQ(totalFigures.size(), sums.size());
    for (const auto &[name, f] : totalFigures) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(fen(f["amount"]), sums[name].first);
        EXPECT_EQ(f["count"].toInt(), sums[name].second);
    }

    // The table and the workbook: one column per bundle and the total.
    const QJsonArray headings = o["table"]["headings"].toArray();
    EXPECT_EQ(headings.size(), 4);
    EXPECT_EQ(headings[3].toString(), QStringLiteral("合计"));
    const QJsonArray first = o["table"]["rows"][0].toArray();
    // Column B is 0.20 + 3333.33 = 3333.53, and the total is 3500.35 + 3333.53 = 6833.88. Amounts
    // appear as strings with two decimals.
    EXPECT_EQ(first, (QJsonArray{"贷款余额合计(元)", "3500.35", "3333.53", "6833.88"}));
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The workbook is read as UTF-8 text and searched for the heading cell and the numeric total
    // cell.
    const QString sheet = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(sheet.contains(QStringLiteral("<td width=72 style='width:54pt'>合计</td>")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<td class=xl24 align=right x:num>6833.88</td>")));

    // Neither the data folder of the command nor the bundles' own folders changed.
    EXPECT_EQ(listing(live), liveBefore);
    const QStringList aBefore = listing(a);
    // A summary over a's own folder must also leave that folder's files unchanged.
    ASSERT_EQ(run({"summary"}, a), 0);
    EXPECT_EQ(listing(a), aBefore);
}

TEST_F(Consolidate, DamagedBundleIsRefusedWhileTheOthersReport)
{
    const QString a = path("a"), b = path("b");
    makeLedger(a, QStringLiteral("东村信用站"), {{"甲", 1000, 101000001, "正常", "正常", makeDate(2025, 1, 1), 0}});
    makeLedger(b, QStringLiteral("西村信用站"), {{"丙", 20, 101000002, "正常", "正常", makeDate(2025, 1, 1), 0}});
    const QString fileA = bundle(a, path("driveA"), makeDateTime(2026, 12, 10, 17, 30, 0));
    const QString fileB = bundle(b, path("driveB"), makeDateTime(2026, 12, 11, 8, 0, 0));

    // The same bundle cut short, and a file that is no bundle at all.
    QFile in(fileB);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = path("cut.bf"), junk = path("junk.bf");
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Keeps the first two thirds of the bundle's bytes, so its start is intact but its end is
    // missing.
    out.write(bytes.left(bytes.size() * 2 / 3));
    out.close();
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("not a bundle");
    j.close();

    // Any refused file makes the exit code 1, yet the report still covers the bundles that could
    // be read.
    EXPECT_EQ(run({"summary", fileA, cut, junk, path("missing.bf")}, a), 1);
    const QJsonObject o = json();
    ASSERT_EQ(o["columns"].toArray().size(), 1);
    EXPECT_EQ(o["total"]["total"]["amount"].toDouble(), 1000.0);
    const QJsonArray refused = o["refused"].toArray();
    // Refusals come in argument order: cut, junk, missing. So index 2 is the missing file and gets
    // "cannot read".
    ASSERT_EQ(refused.size(), 3);
    EXPECT_EQ(refused[0]["file"].toString(), cut);
    EXPECT_TRUE(refused[0]["problem"].toString().startsWith(QStringLiteral("not whole: ")));
    EXPECT_TRUE(refused[2]["problem"].toString().startsWith(QStringLiteral("cannot read")));
    EXPECT_TRUE(errText.contains(QStringLiteral("refused ") + cut));

    // Two bundles of one unit and day keep apart in their headings.
    ASSERT_EQ(run({"summary", fileA, fileA}, a), 0);
    const QJsonObject twice = json();
    const QJsonArray cols = twice["columns"].toArray();
    ASSERT_EQ(cols.size(), 2);
    EXPECT_NE(cols[0]["name"].toString(), cols[1]["name"].toString());
    EXPECT_EQ(twice["total"]["total"]["amount"].toDouble(), 2000.0);
}

TEST_F(Consolidate, LiveLedgerMissingIsReported)
{
    // With no ledger in the data folder, nothing goes to standard output and the exit code is 1.
    EXPECT_EQ(run({"summary"}, path("none")), 1);
    EXPECT_TRUE(outText.isEmpty());
    EXPECT_TRUE(errText.contains(QStringLiteral("no ledger")));
}
