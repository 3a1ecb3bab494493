#pragma once

#include <functional>
#include <string_view>

#include "press/cli/commands.h"

namespace CLI {
class App;
}

namespace qel {

// A command's work, once its arguments are read: its exit status.
using CommandRun = std::function<int(PressIo&)>;

// Declares a command's operands and options on `command`, its subcommand
// of the command line, and returns the run that reads their values.
using CommandDefinition = CommandRun (*)(CLI::App& command);

// A row of the table of commands in commands.cpp.
struct Command {
  std::string_view name;
  std::string_view help;  // what `qel-press NAME --help` prints
  CommandDefinition define;
};

CommandRun DefineBuild(CLI::App& command);
CommandRun DefineCheck(CLI::App& command);
CommandRun DefineList(CLI::App& command);
CommandRun DefineShow(CLI::App& command);
CommandRun DefinePreview(CLI::App& command);
// `qel-press web FILE [-o OUT]`: refuses an issue that check finds errors
// in, with check's messages; prints its warnings and writes the page.
CommandRun DefineWeb(CLI::App& command);

}  // namespace qel
