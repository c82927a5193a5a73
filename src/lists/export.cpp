// Spreadsheet export. See export.h.
#include "lists/export.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "core/keys.h"
#include "core/paths.h"
#include "core/platform.h"
#include "lists/listfile.h"
#include "store/recordstore.h"

namespace hsb {

namespace {

// The fixed head of every workbook this file writes: UTF-8 charset, the default cell style and the
// class xl24 that cellOpening uses, a three-sheet workbook block, and the opening tag of the one
// table. The caller appends the col line, the rows and the closing tags.
const char *kHeader =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
    "xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n"
    "\r\n"
    "<head>\r\n"
    "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n"
    "<meta name=ProgId content=Excel.Sheet>\r\n"
    "<meta name=Generator content=\"Microsoft Excel 9\">\r\n"
    "<!--[if gte mso 9]><xml>\r\n"
    " <o:DocumentProperties>\r\n"
    "  <o:Author>禾穗簿</o:Author>\r\n"
    "  <o:LastAuthor>禾穗簿</o:LastAuthor>\r\n"
    "  <o:Version>9.2812</o:Version>\r\n"
    " </o:DocumentProperties>\r\n"
    "</xml><![endif]-->\r\n"
    "<style>\r\n"
    "<!--table\r\n"
    "\t{mso-displayed-decimal-separator:\"\\.\";\r\n"
    "\tmso-displayed-thousand-separator:\"\\,\";}\r\n"
    "@page\r\n"
    "\t{margin:1.0in .75in 1.0in .75in;\r\n"
    "\tmso-header-margin:.5in;\r\n"
    "\tmso-footer-margin:.5in;}\r\n"
    "tr\r\n"
    "\t{mso-height-source:auto;\r\n"
    "\tmso-ruby-visibility:none;}\r\n"
    "col\r\n"
    "\t{mso-width-source:auto;\r\n"
    "\tmso-ruby-visibility:none;}\r\n"
    "br\r\n"
    "\t{mso-data-placement:same-cell;}\r\n"
    "td\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tpadding-top:1px;\r\n"
    "\tpadding-right:1px;\r\n"
    "\tpadding-left:1px;\r\n"
    "\tmso-ignore:padding;\r\n"
    "\tcolor:windowtext;\r\n"
    "\tfont-size:12.0pt;\r\n"
    "\tfont-weight:400;\r\n"
    "\tfont-style:normal;\r\n"
    "\ttext-decoration:none;\r\n"
    "\tfont-family:宋体;\r\n"
    "\tmso-generic-font-family:auto;\r\n"
    "\tmso-font-charset:134;\r\n"
    "\tmso-number-format:General;\r\n"
    "\ttext-align:general;\r\n"
    "\tvertical-align:bottom;\r\n"
    "\tborder:none;\r\n"
    "\tmso-background-source:auto;\r\n"
    "\tmso-pattern:auto;\r\n"
    "\tmso-protection:locked visible;\r\n"
    "\twhite-space:nowrap;\r\n"
    "\tmso-rotate:0;}\r\n"
    ".xl24\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tfont-family:\"Times New Roman\", serif;\r\n"
    "\tmso-font-charset:0;}\r\n"
    "-->\r\n"
    "</style>\r\n"
    "<!--[if gte mso 9]><xml>\r\n"
    " <x:ExcelWorkbook>\r\n"
    "  <x:ExcelWorksheets>\r\n"
    "   <x:ExcelWorksheet>\r\n"
    "    <x:Name>Sheet1</x:Name>\r\n"
    "    <x:WorksheetOptions>\r\n"
    "     <x:DefaultRowHeight>285</x:DefaultRowHeight>\r\n"
    "     <x:Selected/>\r\n"
    "     <x:ProtectContents>False</x:ProtectContents>\r\n"
    "     <x:ProtectObjects>False</x:ProtectObjects>\r\n"
    "     <x:ProtectScenarios>False</x:ProtectScenarios>\r\n"
    "    </x:WorksheetOptions>\r\n"
    "   </x:ExcelWorksheet>\r\n"
    "   <x:ExcelWorksheet>\r\n"
    "    <x:Name>Sheet2</x:Name>\r\n"
    "    <x:WorksheetOptions>\r\n"
    "     <x:DefaultRowHeight>285</x:DefaultRowHeight>\r\n"
    "    </x:WorksheetOptions>\r\n"
    "   </x:ExcelWorksheet>\r\n"
    "   <x:ExcelWorksheet>\r\n"
    "    <x:Name>Sheet3</x:Name>\r\n"
    "    <x:WorksheetOptions>\r\n"
    "     <x:DefaultRowHeight>285</x:DefaultRowHeight>\r\n"
    "    </x:WorksheetOptions>\r\n"
    "   </x:ExcelWorksheet>\r\n"
    "  </x:ExcelWorksheets>\r\n"
    "  <x:WindowHeight>6750</x:WindowHeight>\r\n"
    "  <x:WindowWidth>11700</x:WindowWidth>\r\n"
    "  <x:WindowTopX>120</x:WindowTopX>\r\n"
    "  <x:WindowTopY>90</x:WindowTopY>\r\n"
    "  <x:ProtectStructure>False</x:ProtectStructure>\r\n"
    "  <x:ProtectWindows>False</x:ProtectWindows>\r\n"
    " </x:ExcelWorkbook>\r\n"
    "</xml><![endif]-->\r\n"
    "</head>\r\n"
    "\r\n"
    "<body link=blue vlink=purple>\r\n"
    "\r\n"
    "<table x:str border=0 cellpadding=0 cellspacing=0 width=288 style='border-collapse:\r\n"
    " collapse;table-layout:fixed;width:216pt'>\r\n";

// The opening tag of a cell of column k (from 1) by its kind.
QString cellOpening(int k, bool numeric)
{
    // Only column 1 carries the row height, because one cell per row is enough to set it. Numeric
    // cells are right-aligned and marked x:num so the spreadsheet reads their text as numbers; for
    // example k=1 with numeric gives the height, xl24 and x:num together.
    if (k == 1)
        return numeric ? QStringLiteral("  <td height=21 class=xl24 align=right style='height:15.75pt' x:num>")
                       : QStringLiteral("  <td height=21 class=xl24 style='height:15.75pt'>");
    return numeric ? QStringLiteral("  <td class=xl24 align=right x:num>") : QStringLiteral("  <td class=xl24>");
}

// The column line and the title row.
template <typename Line>
void titleRow(const Line &line, const QStringList &titles)
{
    // A single col element spans all the title columns, each 72 wide, so the column count is the
    // number of titles.
    line(QStringLiteral(" <col width=72 span=%1 style='width:54pt'>").arg(titles.size()));
    line(QString());
    line(QStringLiteral(" <tr height=21 style='mso-height-source:userset;height:15.75pt'>"));
    // Titles are HTML-escaped like every data cell, so a field name with "<" or "&" reaches the
    // sheet as typed.
    for (int k = 1; k <= titles.size(); ++k)
        line((k == 1 ? QStringLiteral("  <td height=21 width=72 style='height:15.75pt;width:54pt'>")
                     : QStringLiteral("  <td width=72 style='width:54pt'>"))
             + titles[k - 1].toHtmlEscaped() + QStringLiteral("</td>"));
    line(QStringLiteral(" </tr>"));
}

}  // namespace

QString exportTitle(const QString &fieldName)
{
    // Built once on first call. The keys are the short field names of the list file.
    static const QHash<QString, QString> titles = {
        {QStringLiteral("科"), QStringLiteral("贷款科目")},    {QStringLiteral("名"), QStringLiteral("贷户名称")},
        {QStringLiteral("金"), QStringLiteral("借款金额")},    {QStringLiteral("旧类"), QStringLiteral("四级分类")},
        {QStringLiteral("借"), QStringLiteral("借款日期")},    {QStringLiteral("到"), QStringLiteral("到期日期")},
        {QStringLiteral("时"), QStringLiteral("时效日期")},    {QStringLiteral("止"), QStringLiteral("息止日期")},
        {QStringLiteral("类"), QStringLiteral("五级分类")},    {QStringLiteral("式"), QStringLiteral("贷款方式")},
        {QStringLiteral("址"), QStringLiteral("地址电话")},    {QStringLiteral("用途"), QStringLiteral("贷款用途")},
        {QStringLiteral("管"), QStringLiteral("客户经理")},    {QStringLiteral("b"), QStringLiteral("本年收本")},
        {QStringLiteral("x"), QStringLiteral("本年收息")},     {QStringLiteral("行"), QStringLiteral("所属行业")},
        {QStringLiteral("种"), QStringLiteral("贷款种类")},    {QStringLiteral("性"), QStringLiteral("客户性质")},
        {QStringLiteral("产"), QStringLiteral("抵债资产")},    {QStringLiteral("保"), QStringLiteral("担保时效")},
        {QStringLiteral("展期"), QStringLiteral("展期日期")},  {QStringLiteral("约"), QStringLiteral("约定日期")},
        {QStringLiteral("笔记"), QStringLiteral("备忘笔记")},  {QStringLiteral("按揭"), QStringLiteral("是否按揭")},
        {QStringLiteral("第几期"), QStringLiteral("按揭还至日期")},
    };
    // Names not in the table come back unchanged; for example the long name "客户名称" stays "客户名称".
    return titles.value(fieldName, fieldName);
}

QString exportFileName(const QString &typed)
{
    // The suffix is added unconditionally: "清单" gives "清单.xls", and text that already ends in
    // ".xls" gets a second one.
    return typed + QStringLiteral(".xls");
}

bool writeSpreadsheet(RecordStore &store, const QString &dataDir, const QString &target,
                      const std::function<void(int, int)> &progress)
{
    // The store current on entry, made current again by restore on every exit path.
    const QString before = store.currentAlias();
    const QString alias = QString::fromLatin1(kListAlias);
    // Closes the list alias this function opened, then reselects the earlier store only if it
    // still exists and was not the list alias itself.
    auto restore = [&] {
        if (store.isOpen(alias))
            store.close(alias);
        if (!before.isEmpty() && before != alias && store.isOpen(before))
            store.select(before);
    };
    // Any earlier open of the list alias is closed first, so the open below reads the file as it
    // now is on disk.
    if (store.isOpen(alias))
        store.close(alias);
    if (!store.open(dataPath(dataDir, QString::fromLatin1(kListFile)), alias, false, ledgerPassword())) {
        restore();
        QFile::remove(target);
        return false;
    }
    // The field list and record count are taken once. The count is only used as the total handed
    // to progress.
    const FieldList fields = store.fields();
    const int count = store.recordCount();
    const int f = int(fields.size());

    // QSaveFile writes to a temporary file and replaces `target` only on commit, so a failed
    // export never leaves a half-written file under the target name.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        restore();
        QFile::remove(target);
        return false;
    }
    QByteArray buf;
    auto line = [&](const QString &s) {
        buf += s.toUtf8();
        buf += "\r\n";
    };
    buf += kHeader;
    QStringList titles;
    for (const FieldDef &fd : fields)
        titles << exportTitle(fd.name);
    titleRow(line, titles);

