// hesuibu-admin list: the same list file and table as the list window, as
// one JSON object {"headings":[…],"rows":[[…],…],"totals":[…]}.
#include "lists/admin_lists.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include "core/paths.h"
#include "core/seams.h"
#include "find/admin_find.h"
#include "grid/cellstore.h"
#include "lists/export.h"
#include "lists/listfile.h"
#include "lists/standardlists.h"
#include "store/ledger.h"

namespace hsb::admin {

namespace {

QJsonArray rowTexts(const CellStore &cells, int row)
{
    QJsonArray a;
    for (int c = 1; c <= cells.columnCount(); ++c)
        a.append(cells.text(row, c));
    return a;
}

void listNames(QTextStream &err)
{
    err << "valid names: " << standardListNames().join(QLatin1Char(' '))
        << "; or --sort K with K from 1 to 22\n";
}

// The unit name from the settings file; empty when there is none.
QString unitNameIn(const QString &dataDir, const Clock &clock)
{
    const QString path = dataPath(dataDir, QString::fromLatin1(kSettingsFile));
    if (!QFile::exists(path))
        return QString();
    RecordStore settings(&clock);
    QString name;
    if (settings.open(path, QString::fromLatin1(kSettingsAlias)) && settings.recordCount() > 0) {
        settings.goFirst();
        name = settings.readText(sf::UnitName);
    }
    settings.closeAll();
    return name;
}

}  // namespace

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
    } else if (!wantsFindQuery(a)) {
        if (a.positional.size() == 1)
            def = standardList(a.positional.first(), now);
        if (!def) {
            err << "unknown list: \"" << a.positional.join(QLatin1Char(' ')) << "\"\n";
            listNames(err);
            return 1;
        }
    }

    const QString pdf = a.option(QStringLiteral("pdf"));
    if (!pdf.isEmpty() && !listPdfWriter()) {
        err << "--pdf: this build of the tool cannot print\n";
        return 1;
    }
    const QString unitName = pdf.isEmpty() ? QString() : unitNameIn(a.dataDir, clock);

    RecordStore store(&clock);
    const LedgerOpen opened = openLedgerNormally(store, a.dataDir);
    if (opened != LedgerOpen::Opened) {
        err << "cannot open the ledger in " << a.dataDir << ": "
            << (opened == LedgerOpen::NotFound ? QStringLiteral("not found") : store.lastErrorText()) << "\n";
        return 1;
    }
    if (!def) {
        // The date and interval queries select by the ledger's own fields.
        def = findListDef(a, store, err);
        if (!def) {
            store.closeAll();
            return 1;
        }
    }
    if (!buildListFile(store, a.dataDir, *def, now)) {
        err << "cannot build the list: " << store.lastErrorText() << "\n";
        removeListFile(store, a.dataDir);
        store.closeAll();
        return 1;
    }
    CellStore cells;
    const bool filled = fillListCells(store, a.dataDir, extraColumnFor(def->queryKind, def->extra), def->layout, cells);
    int rc = 0;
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
        QJsonArray rows;
        for (int r = 2; r < cells.rowCount(); ++r)
            rows.append(rowTexts(cells, r));
        QJsonObject obj;
        obj.insert(QStringLiteral("headings"), rowTexts(cells, 1));
        obj.insert(QStringLiteral("rows"), rows);
        obj.insert(QStringLiteral("totals"), rowTexts(cells, cells.rowCount()));
        if (rc == 0)
            printJson(out, obj);
    }
    removeListFile(store, a.dataDir);
    store.closeAll();
    return rc;
}

}  // namespace hsb::admin
