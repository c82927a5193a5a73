// The desktop program's entry: one run over one data folder.
#pragma once

namespace hsb {

int runProgram(int argc, char **argv);

}  // namespace hsb
