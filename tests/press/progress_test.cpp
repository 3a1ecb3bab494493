// The progress line of long work: on a terminal only, only once the work
// has taken longer than ShowAfter, and gone when the work ends.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "press/cli/progress.h"

namespace qel::press_test {
namespace {

using namespace std::chrono_literals;

TEST(ProgressLine, ShowsOnATerminalOnlyAfterTwoSecondsAndIsErasedAtTheEnd) {
  struct Case {
    bool terminal;
    std::chrono::milliseconds firstReport, secondReport;
    std::string shown;
  };
  const Case cases[] = {
      {true, 500ms, 1999ms, ""},                                        // quick work shows nothing
      {true, 500ms, 2000ms, "\rqel-press: work: 7\x1b[K\r\x1b[K"},      // from the bound on
      {true, 2500ms, 3000ms, "\rqel-press: work: 3\x1b[K\rqel-press: work: 7\x1b[K\r\x1b[K"},
      {false, 2500ms, 9000ms, ""},                                      // never on a pipe or a file
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    auto now = std::chrono::steady_clock::time_point{};
    {
      const auto start = now;
      ProgressLine line(out, c.terminal, "work:", [&now] { return now; });
      now = start + c.firstReport;
      line.Report(3);
      now = start + c.secondReport;
      line.Report(7);
    }
    EXPECT_EQ(out.str(), c.shown) << c.terminal << " " << c.firstReport.count() << " " << c.secondReport.count();
  }
}

}  // namespace
}  // namespace qel::press_test
