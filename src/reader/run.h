#pragma once

#include <filesystem>

#include "console/terminal.h"

namespace qel {

// The whole program over a terminal on the given descriptors, reading the
// data file at `dataFile`: returns the exit status, with the terminal
// restored on every road. `names` tell what kind of terminal it is.
int RunReader(int inputFd, int outputFd, const TerminalNames& names, const std::filesystem::path& dataFile);

}  // namespace qel
