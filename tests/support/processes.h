// Whether a process still runs, for tests that end other programs.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace hsb::test {

// True while process `pid` exists and is no zombie waiting to be reaped.
inline bool processRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close > 0 && s.size() > close + 2 && s.at(close + 2) != 'Z';
}

}  // namespace hsb::test
