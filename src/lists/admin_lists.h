// The admin tool's list command: builds a list as its menu command does and
// prints what the list window shows as JSON, optionally writing the
// spreadsheet export too.
#pragma once

#include "core/admincommand.h"

namespace hsb::admin {

// hesuibu-admin list NAME [--sort K] [--xls FILE]
int cmdList(const Args &a, QTextStream &out, QTextStream &err);

}  // namespace hsb::admin
