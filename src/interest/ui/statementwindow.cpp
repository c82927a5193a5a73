/*
 * Computes the loan's rate statement once, in the constructor, from the data folder and the
 * context clock, and then only presents it. The window shows the head lines in a label, one table
 * row per rate segment, and the first three foot lines. paint draws the same head, table and all
 * the foot lines onto printer pages, so preview, printer and PDF share one layout. printPreview
 * calls paint for each paint request, printNow hands it to the context's printer, and saveAsPdf
 * runs it against a PDF printer. The statement is never recomputed, but the foot lines are rebuilt
 * from the clock each time paint runs.
 */
#include "interest/ui/statementwindow.h"

#include <QDir>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/context.h"
#include "core/numbers.h"

namespace hsb {

namespace {

const QString kTitle = QStringLiteral("利息明细");

// Index 7 of the headings is the only left-aligned column and the one that takes spare page width
// in paint.
constexpr int kFormulaColumn = 7;

}  // namespace

StatementWindow::StatementWindow(AppContext &ctx, const StatementLoan &loan, QWidget *parent)
    : QDialog(parent), ctx_(ctx), loan_(loan)
{
    // This is the only computation of the statement; the view, preview, printing and PDF all use
    // this copy.
    statement_ = loanStatement(loan_, ctx_.dataDir, ctx_.clock->nowValue());
    setWindowTitle(kTitle + QStringLiteral(" - ") + loan_.name);
    resize(900, 420);

    auto *lay = new QVBoxLayout(this);
    // mid(1) drops the first head line, which paint prints as the large centred title.
    head_ = new QLabel(statementHeadLines(loan_, statement_, ctx_.unitName).mid(1).join(QLatin1Char('\n')), this);
    head_->setAccessibleName(head_->text());
    head_->setAccessibleDescription(kTitle);
    lay->addWidget(head_);

    const QStringList headings = statementHeadings();
    // There is one table row per segment, and the column count comes from the headings.
    table_ = new QTableWidget(int(statement_.segments.size()), int(headings.size()), this);
    table_->setHorizontalHeaderLabels(headings);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAccessibleName(kTitle);
    table_->setAccessibleDescription(kTitle);
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QStringList cells = statementRowTexts(statement_.segments[size_t(r)], statement_.rule);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // All figures are right-aligned; only the formula text reads from the left.
            if (c != kFormulaColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(r, c, item);
        }
    }
    // Columns are fitted to their contents first, and then the last column stretches to fill the
    // rest of the width.
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(table_, 1);

    const QStringList foot = statementFootLines(statement_, ctx_.clock->nowValue());
    // Only the first three foot lines go under the table; paint prints every foot line. The
    // accessible name carries the bare total figure.
    total_ = new QLabel(foot.mid(0, 3).join(QLatin1Char('\n')), this);
    total_->setAccessibleName(numberText(statement_.total));
    total_->setAccessibleDescription(QStringLiteral("合计"));
    lay->addWidget(total_);

