// hesuibu-admin: scripted checks and migrations of an office's data.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "app/admin.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hesuibu"));
    QTextStream out(stdout), err(stderr);
    const int rc = hsb::admin::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return rc;
}
