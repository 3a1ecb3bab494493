#pragma once

#include <termios.h>

#include <cstring>
#include <string>

namespace qel {

// The parts in which two terminal settings differ, "" when they agree in
// every flag, every control character and both speeds.
inline std::string TermiosDifferences(const termios& now, const termios& before) {
  std::string differences;
  auto differ = [&](bool different, const char* part) {
    if (different) differences += differences.empty() ? part : std::string(", ") + part;
  };
  differ(now.c_iflag != before.c_iflag, "c_iflag");
  differ(now.c_oflag != before.c_oflag, "c_oflag");
  differ(now.c_cflag != before.c_cflag, "c_cflag");
  differ(now.c_lflag != before.c_lflag, "c_lflag");
  differ(std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) != 0, "c_cc");
  differ(cfgetispeed(&now) != cfgetispeed(&before), "input speed");
  differ(cfgetospeed(&now) != cfgetospeed(&before), "output speed");
  return differences;
}

}  // namespace qel
