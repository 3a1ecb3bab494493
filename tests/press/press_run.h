#pragma once

// qel-press run in the test's process, as a shell would run it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "press/cli/commands.h"

namespace qel::press_test {

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Standard input and what the tool is told of its standard streams.
struct Stdio {
  Stdio(std::string in = "", bool outIsTerminal = false, bool noColor = false, std::optional<FileId> inFile = {})
      : in(std::move(in)), outIsTerminal(outIsTerminal), noColor(noColor), inFile(inFile) {}
  std::string in;
  bool outIsTerminal;
  bool noColor;
  std::optional<FileId> inFile;
};

inline Result Press(const std::vector<std::string>& args, const Stdio& stdio = {}) {
  std::istringstream in(stdio.in);
  std::ostringstream out, err;
  PressIo io{in, out, err, stdio.outIsTerminal, stdio.noColor, stdio.inFile};
  const int status = RunPress(args, io);
  return {status, out.str(), err.str()};
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Messages on standard error: each one line that names the tool.
inline void ExpectMessages(const std::string& err, std::size_t count) {
  const std::vector<std::string> lines = Lines(err);
  EXPECT_EQ(lines.size(), count) << err;
  EXPECT_TRUE(err.ends_with('\n')) << err;
  for (const std::string& line : lines) EXPECT_THAT(line, ::testing::StartsWith("qel-press: "));
}

inline std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A working directory for the test's length.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

}  // namespace qel::press_test
