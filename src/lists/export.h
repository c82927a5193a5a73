// Spreadsheet export of a list: the list file's records as an HTML table in
// the web-page workbook form that spreadsheet programs open as one sheet,
// saved under a name ending in ".xls"; then, where LibreOffice is installed,
// the same file converted in place to a native workbook.
//
// The file is UTF-8 and says so in its charset; every cell and title is
// HTML-escaped, so "<", "&" and quotes in a name or an address reach the
// sheet as typed. The file holds the records of the list file, not the
// grid: no headings of the list window, no totals row.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace hsb {

class RecordStore;

// The spreadsheet title of a field by its name in the list file (科 →
// 贷款科目, 名 → 贷户名称, …); other names (the long names) stay as they are.
QString exportTitle(const QString &fieldName);

// The name the typed text becomes: the text with ".xls" appended.
QString exportFileName(const QString &typed);

// Writes the list file dataDir/xdqd.kbt to `target`. `progress(done, total)`
// is called every so many records (and may be empty). False when the list
// file cannot be opened or the file cannot be written; the target is then
// removed. The store current before stays current.
bool writeSpreadsheet(RecordStore &store, const QString &dataDir, const QString &target,
                      const std::function<void(int, int)> &progress = {});

// Writes a table in the same workbook form: the titles, then one row per
// entry of `rows`; the cells of the columns marked in `numeric` are numbers.
// False when the file cannot be written; the target is then removed.
bool writeWorkbook(const QString &target, const QStringList &titles, const std::vector<QStringList> &rows,
                   const std::vector<bool> &numeric);

// The LibreOffice program, or an empty text when it is not installed.
QString findOffice();
// Converts the HTML workbook `file` in place to a native workbook with
// LibreOffice (headless). False, leaving the file as it was, when
// LibreOffice is missing or the conversion fails.
bool convertToNativeWorkbook(const QString &file, int timeoutMs = 120000);

}  // namespace hsb
