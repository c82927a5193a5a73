// hesuibu-admin: the administrator's command-line tool. It parses the
// arguments and hands them to the command's subsystem; every command takes
// --data-dir DIR, prints errors to stderr and returns 1 on failure without
// changing anything.
#pragma once

#include "core/admincommand.h"

namespace hsb::admin {

int run(const QStringList &argv, QTextStream &out, QTextStream &err);

int cmdInit(const Args &a, QTextStream &out, QTextStream &err);

}  // namespace hsb::admin
