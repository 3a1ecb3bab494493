// Arbitrary bytes as a data file, judged twice: by qel-press check, and by
// the reader itself in a headless session that opens every article and
// pages it to its end. They must agree on whether the reader shows every
// article without "Data File Not Found or Damaged".
#include <cstddef>
#include <cstdint>
#include <string>

#include "press/issue/check.h"
#include "press/issue/headless.h"
#include "reader/reader.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qel::MemoryNewsStore store(std::string(reinterpret_cast<const char*>(data), size));
  const bool pressSays = qel::CheckIssue(store).ReaderShowsEveryArticle();
  const int status = qel::WalkEveryArticle(store);
  qel::fuzz::Require(status == qel::ExitQuit || status == qel::ExitDamaged,
                     "the session ends by Esc or the error screen", std::to_string(status));
  const bool readerSays = status == qel::ExitQuit;
  qel::fuzz::Require(pressSays == readerSays, "qel-press check agrees with the reader",
                     readerSays ? "(the reader shows every article)" : "(the reader shows the error screen)");
  return 0;
}