    // One opening tag per column, built once from the field types, so the record loop only
    // concatenates strings.
    std::vector<QString> open(static_cast<size_t>(f));
    for (int k = 1; k <= f; ++k)
        open[size_t(k - 1)] = cellOpening(k, isNumberType(fields[size_t(k - 1)].type));
    bool ok = true;
    int done = 0;
    // goFirst reports whether there is a first record and skip whether it moved. The isAfterLast
    // check also stops the loop on a store positioned past its end.
    for (bool more = store.goFirst(); more && !store.isAfterLast(); more = store.skip()) {
        line(QStringLiteral(" <tr height=21 style='height:15.75pt'>"));
        for (int k = 1; k <= f; ++k)
            line(open[size_t(k - 1)] + store.read(k).toText().toHtmlEscaped() + QStringLiteral("</td>"));
        line(QStringLiteral(" </tr>"));
        ++done;
        // The buffer is flushed once it passes 1 << 20 bytes (1 MiB), so memory stays bounded on
        // large lists. After one short write ok stays false, and the && skips every later write.
        if (buf.size() > (1 << 20)) {
            ok = ok && out.write(buf) == buf.size();
            buf.clear();
        }
        // Progress is reported every 200 records; 450 records give calls at 200 and 400, then the
        // final call below with 450.
        if (progress && done % 200 == 0)
            progress(done, count);
    }
    line(QStringLiteral("</table>"));
    line(QStringLiteral("</body>"));
    line(QStringLiteral("</html>"));
    // The tail is written, and commit runs only if every write was whole. Without a commit the
    // QSaveFile discards its temporary file when it goes out of scope.
    ok = ok && out.write(buf) == buf.size();
    ok = ok && out.commit();
    if (progress)
        progress(done, count);
    restore();
    // The file header promises the target is gone on failure, so it is removed here as well as on
    // the early returns.
    if (!ok)
        QFile::remove(target);
    return ok;
}

