#include "interest/ui/statementwindow.h"

#include <QDir>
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

#include "app/context.h"
#include "core/numbers.h"

namespace hsb {

namespace {

const QString kTitle = QStringLiteral("利息明细");

// Share of the page width per column of the table (the formula widest).
constexpr double kColumnShare[] = {1.3, 1.3, 0.6, 0.8, 1.3, 0.8, 0.6, 3.4, 1.0};

}  // namespace

StatementWindow::StatementWindow(AppContext &ctx, const StatementLoan &loan, QWidget *parent)
    : QDialog(parent), ctx_(ctx), loan_(loan)
{
    statement_ = loanStatement(loan_, ctx_.dataDir, ctx_.clock->nowValue());
    setWindowTitle(kTitle + QStringLiteral(" - ") + loan_.name);
    resize(900, 420);

    auto *lay = new QVBoxLayout(this);
    head_ = new QLabel(statementHeadLines(loan_, statement_, ctx_.unitName).mid(1).join(QLatin1Char('\n')), this);
    head_->setAccessibleName(head_->text());
    head_->setAccessibleDescription(kTitle);
    lay->addWidget(head_);

    const QStringList headings = statementHeadings();
    table_ = new QTableWidget(int(statement_.segments.size()), int(headings.size()), this);
    table_->setHorizontalHeaderLabels(headings);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAccessibleName(kTitle);
    table_->setAccessibleDescription(kTitle);
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QStringList cells = statementRowTexts(statement_.segments[size_t(r)], statement_.rule);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c != 7)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(r, c, item);
        }
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(table_, 1);

    const QStringList foot = statementFootLines(statement_, ctx_.clock->nowValue());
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
    if (!p.begin(&printer))
        return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double width = page.width();
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9);
    p.setFont(font);
    const double line = p.fontMetrics().height() * 1.4;
    double y = 0;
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
    const double titleLine = p.fontMetrics().height() * 1.6;
    p.drawText(QRectF(0, y, width, titleLine), Qt::AlignHCenter | Qt::AlignVCenter, head.first());
    y += titleLine;
    p.setFont(font);
    for (const QString &t : head.mid(1))
        text(t);
    y += line / 2;

    // The table: headings, then one row per stretch, each cell boxed.
    double shares = 0;
    for (double s : kColumnShare)
        shares += s;
    auto row = [&](const QStringList &cells, bool bold) {
        newPageIfFull(line);
        QFont f = font;
        f.setBold(bold);
        p.setFont(f);
        double x = 0;
        for (int c = 0; c < cells.size(); ++c) {
            const double w = width * kColumnShare[c] / shares;
            const QRectF box(x, y, w, line);
            p.drawRect(box);
            p.drawText(box.adjusted(3, 0, -3, 0),
                       int(c == 7 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[c]);
            x += w;
        }
        y += line;
        p.setFont(font);
    };
    row(statementHeadings(), true);
    for (const RateSegment &s : statement_.segments)
        row(statementRowTexts(s, statement_.rule), false);
    y += line / 2;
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
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *pr) { paint(*pr); });
    dialog.exec();
}

void StatementWindow::printNow()
{
    ctx_.printer->print(kTitle, [this](QPrinter &pr) { return paint(pr); });
}

void StatementWindow::saveAsPdf()
{
    QString file = ctx_.dialogs->saveFile(QStringLiteral("存为PDF"), ctx_.dataDir, QStringLiteral("PDF (*.pdf)"),
                                          loan_.name + kTitle + QStringLiteral(".pdf"));
    if (file.isEmpty())
        return;
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setDocName(kTitle);
    const bool ok = paint(printer) && QFileInfo(file).size() > 0;
    ctx_.dialogs->message(ok ? QStringLiteral("已存为PDF: ") + QDir::toNativeSeparators(file)
                             : QStringLiteral("存为PDF失败"));
}

}  // namespace hsb
