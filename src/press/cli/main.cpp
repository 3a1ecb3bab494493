/*
 * Gathers the standard streams, whether output and error are terminals, the NO_COLOR setting and
 * standard input's identity into PressIo, then runs the arguments after the program name.
 */
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "press/cli/commands.h"

int main(int argc, char** argv) {
  const char* noColor = std::getenv("NO_COLOR");
  qel::PressIo io{std::cin, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1,
                  noColor != nullptr && *noColor != '\0', qel::IdentityOf(STDIN_FILENO), ::isatty(STDERR_FILENO) == 1};
  return qel::RunPress({argv + 1, argv + argc}, io);
}
