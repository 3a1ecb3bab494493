#pragma once

namespace qel {

// The whole program over a terminal on the given descriptors: returns the
// exit status, with the terminal restored on every road. The environment
// tells what kind of terminal it is (TERM, COLORTERM, STY, TMUX).
int RunReader(int inputFd, int outputFd);

}  // namespace qel
