// The interest statement of the calculator's loan: the rate-table interest
// stretch by stretch, with its totals, shown and printed (preview, printer,
// PDF file). The window only shows what interest/statement.h computes.
#pragma once

#include <QDialog>

#include "interest/statement.h"

class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QTableWidget;

namespace hsb {

struct AppContext;

class StatementWindow : public QDialog {
    Q_OBJECT
public:
    // The statement of `loan` as of the context's clock, its table read from
    // the data folder.
    StatementWindow(AppContext &ctx, const StatementLoan &loan, QWidget *parent = nullptr);

    const RateStatement &statement() const { return statement_; }
    QTableWidget *table() const { return table_; }
    QLabel *totalLabel() const { return total_; }
    QPushButton *previewButton() const { return preview_; }
    QPushButton *printButton() const { return print_; }
    QPushButton *pdfButton() const { return pdf_; }
    QPushButton *closeButton() const { return close_; }

    // Draws the statement onto the printer's pages; false when painting fails.
    bool paint(QPrinter &printer) const;
    void printPreview();
    void printNow();
    void saveAsPdf();

private:
    AppContext &ctx_;
    StatementLoan loan_;
    RateStatement statement_;
    QTableWidget *table_;
    QLabel *head_, *total_;
    QPushButton *preview_, *print_, *pdf_, *close_;
};

}  // namespace hsb
