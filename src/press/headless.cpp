#include "press/headless.h"

#include "console/console.h"
#include "reader/reader.h"

namespace qel {

TerminalEvent HeadlessTerminal::Wait(int timeoutMs) {
  TerminalEvent event;
  if (timeoutMs >= 0) {
    now_ += timeoutMs;
    event.kind = TerminalEvent::Kind::Timeout;
  } else if (keys_.empty()) {
    event.kind = TerminalEvent::Kind::HungUp;
  } else {
    event.kind = TerminalEvent::Kind::Input;
    event.bytes = std::move(keys_.front());
    keys_.pop_front();
  }
  return event;
}

HeadlessRun RunHeadless(NewsStore& store, const std::vector<std::string>& keys) {
  HeadlessTerminal terminal(keys);
  Console console(terminal, ColorMode::Ansi16);
  Reader reader(console, store);
  try {
    reader.ReaderMainLoop();
  } catch (const ProgramEnd& end) {
    return {console.screen(), end.status};
  }
}

}  // namespace qel
