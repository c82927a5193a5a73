// The admin tool's backup commands: write a bundle (to a removable drive or
// a given folder), verify a bundle, restore one.
#pragma once

#include "core/admincommand.h"

namespace hsb::admin {

int cmdBackup(const Args &a, QTextStream &out, QTextStream &err);   // backup [--to DIR]
int cmdVerify(const Args &a, QTextStream &out, QTextStream &err);   // verify BUNDLE
int cmdRestore(const Args &a, QTextStream &out, QTextStream &err);  // restore BUNDLE

}  // namespace hsb::admin