bool writeWorkbook(const QString &target, const QStringList &titles, const std::vector<QStringList> &rows,
                   const std::vector<bool> &numeric)
{
    // The whole table is built in memory and written in one go, unlike writeSpreadsheet, which
    // flushes as it goes.
    QByteArray buf = kHeader;
    auto line = [&](const QString &s) {
        buf += s.toUtf8();
        buf += "\r\n";
    };
    titleRow(line, titles);
    for (const QStringList &row : rows) {
        line(QStringLiteral(" <tr height=21 style='height:15.75pt'>"));
        for (int k = 1; k <= row.size(); ++k) {
            // Columns beyond the length of `numeric` are written as text.
            const bool num = size_t(k - 1) < numeric.size() && numeric[size_t(k - 1)];
            line(cellOpening(k, num) + row[k - 1].toHtmlEscaped() + QStringLiteral("</td>"));
        }
        line(QStringLiteral(" </tr>"));
    }
    line(QStringLiteral("</table>"));
    line(QStringLiteral("</body>"));
    line(QStringLiteral("</html>"));
    QSaveFile out(target);
    // Short-circuit: nothing is written unless open succeeds, and commit runs only after a full
    // write. Otherwise the target keeps its old content until the remove below.
    const bool ok = out.open(QIODevice::WriteOnly) && out.write(buf) == buf.size() && out.commit();
    if (!ok)
        QFile::remove(target);
    return ok;
}

