// hesuibu-admin: the administrator's command-line tool. Every subcommand
// takes --data-dir DIR, prints errors to stderr and returns 1 on failure
// without changing anything.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace hsb::admin {

struct Args {
    QString command;
    QStringList positional;
    QMap<QString, QString> options;  // "--key value" and "--key=value", without the dashes
    QString dataDir;                 // --data-dir, or the program's data folder
    QString option(const QString &name, const QString &def = QString()) const
    {
        return options.value(name, def);
    }
};

// Splits argv (without the program name); false with a message on error.
bool parseArgs(const QStringList &argv, Args &args, QString &error);
int run(const QStringList &argv, QTextStream &out, QTextStream &err);

int cmdInit(const Args &a, QTextStream &out, QTextStream &err);
int cmdDump(const Args &a, QTextStream &out, QTextStream &err);
int cmdImport(const Args &a, QTextStream &out, QTextStream &err);
int cmdBytes(const Args &a, QTextStream &out, QTextStream &err);  // pack, unpack, encipher, decipher
int cmdInterest(const Args &a, QTextStream &out, QTextStream &err);
int cmdRateInterest(const Args &a, QTextStream &out, QTextStream &err);

}  // namespace hsb::admin
