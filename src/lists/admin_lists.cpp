// hesuibu-admin list: the same list file and table as the list window, as
// one JSON object {"headings":[…],"rows":[[…],…],"totals":[…]}; and
// hesuibu-admin summary: the figures of the ledger summary window, of the
// live ledger or of several bundles side by side (consolidate.h).
#include "lists/admin_lists.h"

#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/paths.h"
#include "core/seams.h"
#include "grid/cellstore.h"
#include "core/numbers.h"
#include "lists/consolidate.h"
#include "lists/export.h"
#include "lists/listfile.h"
#include "lists/standardlists.h"
#include "store/ledger.h"

namespace hsb::admin {

namespace {

// Cells are read from columns 1 to columnCount, since the store is 1-based; this row is used only
// on the escaping path of appendRowJson.
QJsonArray rowTexts(const CellStore &cells, int row)
{
    QJsonArray a;
    for (int c = 1; c <= cells.columnCount(); ++c)
        a.append(cells.text(row, c));
    return a;
}

// A text that compact JSON writes as it stands between its quotes.
bool plainJsonText(const QString &text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\' || ch.isSurrogate())
            return false;
    }
    return true;
}

// Row `row` as a compact JSON array, exactly as QJsonDocument writes it.
void appendRowJson(QString &out, const CellStore &cells, int row)
{
    const qsizetype start = out.size();
    out += QLatin1Char('[');
    for (int c = 1; c <= cells.columnCount(); ++c) {
        const QString text = cells.text(row, c);
        if (!plainJsonText(text)) {
            out.truncate(start);
            out += QString::fromUtf8(QJsonDocument(rowTexts(cells, row)).toJson(QJsonDocument::Compact));
            return;
        }
        if (c > 1)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        out += text;
        out += QLatin1Char('"');
    }
    out += QLatin1Char(']');
}

}  // namespace

// Row 1 is the headings, rows 2 to rowCount−1 are records, and the last row is the totals. For
// example, rowCount 5 gives records 2, 3 and 4, and rowCount 2 gives an empty "rows" array; with
// rowCount 1, the headings and the totals both come from row 1.
void writeListJson(QTextStream &out, const CellStore &cells)
{
    // {"headings":[…],"rows":[[…],…],"totals":[…]} written a row at a time,
    // so a list of the whole ledger never sits in memory as one document.
    QString chunk = QStringLiteral("{\"headings\":");
    appendRowJson(chunk, cells, 1);
    chunk += QStringLiteral(",\"rows\":[");
    const int totals = cells.rowCount();
    for (int r = 2; r < totals; ++r) {
        if (r > 2)
            chunk += QLatin1Char(',');
        appendRowJson(chunk, cells, r);
        // Once the buffer reaches 65536 characters it goes to the stream and starts again, which
        // keeps memory bounded by one chunk plus one row.
        if (chunk.size() >= 1 << 16) {
            out << chunk;
            chunk.clear();
        }
    }
    chunk += QStringLiteral("],\"totals\":");
    appendRowJson(chunk, cells, totals);
    chunk += QStringLiteral("}\n");
    out << chunk;
    // The flush makes the whole object reach the stream before the command returns.
    out.flush();
}

