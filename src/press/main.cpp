/*
 * Runs RunPress on the arguments after the program's name, with the standard streams.
 */
#include <iostream>

#include "press/commands.h"

int main(int argc, char** argv) { return qel::RunPress({argv + 1, argv + argc}, std::cout, std::cerr); }