QString findOffice()
{
    // Searches PATH for "soffice" first, then "libreoffice"; the first one found wins.
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty())
            return p;
    }
    return {};
}

// An empty `office` falls back to findOffice(). If that also finds nothing, start() reports
// NoOffice.
WorkbookConversion::WorkbookConversion(const QString &file, int timeoutMs, const QString &office, QObject *parent)
    : QObject(parent), file_(file), office_(office.isEmpty() ? findOffice() : office), timeoutMs_(timeoutMs)
{
}

WorkbookConversion::~WorkbookConversion()
{
    // Teardown of a conversion that is still running disconnects the process first, so
    // processEnded cannot run on a half-destroyed object. finished() is not emitted in this case.
    if (outcome_ == Outcome::Running && process_) {
        process_->disconnect(this);
        killGroup();
    }
}

bool WorkbookConversion::start()
{
    // The NoOffice outcome is set without emitting finished(), as the header says for every
    // failure of start.
    if (office_.isEmpty()) {
        outcome_ = Outcome::NoOffice;
        return false;
    }
    // A profile and an output folder of its own, so that a running office
    // program and other conversions do not get in the way.
    work_ = std::make_unique<QTemporaryDir>();
    // A missing input file and a temporary folder that could not be made both give Failed.
    if (!QFileInfo(file_).isFile() || !work_->isValid()) {
        outcome_ = Outcome::Failed;
        return false;
    }
    const QString profile = QDir(work_->path()).filePath(QStringLiteral("profile"));
    const QString outDir = QDir(work_->path()).filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    process_ = new QProcess(this);
    process_->setProgram(office_);
    // The input is named .xls but holds HTML, so the HTML import filter is forced. The output goes
    // to the private out folder and never overwrites the input directly.
    process_->setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--norestore"),
                            QStringLiteral("--infilter=HTML (StarCalc)"), QStringLiteral("--convert-to"),
                            QStringLiteral("xls:MS Excel 97"), QStringLiteral("--outdir"), outDir,
                            QFileInfo(file_).absoluteFilePath()});
    // Output and errors are merged into one channel.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // A session and process group of its own: ending the group ends the
    // office process its launcher started, not the launcher alone.
    process_->setChildProcessModifier([] { platform::startOwnProcessGroup(); });
    // Connected before start so that an early exit still reaches processEnded.
    connect(process_, &QProcess::finished, this, &WorkbookConversion::processEnded);
    process_->start();
    // Waits at most 10000 ms for the launch. A process that fails to start gives Failed without
    // finished(), since end() is never called.
    if (!process_->waitForStarted(10000)) {
        outcome_ = Outcome::Failed;
        return false;
    }
    // The launcher leads its own group, so its process id also names that group. killGroup reaches
    // the child office process through it.
    group_ = process_->processId();
    // A single-shot timer: if the process has not ended by then, end(TimedOut) kills the group,
    // and processEnded then finds the outcome already set.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { end(Outcome::TimedOut); });
    timer_->start(timeoutMs_);
    return true;
}

