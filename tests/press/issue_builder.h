#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qel::press_test {

// A data file from its index lines and its article bodies (each with its
// own line ends and "###", or without them on purpose). "@k" in an index
// line stands for the first byte of body k as a blank and five digits.
inline std::string Assemble(const std::vector<std::string>& index, const std::vector<std::string>& bodies) {
  constexpr std::size_t Placeholder = 2, Field = 6;
  std::size_t indexSize = 2;  // the empty line
  for (const std::string& line : index) {
    indexSize += line.size() + 2;
    if (line.find('@') != std::string::npos) indexSize += Field - Placeholder;
  }
  std::vector<std::size_t> starts;
  std::size_t next = indexSize + 1;
  for (const std::string& body : bodies) {
    starts.push_back(next);
    next += body.size();
  }
  std::string file;
  for (std::string line : index) {
    if (const std::size_t at = line.find('@'); at != std::string::npos) {
      char field[Field + 1];
      std::snprintf(field, sizeof field, " %05zu", starts.at(static_cast<std::size_t>(line[at + 1] - '1')));
      line.replace(at, Placeholder, field);
    }
    file += line + "\r\n";
  }
  file += "\r\n";
  for (const std::string& body : bodies) file += body;
  return file;
}

}  // namespace qel::press_test
