// The admin tool's byte-format commands: pack, unpack, encipher, decipher.
#pragma once

#include "core/admincommand.h"

namespace hsb::admin {

int cmdBytes(const Args &a, QTextStream &out, QTextStream &err);  // pack, unpack, encipher, decipher

}  // namespace hsb::admin