void WorkbookConversion::cancel()
{
    // Does nothing before start, and does nothing once an outcome is set, so a late cancel cannot
    // overwrite Converted or Failed.
    if (outcome_ == Outcome::Running && process_)
        end(Outcome::Cancelled);
}

void WorkbookConversion::processEnded()
{
    // Guards against the process ending after a time-out or cancel has already set the outcome.
    if (outcome_ != Outcome::Running)
        return;
    // Whatever the launcher left behind in its group goes too.
    killGroup();
    // A crash or a non-zero exit code gives Failed, and the HTML file stays as it was.
    if (process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0) {
        end(Outcome::Failed);
        return;
    }
    // The converter names its output after the input's complete base name: "/home/u/清单.xls" gives
    // out/清单.xls, and "a.b.xls" gives out/a.b.xls.
    const QString converted =
        QDir(QDir(work_->path()).filePath(QStringLiteral("out"))).filePath(QFileInfo(file_).completeBaseName()
                                                                          + QStringLiteral(".xls"));
    QFile in(converted);
    // An output that is missing or empty counts as a failed conversion, so the file is replaced
    // only by a workbook that is really there.
    if (!in.open(QIODevice::ReadOnly) || in.size() == 0) {
        end(Outcome::Failed);
        return;
    }
    const QByteArray bytes = in.readAll();
    // QSaveFile replaces `file_` only on commit; a write that fails midway leaves the HTML
    // workbook intact.
    QSaveFile dest(file_);
    const bool ok = dest.open(QIODevice::WriteOnly) && dest.write(bytes) == bytes.size() && dest.commit();
    end(ok ? Outcome::Converted : Outcome::Failed);
}

void WorkbookConversion::end(Outcome outcome)
{
    // The first outcome wins and later calls return at once. This is what makes finished() fire
    // exactly once.
    if (outcome_ != Outcome::Running)
        return;
    outcome_ = outcome;
    if (timer_)
        timer_->stop();
    // Only a time-out or a cancel finds the process still running. Its finished signal is cut off
    // before the kill, so processEnded does not run during the wait in killGroup.
    if (outcome == Outcome::TimedOut || outcome == Outcome::Cancelled) {
        process_->disconnect(this);
        killGroup();
    }
    emit finished(outcome);
}

void WorkbookConversion::killGroup()
{
    // The whole group is signalled, then this blocks for up to 5000 ms while the launcher exits.
    platform::killProcessGroup(group_);
    if (process_ && process_->state() != QProcess::NotRunning)
        process_->waitForFinished(5000);
}

QString exportMessage(WorkbookConversion::Outcome outcome, const QString &path)
{
    QString head;
    // Running shares the Failed text; it can only reach here if the caller passes an outcome that
    // never ended.
    switch (outcome) {
    case WorkbookConversion::Outcome::Converted: head = QStringLiteral("已转换"); break;
    case WorkbookConversion::Outcome::NoOffice:
        head = QStringLiteral("未安装电子表格程序,已保存为网页格式的电子表格");
        break;
    case WorkbookConversion::Outcome::TimedOut:
        head = QStringLiteral("转换超时,已停止转换,保留网页格式的电子表格");
        break;
    case WorkbookConversion::Outcome::Cancelled:
        head = QStringLiteral("已取消转换,保留网页格式的电子表格");
        break;
    case WorkbookConversion::Outcome::Failed:
    case WorkbookConversion::Outcome::Running:
        head = QStringLiteral("未能转换,保留网页格式的电子表格");
        break;
    }
    // The file's path follows on its own line.
    return head + QStringLiteral("\n文件：") + path;
}

bool convertToNativeWorkbook(const QString &file, int timeoutMs)
{
    WorkbookConversion conversion(file, timeoutMs);
    // When start fails, false is returned at once, without entering the event loop.
    if (!conversion.start())
        return false;
    QEventLoop loop;
    // Connected before the outcome is checked, and exec is skipped if the conversion has already
    // ended. Without that check the loop would wait for a finished() that already came.
    QObject::connect(&conversion, &WorkbookConversion::finished, &loop, &QEventLoop::quit);
    if (conversion.outcome() == WorkbookConversion::Outcome::Running)
        loop.exec();
    return conversion.outcome() == WorkbookConversion::Outcome::Converted;
}

}  // namespace hsb
