#include "press/cli/tool.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <ostream>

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

// Every usage message is the tool's own, made from what the parser found
// (the words left over, the options and their counts), never from the
// parser's English. The parser keeps the words it cannot place and takes
// every value of a repeated option, so that the tool can name them.
void LetTheToolSpeak(CLI::App& app) {
  app.allow_extras();
  for (CLI::Option* option : app.get_options()) {
    if (!option->get_positional() && option->get_expected_max() > 0) {
      option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
  }
}

// The option of `app` (or of the tool, which every command takes) that
// `word` names, if any.
const CLI::Option* OptionNamed(CLI::App& tool, CLI::App& app, const std::string& word) {
  const CLI::Option* option = app.get_option_no_throw(word);
  return option != nullptr ? option : tool.get_option_no_throw(word);
}

// What is wrong with the options' values before parsing: a value given to
// an option that takes none (the parser would read "--all=yes" as true),
// or none given to one that takes one. Past "--" every word is an operand.
void CheckOptionValues(const std::vector<std::string>& args, CLI::App& tool) {
  CLI::App* app = &tool;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return;
    if (app == &tool && !word.starts_with('-')) {
      if (CommandNamed(word) != nullptr) app = tool.get_subcommand(word);
      continue;
    }
    if (!word.starts_with('-') || word == "-") continue;
    const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, equals);
    const CLI::Option* option = OptionNamed(tool, *app, name);
    if (option == nullptr || option->get_positional()) continue;
    const std::string shown = option->get_name();
    if (option->get_expected_max() == 0 && equals != std::string::npos) {
      throw UsageError("option " + shown + " takes no value");
    }
    const bool valueFollows = equals != std::string::npos
                                  ? equals + 1 < word.size()
                                  : i + 1 < args.size() && (!args[i + 1].starts_with('-') || args[i + 1] == "-");
    if (option->get_expected_min() > 0 && !valueFollows) {
      throw UsageError("option " + shown + " needs a value");
    }
  }
}

// The first word the parser left over, named: an unknown option alone
// (what follows it may be its value), otherwise every operand too many.
void RefuseLeftOvers(const std::vector<std::string>& args, const CLI::App& app) {
  std::vector<std::string> left = app.remaining();
  const bool separated = std::find(left.begin(), left.end(), "--") != left.end();
  std::erase(left, "--");
  if (left.empty()) return;
  const auto separator = std::find(args.begin(), args.end(), "--");
  const bool anOption = left.front().starts_with('-') && left.front() != "-" &&
                        std::find(args.begin(), separator, left.front()) != separator;
  if (anOption && !separated) throw UsageError("unknown option " + left.front());
  std::string listed;
  for (const std::string& word : left) listed += (listed.empty() ? "" : " ") + word;
  throw UsageError("too many arguments: " + listed);
}

void RefuseRepeats(const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    if (!option->get_positional() && option->get_expected_max() > 0 && option->count() > 1) {
      throw UsageError("option " + option->get_name() + " given more than once");
    }
  }
}

// The operand the chosen command (or the tool) still needs.
std::string Missing(const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_required() && option->count() == 0) return option->get_name() + " is required";
  }
  return "something the command needs is missing";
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
  LetTheToolSpeak(tool);
  std::vector<Parsed> parsed;
  for (const Command& command : Commands) {
    CLI::App* app = tool.add_subcommand(std::string(command.name));
    app->set_help_flag("-h,--help");
    parsed.push_back({app, command.define(*app)});
    LetTheToolSpeak(*app);
  }
  CheckOptionValues(args, tool);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    tool.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    const std::vector<CLI::App*> chosen = tool.get_subcommands();
    io.out << (chosen.empty() ? ToolHelp : CommandNamed(chosen.front()->get_name())->help);
    return PressDone;
  } catch (const CLI::RequiredError&) {
    // A missing operand is the last thing a reader of the line meets: a
    // word the parser could not place comes before it.
    const std::vector<CLI::App*> chosen = tool.get_subcommands();
    CLI::App& app = chosen.empty() ? tool : *chosen.front();
    RefuseLeftOvers(args, tool);
    RefuseLeftOvers(args, app);
    throw UsageError(Missing(app));
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());  // none of our options can meet another
  }
  const std::vector<CLI::App*> chosen = tool.get_subcommands();
  CLI::App& app = chosen.empty() ? tool : *chosen.front();
  RefuseLeftOvers(args, tool);
  RefuseLeftOvers(args, app);
  RefuseRepeats(app);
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