namespace {

void listNames(QTextStream &err)
{
    err << "valid names: " << standardListNames().join(QLatin1Char(' '))
        << "; or --sort K with K from 1 to 22\n";
}

QJsonObject amountCount(const AmountCount &a)
{
    return {{QStringLiteral("amount"), a.amount}, {QStringLiteral("count"), a.count}};
}

// The figures of the summary window: the class lines, this year's figures,
// the subject table, and the window's text.
QJsonObject summaryJson(const LedgerSummary &s)
{
    // The array order follows the class4 and class5 indexes, so index i names amount i.
    static const char16_t *class4[] = {u"正常", u"逾期", u"呆滞", u"呆账"};
    static const char16_t *class5[] = {u"正常", u"关注", u"次级", u"可疑", u"损失"};
    QJsonObject c4, c5;
    for (int i = 0; i < 4; ++i)
        c4.insert(QString::fromUtf16(class4[i]), amountCount(s.class4[i]));
    for (int i = 0; i < 5; ++i)
        c5.insert(QString::fromUtf16(class5[i]), amountCount(s.class5[i]));
    QJsonArray subjects;
    for (const SubjectRow &r : s.subjects)
        subjects.append(QJsonObject{{QStringLiteral("subject"), intText(r.subject)},
                                    {QStringLiteral("balance"), amountCount(r.balance)},
                                    {QStringLiteral("lent"), amountCount(r.lent)},
                                    {QStringLiteral("collected"), amountCount(r.collected)}});
    // "text" joins the class text and the year text into one string.
    return {{QStringLiteral("total"), amountCount(s.total)},
            {QStringLiteral("class4"), c4},
            {QStringLiteral("class5"), c5},
            {QStringLiteral("lent"), amountCount(s.lent)},
            {QStringLiteral("principal"), amountCount(s.principal)},
            {QStringLiteral("interest"), amountCount(s.interest)},
            {QStringLiteral("subjects"), subjects},
            {QStringLiteral("text"), summaryClassText(s) + summaryYearText(s)}};
}

QJsonObject columnJson(const SummaryColumn &c)
{
    QJsonObject o{{QStringLiteral("name"), c.name},
                  {QStringLiteral("unit"), c.unitName},
                  {QStringLiteral("date"), dateTimeText(c.date)},
                  {QStringLiteral("summary"), summaryJson(c.summary)}};
    // Only bundle columns carry a file, since summariseBundle sets it and summariseLedgerFolder
    // does not.
    if (!c.file.isEmpty())
        o.insert(QStringLiteral("file"), c.file);
    return o;
}

QJsonObject tableJson(const SummaryTable &t)
{
    QJsonArray rows;
    for (const QStringList &r : t.rows)
        rows.append(QJsonArray::fromStringList(r));
    return {{QStringLiteral("headings"), QJsonArray::fromStringList(t.headings)}, {QStringLiteral("rows"), rows}};
}

bool writeSummaryWorkbook(const QString &file, const SummaryTable &t)
{
    // Column 0 holds the row labels as text; every other column, including the total, is written
    // as numbers.
    std::vector<bool> numeric(size_t(t.headings.size()), true);
    numeric[0] = false;
    return writeWorkbook(file, t.headings, t.rows, numeric);
}

// The unit name from the settings file; empty when there is none.
QString unitNameIn(const QString &dataDir, const Clock &clock)
{
    // If there is no settings file, the result is empty, and the store is not opened.
    const QString path = dataPath(dataDir, QString::fromLatin1(kSettingsFile));
    if (!QFile::exists(path))
        return QString();
    RecordStore settings(&clock);
    QString name;
    // The name comes from the first record only; an empty or unopenable file gives "".
    if (settings.open(path, QString::fromLatin1(kSettingsAlias)) && settings.recordCount() > 0) {
        settings.goFirst();
        name = settings.readText(sf::UnitName);
    }
    settings.closeAll();
    return name;
}

}  // namespace

int cmdSummary(const Args &a, QTextStream &out, QTextStream &err)
{
    // "Now" defaults to the system clock. A --today that is present must parse to a non-empty
    // date, so even an empty value is refused.
    DateTime now = SystemClock().nowValue();
    const QString todayText = a.option(QStringLiteral("today"));
    if (a.options.contains(QStringLiteral("today")) && (!tryParseDate(todayText, now) || isEmptyDate(now))) {
        err << "--today is not a date (20080808 or 2008年8月8日): \"" << todayText << "\"\n";
        return 1;
    }
    const QString xls = a.option(QStringLiteral("xls"));

    // With no bundle arguments, the command summarises the data folder itself.
    if (a.positional.isEmpty()) {
        // The live ledger, read only: nothing is written in the data folder.
        QString problem;
        const auto column = summariseLedgerFolder(a.dataDir, now, &problem);
        if (!column) {
            err << "cannot summarise the ledger in " << a.dataDir << ": " << problem << "\n";
            return 1;
        }
        // The workbook has a single column and its own summary as the total, giving the headings
        // 项目, that column and 合计.
        if (!xls.isEmpty() && !writeSummaryWorkbook(xls, consolidatedTable({*column}, column->summary))) {
            err << "cannot write " << xls << "\n";
            return 1;
        }
        // The live summary's JSON gets an extra "unit" field.
        QJsonObject o = summaryJson(column->summary);
        o.insert(QStringLiteral("unit"), column->unitName);
        printJson(out, o);
        return 0;
    }

    std::vector<SummaryColumn> columns;
    QJsonArray refused;
    QStringList names;
    // A refused bundle is reported on err and in "refused", and the rest are still summarised.
    for (const QString &file : a.positional) {
        QString problem;
        auto column = summariseBundle(file, now, &problem);
        if (!column) {
            err << "refused " << file << ": " << problem << "\n";
            refused.append(QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("problem"), problem}});
            continue;
        }
        // Two bundles of one unit and day keep apart by their file names.
        if (names.contains(column->name))
            column->name += QStringLiteral(" (") + QFileInfo(file).fileName() + QLatin1Char(')');
        names << column->name;
        columns.push_back(std::move(*column));
    }
    std::vector<LedgerSummary> parts;
    for (const SummaryColumn &c : columns)
        parts.push_back(c.summary);
    // The total covers only the accepted bundles; if none are accepted, it adds an empty list.
    const LedgerSummary total = addSummaries(parts);
    const SummaryTable table = consolidatedTable(columns, total);
    // The exit code is 1 if any bundle was refused or the workbook failed, but the JSON is printed
    // either way.
    int rc = refused.isEmpty() ? 0 : 1;
    if (!xls.isEmpty() && !writeSummaryWorkbook(xls, table)) {
        err << "cannot write " << xls << "\n";
        rc = 1;
    }
    QJsonArray jc;
    for (const SummaryColumn &c : columns)
        jc.append(columnJson(c));
    printJson(out, QJsonObject{{QStringLiteral("columns"), jc},
                               {QStringLiteral("total"), summaryJson(total)},
                               {QStringLiteral("refused"), refused},
                               {QStringLiteral("table"), tableJson(table)}});
    return rc;
}

