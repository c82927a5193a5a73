// The admin tool's list command: builds a list as its menu command does and
// prints what the list window shows as JSON, optionally writing the
// spreadsheet export too; and the summary command over the live ledger or
// over several bundles.
#pragma once

#include "core/admincommand.h"

namespace hsb::admin {

// hesuibu-admin list NAME [--sort K] [--xls FILE]
int cmdList(const Args &a, QTextStream &out, QTextStream &err);

// hesuibu-admin summary [BUNDLE…] [--xls FILE] [--today DATE]: the ledger
// summary of the live ledger, or of each bundle side by side with their
// total.
int cmdSummary(const Args &a, QTextStream &out, QTextStream &err);

}  // namespace hsb::admin
