#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string_view>

namespace qel {

// One line on a terminal that tells how far long work has gone: shown only
// once the work has taken longer than ShowAfter, rewritten in place, and
// erased when the work ends. Nothing at all where `terminal` is false, so
// that a log or a pipe never holds it.
class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds ShowAfter{2};

  ProgressLine(std::ostream& out, bool terminal, std::string_view what, Clock now = std::chrono::steady_clock::now);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

  void Report(std::size_t done);

 private:
  std::ostream& out_;
  bool terminal_;
  std::string_view what_;
  Clock now_;
  std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
};

}  // namespace qel
