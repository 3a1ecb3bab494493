// qel-press preview FILE [--keys KEYS] [--format ansi|html|text]
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "base/failure.h"
#include "press/cli/command.h"
#include "press/cli/errors.h"
#include "press/issue/headless.h"
#include "press/cli/input.h"
#include "press/cli/keys.h"
#include "press/cli/screen_format.h"
#include "reader/reader.h"

namespace qel {
namespace {

struct PreviewOptions {
  std::string file;
  std::string keys;
  std::string format;  // empty: not given
};

using Format = std::string (*)(const Screen&);

Format FormatNamed(const std::string& name) {
  if (name == "ansi") return ScreenAsAnsi;
  if (name == "html") return ScreenAsHtml;
  if (name == "text") return ScreenAsText;
  throw UsageError("unknown format \"" + name + "\"; the formats are ansi, html and text");
}

// Colour where it is seen: on a terminal, unless NO_COLOR asks for none.
std::string DefaultFormat(const PressIo& io) { return io.outIsTerminal && !io.noColor ? "ansi" : "text"; }

int Preview(const PreviewOptions& options, PressIo& io) {
  const Format format = FormatNamed(options.format.empty() ? DefaultFormat(io) : options.format);
  const std::vector<std::string> keys = ParseKeys(options.keys);
  const std::unique_ptr<NewsStore> store = StoreFor(options.file, io);
  // The reader would show its error screen; the editor more likely mistyped the name.
  try {
    store->Open();
  } catch (const Failure& failure) {
    throw ToolError(failure.what());
  }
  const HeadlessRun run = RunHeadless(*store, keys);
  io.out << format(run.screen);
  return run.status == ExitDamaged ? PressProblems : PressDone;
}

}  // namespace

CommandRun DefinePreview(CLI::App& command) {
  auto options = std::make_shared<PreviewOptions>();
  command.add_option("FILE", options->file)->required();
  command.add_option("--keys", options->keys);
  command.add_option("--format", options->format);
  return [options](PressIo& io) { return Preview(*options, io); };
}

}  // namespace qel
