// A stand-in for the printer: every job is painted into a PDF file in a
// temporary folder and recorded, so window tests can look at what would
// have been printed without a dialog.
#pragma once

#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>

#include "core/seams.h"

namespace hsb::test {

class FakePrinter : public Printer {
public:
    struct Job {
        QString title;
        QString pdfPath;
        bool painted = false;
    };
    // False makes the next print behave as a cancelled dialog.
    bool accept = true;
    QList<Job> jobs;

    bool print(const QString &title, const std::function<bool(QPrinter &)> &paint) override
    {
        if (!accept)
            return false;
        Job job;
        job.title = title;
        job.pdfPath = dir_.filePath(QStringLiteral("job%1.pdf").arg(jobs.size() + 1));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(job.pdfPath);
        printer.setDocName(title);
        job.painted = paint(printer);
        jobs << job;
        return job.painted;
    }

private:
    QTemporaryDir dir_;
};

}  // namespace hsb::test
