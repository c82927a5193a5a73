// The admin tool's collecting commands: the instalment schedule of a loan,
// for an auditor or a borrower who asks for the plan in writing.
#pragma once

#include "core/admincommand.h"

namespace hsb::admin {

int cmdSchedule(const Args &a, QTextStream &out, QTextStream &err);

}  // namespace hsb::admin
