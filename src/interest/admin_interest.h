// The admin tool's interest commands: one segment of the interest calculator,
// and the rate-table interest of a loan.
#pragma once

#include "core/admincommand.h"

namespace hsb::admin {

int cmdInterest(const Args &a, QTextStream &out, QTextStream &err);
// rate-interest … [--segments]: with --segments, each stretch too.
int cmdRateInterest(const Args &a, QTextStream &out, QTextStream &err);
// statement --record N [--today DATE]: the rate-table interest of a loan of
// the ledger, stretch by stretch.
int cmdStatement(const Args &a, QTextStream &out, QTextStream &err);

}  // namespace hsb::admin
