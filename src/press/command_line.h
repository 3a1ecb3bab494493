#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// What a command accepts: a fixed number of operands and options that
// each take a value.
struct CommandShape {
  std::size_t operands;
  std::vector<std::string_view> options;
};

struct CommandLine {
  std::vector<std::string> operands;
  std::map<std::string, std::string, std::less<>> options;
  bool help = false;  // --help: the rest is not checked

  std::string Option(std::string_view name, std::string_view otherwise) const;
};

// The arguments after the command's name. Raises UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const CommandShape& shape);

}  // namespace qel