    auto *buttons = new QHBoxLayout;
    preview_ = new QPushButton(QStringLiteral("打印预览"), this);
    print_ = new QPushButton(QStringLiteral("打印"), this);
    pdf_ = new QPushButton(QStringLiteral("存为PDF"), this);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addStretch(1);
    for (QPushButton *b : {preview_, print_, pdf_, close_}) {
        // Without this, Enter in the dialog could trigger a print button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);
    connect(preview_, &QPushButton::clicked, this, &StatementWindow::printPreview);
    connect(print_, &QPushButton::clicked, this, &StatementWindow::printNow);
    connect(pdf_, &QPushButton::clicked, this, &StatementWindow::saveAsPdf);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

bool StatementWindow::paint(QPrinter &printer) const
{
    QPainter p;
    // If the painter cannot start on this printer, paint returns false without drawing.
    if (!p.begin(&printer))
        return false;
    // Page size in device pixels at the printer's resolution; every x, y and width below is in
    // these units.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double width = page.width();
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9);
    p.setFont(font);
    // Each text line and each table row is 1.4 times the base font height, and the row height does
    // not change if the table font is shrunk later.
    const double line = p.fontMetrics().height() * 1.4;
    double y = 0;
    // Starts a new page when `need` more pixels would pass the bottom; for example, with a page
    // height of 1000, y = 980 and a line of 50, it breaks and resets y to 0.
    auto newPageIfFull = [&](double need) {
        if (y + need > page.height()) {
            printer.newPage();
            y = 0;
        }
    };
    auto text = [&](const QString &t, int flags = Qt::AlignLeft) {
        newPageIfFull(line);
        p.drawText(QRectF(0, y, width, line), int(flags) | Qt::AlignVCenter, t);
        y += line;
    };

    const QStringList head = statementHeadLines(loan_, statement_, ctx_.unitName);
    QFont title = font;
    title.setPointSizeF(14);
    title.setBold(true);
    p.setFont(title);
    // The title row is 1.6 times its own font height and is drawn at y = 0 without a page check.
    const double titleLine = p.fontMetrics().height() * 1.6;
    p.drawText(QRectF(0, y, width, titleLine), Qt::AlignHCenter | Qt::AlignVCenter, head.first());
    y += titleLine;
    p.setFont(font);
    for (const QString &t : head.mid(1))
        text(t);
    y += line / 2;

    // The table: headings, then one row per stretch, each cell boxed. Each
    // column is as wide as its widest text; a table wider than the page is
    // set in a smaller font, a narrower one gives the rest to the formula.
    std::vector<QStringList> cells{statementHeadings()};
    for (const RateSegment &s : statement_.segments)
        cells.push_back(statementRowTexts(s, statement_.rule));
    QFont tableFont = font;
    std::vector<double> widths;
    auto measure = [&] {
        QFont bold = tableFont;
        bold.setBold(true);
        // Measuring against the printer makes the widths come out in the same pixels as `page`.
        const QFontMetricsF plain(tableFont, &printer), heading(bold, &printer);
        const double pad = plain.averageCharWidth();
        widths.assign(size_t(cells.front().size()), 0.0);
        for (size_t r = 0; r < cells.size(); ++r)
            for (int c = 0; c < cells[r].size(); ++c)
                widths[size_t(c)] = std::max(widths[size_t(c)],
                                             (r ? plain : heading).horizontalAdvance(cells[r][c]) + 2 * pad);
        double sum = 0;
        for (double w : widths)
            sum += w;
        return sum;
    };
    double sum = measure();
    // Shrinks in proportion. For example, a page width of 9000 against a sum of 10000 turns 9pt
    // into 9 × 0.9 × 0.98 ≈ 7.94pt, and the widths are then measured again.
    if (sum > width) {
        tableFont.setPointSizeF(tableFont.pointSizeF() * width / sum * 0.98);
        sum = measure();
    }
    // Any width left over after fitting goes to the formula column; when the table is still wider
    // than the page, nothing is added.
    widths[kFormulaColumn] += std::max(0.0, width - sum);
    auto row = [&](const QStringList &texts, bool bold) {
        newPageIfFull(line);
        QFont f = tableFont;
        f.setBold(bold);
        p.setFont(f);
        // The padding uses the non-bold table font, as in measure, so the text insets match the
        // measured widths.
        const double pad = QFontMetricsF(tableFont, &printer).averageCharWidth();
        double x = 0;
        for (int c = 0; c < texts.size(); ++c) {
            const QRectF box(x, y, widths[size_t(c)], line);
            p.drawRect(box);
            p.drawText(box.adjusted(pad, 0, -pad, 0),
                       int(c == kFormulaColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, texts[c]);
            x += widths[size_t(c)];
        }
        y += line;
        // Restores the base font for the foot lines that follow.
        p.setFont(font);
    };
    for (size_t r = 0; r < cells.size(); ++r)
        row(cells[r], r == 0);
    y += line / 2;
    // The foot lines are built again from the clock at paint time, not taken from the window's
    // label.
    for (const QString &t : statementFootLines(statement_, ctx_.clock->nowValue()))
        text(t);
    return p.end();
}

void StatementWindow::printPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(kTitle);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(kTitle);
    // The preview may ask for repainting several times, and each request repaints the whole
    // statement; the result of paint is not used here.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *pr) { paint(*pr); });
    dialog.exec();
}

void StatementWindow::printNow()
{
    // The context printer receives a callback, and paint's result tells it whether drawing
    // succeeded.
    ctx_.printer->print(kTitle, [this](QPrinter &pr) { return paint(pr); });
}

void StatementWindow::saveAsPdf()
{
    QString file = ctx_.dialogs->saveFile(QStringLiteral("存为PDF"), ctx_.dataDir, QStringLiteral("PDF (*.pdf)"),
                                          loan_.name + kTitle + QStringLiteral(".pdf"));
    if (file.isEmpty())
        return;
    // A name chosen without the extension gets ".pdf" added, matching either case.
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setDocName(kTitle);
    // Success needs both a painter that started and ended without error and a non-empty file on
    // disk.
    const bool ok = paint(printer) && QFileInfo(file).size() > 0;
    ctx_.dialogs->message(ok ? QStringLiteral("已存为PDF: ") + QDir::toNativeSeparators(file)
                             : QStringLiteral("存为PDF失败"));
}

}  // namespace hsb
