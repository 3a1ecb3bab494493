/*
 * Runs the reader on the standard streams; ReaderMain's result is the exit status.
 */
#include <cstdio>
#include <unistd.h>

#include "reader/command_line.h"

int main(int argc, char** argv) {
  const qel::ReaderEnvironment env{STDIN_FILENO, STDOUT_FILENO, qel::TerminalNames::FromEnvironment()};
  // Only the words after the program's name are passed on.
  return qel::ReaderMain({argv + 1, argv + argc}, env, stdout, stderr);
}
