// A run of the administrator's tool as a separate process, for the tests
// that drive it from outside (HSB_ADMIN_BIN is the built program).
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace hsb::test {

struct AdminRun {
    int code = -1;  // the exit code; -1 when the program did not finish
    QString out, err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// Runs hesuibu-admin with `args` and waits for it to end. A run that has
// not ended after two minutes (the slowest command on a loaded machine
// takes a fraction of that) is killed and reported with code -1, so a
// command that hangs fails its test instead of stalling the suite.
inline AdminRun runAdmin(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(HSB_ADMIN_BIN), args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace hsb::test
