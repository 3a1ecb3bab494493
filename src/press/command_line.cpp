/*
 * Splits a command's arguments by its shape. Each known option takes the next word as its value.
 * Any other word that starts with '-' and is longer than one character is refused. All remaining
 * words are operands, and their count must equal the shape's count exactly.
 */
#include "press/command_line.h"

#include <algorithm>

#include "press/errors.h"

namespace qel {

std::string CommandLine::Option(std::string_view name, std::string_view otherwise) const {
  const auto it = options.find(name);
  return std::string(it == options.end() ? otherwise : it->second);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const CommandShape& shape) {
  // "--help" anywhere, even where it would be an option's value, wins and skips every other check.
  if (std::find(args.begin(), args.end(), "--help") != args.end()) return CommandLine{{}, {}, true};
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool known = std::find(shape.options.begin(), shape.options.end(), arg) != shape.options.end();
    if (!known && arg.size() > 1 && arg[0] == '-') throw UsageError("unknown option " + arg);
    if (!known) {
      line.operands.push_back(arg);
      continue;
    }
    if (i + 1 == args.size()) throw UsageError("option " + arg + " needs a value");
    // emplace fails on a second use of the same option, which is refused here.
    if (!line.options.emplace(arg, args[++i]).second) throw UsageError("option " + arg + " given twice");
  }
  if (line.operands.size() != shape.operands) {
    throw UsageError(line.operands.size() < shape.operands ? "too few arguments" : "too many arguments");
  }
  return line;
}

}  // namespace qel
