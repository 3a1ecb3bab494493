#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/failure.h"

namespace qel::testing {

// The what() of the qel::Failure that `action` raises, or "(none)" when it
// raises none, so a test can say both that it failed and why.
template <typename Action>
std::string FailureText(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(none)";
}

// Long lines as runs, "30000*a 2*b", so that a mismatch reads in one line.
inline std::string Runs(const std::string& text) {
  std::string runs;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find_first_not_of(text[at], at), text.size());
    if (!runs.empty()) runs += ' ';
    runs += std::to_string(end - at) + '*' + text[at];
    at = end;
  }
  return runs;
}

// A field in quotes with control bytes as \xNN, fit for a test's name.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const unsigned char c : text) {
    if (c >= 32 && c < 127) {
      quoted += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      quoted += hex;
    }
  }
  return quoted + '"';
}

}  // namespace qel::testing
