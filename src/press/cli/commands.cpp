#include "press/cli/commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <ostream>
#include <sstream>

#include "press/cli/command.h"
#include "press/cli/errors.h"
#include "press/cli/help.h"
#include "press/cli/messages.h"
#include "version.h"

namespace qel {
namespace {

// The commands: a new one is a definition (see command.h), its help text,
// a row here and a line in ToolHelp.
const auto Commands = std::to_array<Command>({
    {"build", BuildHelp, DefineBuild},
    {"check", CheckHelp, DefineCheck},
    {"list", ListHelp, DefineList},
    {"show", ShowHelp, DefineShow},
    {"preview", PreviewHelp, DefinePreview},
    {"web", WebHelp, DefineWeb},
});

const Command* CommandNamed(std::string_view name) {
  for (const Command& command : Commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Whether `word` stands after "--" in `args`, where every word is an operand.
bool AfterTheSeparator(const std::vector<std::string>& args, const std::string& word) {
  const auto separator = std::find(args.begin(), args.end(), "--");
  return separator != args.end() && std::find(separator + 1, args.end(), word) != args.end();
}

// CLI11's message in the words of the rest of the tool.
std::string UsageText(const CLI::ParseError& error, const std::vector<std::string>& args) {
  const std::string text = error.what();
  const std::size_t colon = text.find(": ");
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && colon != std::string::npos) {
    // CLI11 lists them last first.
    std::vector<std::string> extras;
    std::istringstream words(text.substr(colon + 2));
    for (std::string word; words >> word;) extras.insert(extras.begin(), word);
    // Past "--" every word is an operand.
    const bool separated = !extras.empty() && extras.front() == "--";
    if (separated) extras.erase(extras.begin());
    if (extras.empty()) return text;
    // An unknown option is named alone: what follows it may be its value.
    if (!separated && extras.front().starts_with('-') && !AfterTheSeparator(args, extras.front())) {
      return "unknown option " + extras.front();
    }
    std::string listed;
    for (const std::string& word : extras) listed += (listed.empty() ? "" : " ") + word;
    return "too many arguments: " + listed;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && colon != std::string::npos) {
    const std::string option = text.substr(0, colon);
    if (text.ends_with("missing")) return "option " + option + " needs a value";
    if (text.find("At Most") != std::string::npos) return "option " + option + " given more than once";
  }
  return text;
}

// CLI11 takes "--flag=value", reading the value as true or false; as in
// qel-reader, an option that takes no value is not given one.
void RefuseFlagValues(const std::vector<std::string>& args, CLI::App& tool) {
  CLI::App* app = &tool;
  for (const std::string& word : args) {
    if (word == "--") return;
    if (app == &tool && !word.starts_with('-')) {
      if (CommandNamed(word) != nullptr) app = tool.get_subcommand(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    if (!word.starts_with("--") || equals == std::string::npos) continue;
    const std::string name = word.substr(0, equals);
    const CLI::Option* option = app->get_option_no_throw(name);
    if (option == nullptr) option = tool.get_option_no_throw(name);
    if (option != nullptr && option->get_expected_max() == 0) throw UsageError("option " + name + " takes no value");
  }
}

struct Parsed {
  CLI::App* app;
  CommandRun run;
};

int RunCommand(const std::vector<std::string>& args, PressIo& io) {
  if (args.empty()) throw UsageError("no command");
  if (!args[0].starts_with('-') && CommandNamed(args[0]) == nullptr) {
    throw UsageError("unknown command \"" + args[0] + "\"");
  }
  CLI::App tool("qel-press");
  tool.set_help_flag("-h,--help");
  bool version = false;
  tool.add_flag("-V,--version", version);
  tool.require_subcommand(0, 1);
  std::vector<Parsed> parsed;
  for (const Command& command : Commands) {
    CLI::App* app = tool.add_subcommand(std::string(command.name));
    app->set_help_flag("-h,--help");
    parsed.push_back({app, command.define(*app)});
  }
  RefuseFlagValues(args, tool);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    tool.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    const std::vector<CLI::App*> chosen = tool.get_subcommands();
    io.out << (chosen.empty() ? ToolHelp : CommandNamed(chosen.front()->get_name())->help);
    return PressDone;
  } catch (const CLI::ParseError& e) {
    throw UsageError(UsageText(e, args));
  }
  if (version) {
    io.out << "qel-press " QEL_VERSION "\n";
    return PressDone;
  }
  for (const Parsed& command : parsed) {
    if (command.app->parsed()) return command.run(io);
  }
  throw UsageError("no command");
}

// Where to read more after a usage error: the command's own help when the
// command is known.
std::string HelpHint(const std::vector<std::string>& args) {
  if (!args.empty() && CommandNamed(args[0]) != nullptr) return "qel-press " + args[0] + " --help";
  return "qel-press --help";
}

}  // namespace

int RunPress(const std::vector<std::string>& args, PressIo& io) {
  int status = PressProblems;
  try {
    status = RunCommand(args, io);
  } catch (const UsageError& e) {
    io.err << SafeLine("qel-press: " + std::string(e.what()) + "; try '" + HelpHint(args) + "'") << '\n';
    return PressUsage;
  } catch (const std::exception& e) {
    io.err << SafeLine("qel-press: " + std::string(e.what())) << '\n';
    return PressProblems;
  }
  io.out.flush();
  if (!io.out) {
    io.err << "qel-press: cannot write the output\n";
    return PressProblems;
  }
  return status;
}

}  // namespace qel
