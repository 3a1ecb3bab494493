#pragma once

#include <sys/ioctl.h>
#include <termios.h>

namespace qel {

// Bytes in a terminal's input queue that no one has read. In canonical
// mode the count is of whole lines only, and a terminal's answer has no
// line end: it is counted with canonical mode off for a moment.
inline int QueuedInput(int fd) {
  termios now{};
  tcgetattr(fd, &now);
  termios counting = now;
  counting.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  tcsetattr(fd, TCSANOW, &counting);
  int queued = 0;
  ioctl(fd, FIONREAD, &queued);
  tcsetattr(fd, TCSANOW, &now);
  return queued;
}

}  // namespace qel
