#include <unistd.h>

#include "reader/run.h"

int main() { return qel::RunReader(STDIN_FILENO, STDOUT_FILENO); }
