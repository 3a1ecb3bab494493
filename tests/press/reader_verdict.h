#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "console/console.h"
#include "fake_terminal.h"
#include "news/news_file.h"
#include "reader/reader.h"

namespace qel::press_test {

// The reader's own verdict on a data file: the real Reader, on a scripted
// terminal, opens every article in turn and pages it to its end (Enter, a
// key for every page and for the finish prompt, then Down), and at last
// quits. True when it never reached its error screen. Each line takes at
// least two bytes, so no article has more pages than the bound allows; the
// keys come later than the Esc delay apart.
inline bool ReaderShowsEveryArticle(NewsStore& store, std::size_t fileSize) {
  FakeTerminal terminal;
  const std::size_t pageKeys = fileSize / (2 * 21) + 2;
  std::int64_t at = 0;
  auto type = [&](const std::string& key) { terminal.TypeAt(at += 30, key); };
  for (int k = 1; k <= MaxArticles; ++k) {
    type("\r");
    for (std::size_t i = 0; i < pageKeys; ++i) type(" ");
    type("\x1b[B");
  }
  type("\x1b");
  Console console(terminal, ColorMode::Ansi16);
  Reader reader(console, store);
  try {
    reader.ReaderMainLoop();
  } catch (const ProgramEnd& end) {
    EXPECT_TRUE(end.status == ExitQuit || end.status == ExitDamaged) << "status " << end.status;
    return end.status == ExitQuit;
  }
}

}  // namespace qel::press_test
