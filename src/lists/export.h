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

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>
#include <memory>

class QProcess;
class QTemporaryDir;
class QTimer;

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

constexpr int kConversionTimeoutMs = 120000;

// Converts the HTML workbook `file` in place to a native workbook with
// LibreOffice (headless) while the event loop runs. LibreOffice runs in a
// process group of its own (its launcher starts the real office process
// as a child); a time-out, a cancel or the end of this object ends the
// whole group, and the file is then left as it was. The file is replaced
// only by a converted workbook that is really there.
class WorkbookConversion : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Running, Converted, NoOffice, Failed, TimedOut, Cancelled };
    // `office` is the program to run (findOffice() when empty).
    explicit WorkbookConversion(const QString &file, int timeoutMs = kConversionTimeoutMs,
                                const QString &office = QString(), QObject *parent = nullptr);
    ~WorkbookConversion() override;

    // Starts the conversion. False when it cannot start (no LibreOffice, no
    // file, the process failed to start): the outcome says why and
    // finished() is not emitted. Otherwise finished() follows exactly once.
    bool start();
    // Ends the conversion: the process group is killed, the file stays.
    void cancel();
    Outcome outcome() const { return outcome_; }
    // The process group LibreOffice runs in (0 before it started).
    qint64 processGroup() const { return group_; }

signals:
    void finished(hsb::WorkbookConversion::Outcome outcome);

private:
    void processEnded();
    void end(Outcome outcome);
    void killGroup();

    QString file_, office_;
    int timeoutMs_;
    Outcome outcome_ = Outcome::Running;
    qint64 group_ = 0;
    std::unique_ptr<QTemporaryDir> work_;
    QProcess *process_ = nullptr;
    QTimer *timer_ = nullptr;
};

// What the export says at its end: "已转换" only for a native workbook;
// otherwise that the HTML workbook was kept, and why; with the file's path.
QString exportMessage(WorkbookConversion::Outcome outcome, const QString &path);

// The conversion above, waiting for its end in a local event loop. True
// when the file is now a native workbook.
bool convertToNativeWorkbook(const QString &file, int timeoutMs = kConversionTimeoutMs);

}  // namespace hsb