// The writer starts as an empty std::function, which tests false, until the admin program assigns
// one.
ListPdfWriter &listPdfWriter()
{
    static ListPdfWriter writer;
    return writer;
}

int cmdList(const Args &a, QTextStream &out, QTextStream &err)
{
    const SystemClock clock;
    const DateTime now = clock.nowValue();
    std::optional<ListDef> def;
    const QString sortText = a.option(QStringLiteral("sort"));
    // --sort K must stand alone: a list name alongside it, a K that is not a number, or a K that
    // sortList rejects all end in the same error.
    if (!sortText.isEmpty()) {
        bool ok = false;
        const int k = sortText.toInt(&ok);
        if (ok && a.positional.isEmpty())
            def = sortList(k);
        if (!def) {
            err << "unknown sort: \"" << sortText << "\" (give --sort K alone, K from 1 to 22)\n";
            listNames(err);
            return 1;
        }
    } else {
        // Without --sort, exactly one positional name is required.
        if (a.positional.size() == 1)
            def = standardList(a.positional.first(), now);
        if (!def) {
            err << "unknown list: \"" << a.positional.join(QLatin1Char(' ')) << "\"\n";
            listNames(err);
            return 1;
        }
    }
    // The callback moves the definition out, and printLedgerList calls it once.
    return printLedgerList(a, out, err, clock, now,
                           [&def](const RecordStore &, QTextStream &) { return std::move(def); });
}

int printLedgerList(const Args &a, QTextStream &out, QTextStream &err, const Clock &clock, DateTime now,
                    const LedgerListDef &listOf)
{
    // The missing-writer check comes before the ledger opens, so --pdf fails without touching the
    // data folder.
    const QString pdf = a.option(QStringLiteral("pdf"));
    if (!pdf.isEmpty() && !listPdfWriter()) {
        err << "--pdf: this build of the tool cannot print\n";
        return 1;
    }
    // The settings file is read only when a PDF is wanted.
    const QString unitName = pdf.isEmpty() ? QString() : unitNameIn(a.dataDir, clock);

    RecordStore store(&clock);
    const LedgerOpen opened = openLedgerNormally(store, a.dataDir);
    if (opened != LedgerOpen::Opened) {
        err << "cannot open the ledger in " << a.dataDir << ": "
            << (opened == LedgerOpen::NotFound ? QStringLiteral("not found") : store.lastErrorText()) << "\n";
        return 1;
    }
    // listOf sees the open ledger; a nullopt result means it has already written its reason to
    // err.
    std::optional<ListDef> def = listOf(store, err);
    if (!def) {
        store.closeAll();
        return 1;
    }
    def->keepSortedCopy = false;  // a command leaves no sorted copy behind
    // A failed build may leave part of a list file, so that file is removed before returning.
    if (!buildListFile(store, a.dataDir, *def, now)) {
        err << "cannot build the list: " << store.lastErrorText() << "\n";
        removeListFile(store, a.dataDir);
        store.closeAll();
        return 1;
    }
    // rc becomes 1 on any failed export, and the JSON is written only while rc is still 0, so
    // stdout carries the list only on exit 0.
    int rc = 0;
    {
        // The table reads the list file while it lives: it goes before the file.
        CellStore cells;
        const bool filled =
            fillListCells(store, a.dataDir, extraColumnFor(def->queryKind, def->extra), def->layout, cells);
        if (!filled) {
            err << "cannot read the list file: " << store.lastErrorText() << "\n";
            rc = 1;
        } else {
            const QString xls = a.option(QStringLiteral("xls"));
            if (!xls.isEmpty() && !writeSpreadsheet(store, a.dataDir, xls)) {
                err << "cannot write " << xls << "\n";
                rc = 1;
            }
            if (!pdf.isEmpty() && !listPdfWriter()(cells, unitName, listTitle(*def), datePart(now), pdf)) {
                err << "cannot write " << pdf << "\n";
                rc = 1;
            }
            if (rc == 0)
                writeListJson(out, cells);
        }
    }
    // Every path that got past the build ends here: the list file is removed and the ledger
    // closed.
    removeListFile(store, a.dataDir);
    store.closeAll();
    return rc;
}

}  // namespace hsb::admin
