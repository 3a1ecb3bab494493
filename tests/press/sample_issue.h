/*
 * Reads files whole for the tests and gives the committed sample issue, found under the source
 * folder that the build supplies as QEL_SOURCE_DIR.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qel::press_test {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::filesystem::path SourceDir() { return QEL_SOURCE_DIR; }

// The committed sample issue, examples/NEWS0001.QEL.
inline std::string SampleIssue() { return ReadFile(SourceDir() / "examples" / "NEWS0001.QEL"); }

}  // namespace qel::press_test
