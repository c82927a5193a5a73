// hesuibu-admin: scripted checks and migrations of an office's data.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "app/admin.h"
#include "grid/print/listprint.h"
#include "lists/admin_lists.h"

int main(int argc, char **argv)
{
    // Printing a list to PDF lays out text with fonts, which takes a GUI
    // application; the tool never shows a window, so it needs no display.
    bool printing = false;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--pdf") == 0 || qstrncmp(argv[i], "--pdf=", 6) == 0)
            printing = true;
    std::unique_ptr<QCoreApplication> app;
    if (printing) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
        hsb::admin::listPdfWriter() = [](const hsb::CellStore &cells, const QString &unitName,
                                         const QString &listTitle, hsb::DateTime today, const QString &file) {
            return hsb::writeListPdf(cells, hsb::listPrintTitle(unitName, listTitle, today), file);
        };
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("hesuibu"));
    QTextStream out(stdout), err(stderr);
    const int rc = hsb::admin::run(app->arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return rc;
}
