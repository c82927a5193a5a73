// 禾穗簿: the loan officer's ledger.
#include "app/ui/program.h"

int main(int argc, char **argv)
{
    return hsb::runProgram(argc, argv);
}
