#pragma once

namespace qel {

// The whole program over a terminal on the given descriptors: returns the
// exit status, with the terminal restored on every road.
int RunReader(int inputFd, int outputFd, const char* colorTerm);

}  // namespace qel
