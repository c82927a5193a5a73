// Postings killed at random moments: the ledger and the journal must agree
// afterwards. Every posting the ledger holds (a history line in a memo) has
// its journal line, and no journal line stands for a posting the ledger does
// not hold.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "collect/journal.h"
#include "collect/posting.h"
#include "core/paths.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Loans sit in records 2 to 6. The child poster cycles through them.
constexpr int kLoans = 5;

// Interest amounts posted per borrower, from the memos of the ledger.
QMap<QString, QStringList> postedInLedger(RecordStore &st)
{
    QMap<QString, QStringList> out;
    // Takes the whole-number amount from each "付息：" history line. The child only posts integer
    // interest.
    static const QRegularExpression paid(QStringLiteral("付息：([0-9]+)元"));
    // Record 1 is the ledger header and holds no borrower.
    for (int r = 2; r <= st.recordCount(); ++r) {
        st.go(r);
        auto it = paid.globalMatch(st.readText(lf::RepayMemo));
        // Indexing with [] makes an entry even for a borrower with no postings, so every name is
        // compared.
        QStringList &list = out[st.readText(lf::Name)];
        while (it.hasNext())
            list << it.next().captured(1);
        // Sorted so that ledger and journal are compared as sets of amounts, whatever their order.
        list.sort();
    }
    return out;
}

// The same from the journal's lines.
QMap<QString, QStringList> postedInJournal(const Journal &j)
{
    QMap<QString, QStringList> out;
    // Anchored at both ends. A line cut off by a kill does not match, and the match check below
    // then fails.
    static const QRegularExpression line(QStringLiteral("^2008年8月11日(借户[0-9])还利息([0-9]+)元$"));
    const QStringList lines = j.readAll().split(QStringLiteral("\r\n"));
    // Splitting on CRLF gives an empty first part, because each line is written with its CRLF
    // before it.
    EXPECT_TRUE(lines.first().isEmpty());  // the file begins with a line break
    for (int i = 1; i < lines.size(); ++i) {
        const auto m = line.match(lines[i]);
        EXPECT_TRUE(m.hasMatch()) << "not a whole journal line: " << lines[i].toStdString();
        // Only names found in journal lines get entries. value() in the test returns an empty list
        // for the rest.
        out[m.captured(1)] << m.captured(2);
    }
    for (auto &l : out)
        l.sort();
    return out;
}

// Runs in the forked child and only ends through _exit or the parent's SIGKILL. Exit codes 2 and 3
// mark an open failure and a posting that was not accepted as money.
[[noreturn]] void postForever(const QString &dir, int round)
{
    RecordStore st;
    if (openLedgerNormally(st, dir) != LedgerOpen::Opened)
        _exit(2);
    Journal j(dataPath(dir, QStringLiteral("liushui.txt")));
    for (int i = 0;; ++i) {
        PostingRequest req;
        // Each amount is unique across rounds and iterations. For example, round 3, iteration 0
        // posts 300001. The +1 keeps it above zero.
        req.entry.interest = QString::number(round * 100000 + i + 1);
        req.entry.settled = QStringLiteral("20080810");
        req.operation = repay::Interest;
        req.now = makeDateTime(2008, 8, 11, 10, 0, 0);
        // Records 2, 3, 4, 5, 6, 2, …
        const int rec = 2 + i % kLoans;
        const PostingResult r = postRepayment(st, j, rec, req);
        if (r.kind != PostingKind::Money)
            _exit(3);
    }
}

}  // namespace

TEST(PostingCrash, LedgerAndJournalAgreeAfterKills)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    {
        RecordStore st;
        ASSERT_EQ(ensureLedgerCurrent(st, dir, LedgerOpen::NotFound), LedgerReady::Ready);
        for (int i = 0; i < kLoans; ++i) {
            ASSERT_TRUE(st.addBlank());
            st.writeText(lf::Name, QStringLiteral("借户%1").arg(i));
            st.writeDouble(lf::Balance, 1000);
            st.writeDate(lf::LoanDate, makeDate(2008, 1, 1));
        }
        // The ledger is closed before any child opens it.
        st.closeAll();
    }
    Journal journal(dataPath(dir, QStringLiteral("liushui.txt")));
    // Opening for writing creates an empty journal before the first round.
    QFile(journal.path()).open(QIODevice::WriteOnly);
    int total = 0;
    for (int round = 0; round < 16; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            postForever(dir, round);
        // The wait is random, between 50 and 700 ms, so the kill lands at a different point of a
        // posting each round.
        usleep(useconds_t(QRandomGenerator::global()->bounded(50000, 700000)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that stops through _exit is not signalled, so this fails and shows its exit
        // code.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the poster stopped by itself: " << WEXITSTATUS(status);

        RecordStore st;
        ASSERT_EQ(openLedgerNormally(st, dir), LedgerOpen::Opened);
        // Completes any journal line recorded as pending in the header before the two sides are
        // compared.
        ASSERT_TRUE(journal.finishPending(st));
        const auto ledger = postedInLedger(st);
        const auto lines = postedInJournal(journal);
        for (const QString &name : ledger.keys())
            EXPECT_EQ(ledger.value(name), lines.value(name)) << "round " << round << " " << name.toStdString();
        for (const QString &name : lines.keys())
            EXPECT_TRUE(ledger.contains(name));
        // The ledger keeps every earlier round's postings, so each round's count replaces the
        // last. The final count covers all rounds.
        total = 0;
        for (const auto &l : ledger)
            total += int(l.size());
        st.closeAll();
    }
    EXPECT_GT(total, 0);  // the postings did run between the kills
    // Adds the count to googletest's report output.
    RecordProperty("postings", total);
}
