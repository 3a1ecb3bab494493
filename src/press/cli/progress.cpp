#include "press/cli/progress.h"

namespace qel {

ProgressLine::ProgressLine(std::ostream& out, bool terminal, std::string_view what, Clock now)
    : out_(out), terminal_(terminal), what_(what), now_(std::move(now)), start_(now_()) {}

ProgressLine::~ProgressLine() {
  // Back to the line's start and erased: the messages that follow begin there.
  if (shown_) out_ << "\r\x1b[K" << std::flush;
}

void ProgressLine::Report(std::size_t done) {
  if (!terminal_ || (!shown_ && now_() - start_ < ShowAfter)) return;
  shown_ = true;
  out_ << "\rqel-press: " << what_ << ' ' << done << "\x1b[K" << std::flush;
}

}  // namespace qel
