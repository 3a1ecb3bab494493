#pragma once

#include <csignal>
#include <string>

namespace qel {

// While one lives, SIGINT, SIGTERM and SIGHUP first remove the file it has
// been told of, then end the process by the same signal, as they would
// have ended it without it: an interrupted write leaves no temporary file.
// A signal the process was started with ignored stays ignored. One at a
// time.
class SignalCleanup {
 public:
  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  // Keeps the three signals waiting while it lives, so that none lands
  // between a system call that makes or removes a file and the record of
  // it; they come once it ends.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    sigset_t before_;
  };

  // The file to remove from now on; call it under a Hold.
  void Remove(const std::string& path);
  // No file to remove any more; call it under a Hold.
  void Forget();

 private:
  std::string path_;
  struct sigaction before_[3];
};

}  // namespace qel
