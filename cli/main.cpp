/*
 * Hands the arguments, and whether standard output is a terminal, to runCli.
 */
#include <unistd.h>

#include <iostream>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return quorvex::cli::runCli(args, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
}
