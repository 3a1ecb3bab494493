#pragma once

#include <filesystem>

namespace qel {

// The whole program over a terminal on the given descriptors, reading the
// data file at `dataFile`: returns the exit status, with the terminal
// restored on every road.
int RunReader(int inputFd, int outputFd, const char* colorTerm, const std::filesystem::path& dataFile);

}  // namespace qel
