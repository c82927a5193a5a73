#include "grid/print/listprint.h"

#include <QDate>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "core/paths.h"

namespace hsb {

namespace {

// Sizes in points.
constexpr double kTextPt = 10.0;     // the cells' text when the list fits
constexpr double kMinTextPt = 9.0;   // never smaller
constexpr double kTitlePt = 14.0;
constexpr double kFootPt = 9.0;
constexpr double kPadPt = 3.0;       // text to cell edge, each side
constexpr double kRowPadPt = 4.0;    // added to the line height
constexpr double kWidestPt = 220.0;  // longer texts (addresses, memos) are cut short
constexpr double kGapPt = 6.0;       // between title, table and foot
// Texts are measured at this pixel size and scaled, so the layout does not
// depend on the device it is drawn on.
constexpr int kMeasurePx = 100;
// A long list is measured on its first rows and its last ones (the totals):
// the records of a list are alike.
constexpr int kRowsMeasured = 400;

const QColor kHeaderColour(0xEC, 0xEC, 0xEC);
const QColor kGridColour(0x80, 0x80, 0x80);

QFont fontAt(double px, bool bold = false)
{
    static const QString family = cjkFontFamily();
    QFont f = QGuiApplication::font();
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setBold(bold);
    return f;
}

// The widest text of each column in points at kTextPt (heading rows
// measured in bold, as they are drawn).
std::vector<double> textWidths(const CellStore &cells)
{
    const QFontMetricsF fm(fontAt(kMeasurePx)), bold(fontAt(kMeasurePx, true));
    const double toPt = kTextPt / kMeasurePx;
    const int rows = cells.rowCount();
    std::vector<double> out;
    for (int c = 1; c <= cells.columnCount(); ++c) {
        double widest = 0;
        auto measure = [&](int r) {
            const QFontMetricsF &m = r <= cells.headerRows() ? bold : fm;
            widest = std::max(widest, m.horizontalAdvance(cells.text(r, c)));
        };
        for (int r = 1; r <= std::min(rows, kRowsMeasured); ++r)
            measure(r);
        for (int r = std::max(kRowsMeasured + 1, rows - 2); r <= rows; ++r)
            measure(r);
        out.push_back(widest * toPt);
    }
    return out;
}

// The printed widths at `scale` of kTextPt: the text, its padding and a
// point to spare, long texts cut at kWidestPt.
std::vector<double> columnWidths(const std::vector<double> &text, double scale)
{
    std::vector<double> out;
    for (double w : text)
        out.push_back(std::min(w * scale + 2 * kPadPt + 1, kWidestPt));
    return out;
}

double lineHeightPt(double textPt)
{
    return QFontMetricsF(fontAt(kMeasurePx)).lineSpacing() * textPt / kMeasurePx;
}

double sum(const std::vector<double> &v, int first, int last)
{
    double s = 0;
    for (int c = first; c <= last; ++c)
        s += v[size_t(c - 1)];
    return s;
}

QRectF printableRectPt(const QPageLayout &layout)
{
    return layout.paintRect(QPageLayout::Point);
}

}  // namespace

QString cjkFontFamily()
{
    for (const char *family : {"WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Sans SC", "AR PL UMing CN"})
        if (QFontDatabase::hasFamily(QString::fromUtf8(family)))
            return QString::fromUtf8(family);
    return QString();
}

Qt::Alignment alignmentFor(int code)
{
    switch (code) {
    case 1: return Qt::AlignTop | Qt::AlignLeft;
    case 2: return Qt::AlignTop | Qt::AlignHCenter;
    case 3: return Qt::AlignTop | Qt::AlignRight;
    case 4: return Qt::AlignVCenter | Qt::AlignLeft;
    case 5: return Qt::AlignVCenter | Qt::AlignHCenter;
    case 6: return Qt::AlignVCenter | Qt::AlignRight;
    case 7: return Qt::AlignBottom | Qt::AlignLeft;
    case 8: return Qt::AlignBottom | Qt::AlignHCenter;
    case 9: return Qt::AlignBottom | Qt::AlignRight;
    default: return Qt::AlignVCenter | Qt::AlignLeft;
    }
}

QString listPrintTitle(const QString &unitName, const QString &listTitle, DateTime today)
{
    QStringList parts;
    if (!unitName.isEmpty())
        parts << unitName;
    parts << listTitle << dateText(today);
    return parts.join(QStringLiteral("  "));
}

QString listDocumentName(const QString &listTitle, DateTime today)
{
    return printFileName(listTitle, QString(), toQDate(today));
}

QPageLayout::Orientation listPrintOrientation(const CellStore &cells, const QPageLayout &layout)
{
    QPageLayout portrait = layout;
    portrait.setOrientation(QPageLayout::Portrait);
    const std::vector<double> w = columnWidths(textWidths(cells), kMinTextPt / kTextPt);
    const double least = sum(w, 1, int(w.size()));
    return least > printableRectPt(portrait).width() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QPageLayout listPageLayout(const CellStore &cells)
{
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                       QPageLayout::Point);
    layout.setOrientation(listPrintOrientation(cells, layout));
    return layout;
}

ListPages layoutListPages(const CellStore &cells, const QPageLayout &layout)
{
    ListPages pages;
    const QRectF page = printableRectPt(layout);
    const int cols = cells.columnCount(), rows = cells.rowCount();
    const std::vector<double> text = textWidths(cells);

    // Shrink to fit the width, but never below the smallest text size; what
    // still does not fit spreads over further pages.
    double scale = 1.0;
    const double least = kMinTextPt / kTextPt;
    while (scale > least && sum(columnWidths(text, scale), 1, cols) > page.width())
        scale = std::max(least, scale - 0.01);
    pages.textPt = kTextPt * scale;
    pages.widthPt = columnWidths(text, scale);
    pages.rowPt = lineHeightPt(pages.textPt) + kRowPadPt;

    // The frozen columns head every band unless they leave too little room.
    int frozen = std::min(cells.headerColumns(), cols);
    if (sum(pages.widthPt, 1, frozen) > page.width() / 2)
        frozen = 0;
    pages.frozenColumns = frozen;
    const double room = page.width() - sum(pages.widthPt, 1, frozen);
    for (double &w : pages.widthPt)
        w = std::min(w, frozen ? std::max(room, 1.0) : page.width());
    int first = frozen + 1;
    while (first <= cols) {
        int last = first;  // a band takes at least one column
        while (last < cols && sum(pages.widthPt, first, last + 1) <= room + 1e-6)
            ++last;
        pages.columnBands.push_back({first, last});
        first = last + 1;
    }
    if (pages.columnBands.empty())
        pages.columnBands.push_back({1, frozen});  // only frozen columns

    // Rows: title and foot on every page, then the heading rows, then as
    // many body rows as fit.
    const int headerRows = std::min(cells.headerRows(), rows);
    const double titlePt = lineHeightPt(kTitlePt) + kGapPt;
    const double footPt = lineHeightPt(kFootPt) + kGapPt;
    const double bodyRoom = page.height() - titlePt - footPt - headerRows * pages.rowPt;
    const int perPage = std::max(1, int(std::floor(bodyRoom / pages.rowPt)));
    for (int r = headerRows + 1; r <= rows; r += perPage)
        pages.rowChunks.push_back({r, std::min(rows, r + perPage - 1)});
    if (pages.rowChunks.empty())
        pages.rowChunks.push_back({headerRows + 1, headerRows});  // headings only
    return pages;
}

bool paintList(QPagedPaintDevice &device, const CellStore &cells, const QString &title)
{
    const QPageLayout layout = device.pageLayout();
    const ListPages pages = layoutListPages(cells, layout);
    QPainter p;
    if (!p.begin(&device))
        return false;
    // Points to device pixels; the painter's origin is the printable area's
    // top-left corner.
    const double u = device.logicalDpiY() / 72.0;
    const QRectF pagePt = printableRectPt(layout);
    const QFont text = fontAt(pages.textPt * u), heading = fontAt(pages.textPt * u, true);
    const QFont titleFont = fontAt(kTitlePt * u, true), footFont = fontAt(kFootPt * u);
    const double pad = kPadPt * u, rowH = pages.rowPt * u;
    const QPen gridPen(kGridColour, 0.5 * u), textPen(Qt::black);
    const int headerRows = std::min(cells.headerRows(), cells.rowCount());
    const int total = pages.pageCount();

    auto drawRow = [&](int r, double y, const std::vector<int> &columns, bool isHeading) {
        double x = 0;
        p.setFont(isHeading ? heading : text);
        const QFontMetricsF fm(p.font(), &device);
        for (int c : columns) {
            const double w = pages.widthPt[size_t(c - 1)] * u;
            const QRectF cell(x, y, w, rowH);
            if (isHeading || c <= pages.frozenColumns)
                p.fillRect(cell, kHeaderColour);
            const QString t = fm.elidedText(cells.text(r, c), Qt::ElideRight, std::max(0.0, w - 2 * pad));
            if (!t.isEmpty()) {
                p.setPen(textPen);
                const Qt::Alignment a = isHeading ? Qt::AlignCenter : alignmentFor(cells.alignment(r, c));
                p.drawText(cell.adjusted(pad, 0, -pad, 0), int(a), t);
            }
            p.setPen(gridPen);
            p.drawRect(cell);
            x += w;
        }
    };

    int n = 0;
    for (const auto &[firstRow, lastRow] : pages.rowChunks) {
        for (const auto &[firstCol, lastCol] : pages.columnBands) {
            if (n > 0 && !device.newPage()) {
                p.end();
                return false;
            }
            ++n;
            std::vector<int> columns;
            for (int c = 1; c <= pages.frozenColumns; ++c)
                columns.push_back(c);
            for (int c = std::max(firstCol, pages.frozenColumns + 1); c <= lastCol; ++c)
                columns.push_back(c);

            p.setPen(textPen);
            p.setFont(titleFont);
            const double titleH = lineHeightPt(kTitlePt) * u;
            p.drawText(QRectF(0, 0, pagePt.width() * u, titleH), Qt::AlignCenter, title);
            double y = titleH + kGapPt * u;
            for (int r = 1; r <= headerRows; ++r, y += rowH)
                drawRow(r, y, columns, true);
            for (int r = firstRow; r <= lastRow; ++r, y += rowH)
                drawRow(r, y, columns, false);

            p.setPen(textPen);
            p.setFont(footFont);
            const double footH = lineHeightPt(kFootPt) * u;
            p.drawText(QRectF(0, pagePt.height() * u - footH, pagePt.width() * u, footH), Qt::AlignCenter,
                       QStringLiteral("第 %1 页 共 %2 页").arg(n).arg(total));
        }
    }
    return p.end();
}

bool writeListPdf(const CellStore &cells, const QString &title, const QString &file)
{
    QPdfWriter writer(file);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("禾穗簿"));
    if (!writer.setPageLayout(listPageLayout(cells)))
        return false;
    if (!paintList(writer, cells, title))
        return false;
    const QFileInfo info(file);
    return info.exists() && info.size() > 0;
}

}  // namespace hsb
