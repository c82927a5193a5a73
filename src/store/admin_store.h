// The admin tool's record-store commands: dump a store as JSON, import loans
// from a CSV file.
#pragma once

#include "core/admincommand.h"

namespace hsb::admin {

int cmdDump(const Args &a, QTextStream &out, QTextStream &err);
int cmdImport(const Args &a, QTextStream &out, QTextStream &err);

}  // namespace hsb::admin
