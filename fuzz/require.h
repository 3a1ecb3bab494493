#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qel::fuzz {

// A property of the code under test does not hold: report it and abort, so
// that libFuzzer keeps the input as a crash.
[[noreturn]] inline void Broken(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "property broken: %.*s %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void Require(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) Broken(what, detail);
}

}  // namespace qel::fuzz
