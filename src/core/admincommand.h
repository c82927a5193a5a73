// What every command of hesuibu-admin shares: its parsed arguments and the
// small helpers for files and JSON output. Each subsystem keeps its own
// commands beside its logic (a function of this shape); the tool in app only
// parses the arguments and dispatches. A command prints errors to stderr
// and returns 1 on failure without changing anything.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace hsb::admin {

struct Args {
    QString command;
    QStringList positional;
    QMap<QString, QString> options;  // "--key value" and "--key=value", without the dashes; a flag
                                     // ("--segments") stands alone and holds "1"
    QString dataDir;                 // --data-dir, or the program's data folder
    QString option(const QString &name, const QString &def = QString()) const
    {
        return options.value(name, def);
    }
};

using Command = int (*)(const Args &, QTextStream &out, QTextStream &err);

// Splits argv (without the program name); false with a message on error.
bool parseArgs(const QStringList &argv, Args &args, QString &error);

// A file named on the command line: a bare name means the file in the data folder.
QString resolveFile(const Args &a, const QString &name);
// Whole-file read and atomic write, reporting failures on err.
bool readFile(const QString &path, QByteArray &out, QTextStream &err);
bool writeFile(const QString &path, const QByteArray &data, QTextStream &err);
// Opens a regular file (never a device or a pipe) to be read in steps.
bool openInputFile(const QString &path, QFile &file, QTextStream &err);
// One compact JSON object on a line.
void printJson(QTextStream &out, const QJsonObject &obj);
// A required option; reported missing on err otherwise.
std::optional<QString> required(const Args &a, const QString &name, QTextStream &err);

}  // namespace hsb::admin
