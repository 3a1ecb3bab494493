#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

namespace qel::press_test {

// fixtures::AssembleIssue with index lines written as text: "@k" at the end
// of a line stands for a blank and the first byte of body k (1 to 9).
inline std::string Assemble(const std::vector<std::string>& index, const std::vector<std::string>& bodies) {
  std::vector<fixtures::IndexLine> lines;
  for (const std::string& line : index) {
    const std::size_t at = line.find('@');
    if (at == std::string::npos) {
      lines.push_back({line});
    } else {
      lines.push_back({line.substr(0, at), line.at(at + 1) - '0'});
    }
  }
  return fixtures::AssembleIssue(lines, bodies);
}

}  // namespace qel::press_test
