#include "press/cli/signal_cleanup.h"

#include <array>
#include <atomic>
#include <unistd.h>

namespace qel {
namespace {

constexpr std::array<int, 3> Interrupts{SIGINT, SIGTERM, SIGHUP};

// Read by the handler: a lock-free atomic is safe to read there.
std::atomic<const char*> fileToRemove{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// Only async-signal-safe calls: unlink, sigaction, raise. The signal is
// blocked while its handler runs, so the raised one is taken, with its
// default action, as the handler returns.
extern "C" void RemoveAndEnd(int signal) {
  if (const char* path = fileToRemove.load()) ::unlink(path);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : Interrupts) sigaddset(&set, signal);
  return set;
}

}  // namespace

SignalCleanup::SignalCleanup() {
  struct sigaction handler {};
  handler.sa_handler = RemoveAndEnd;
  handler.sa_mask = InterruptSet();
  for (std::size_t i = 0; i < Interrupts.size(); ++i) {
    ::sigaction(Interrupts[i], nullptr, &before_[i]);
    if (before_[i].sa_handler != SIG_IGN) ::sigaction(Interrupts[i], &handler, nullptr);
  }
}

SignalCleanup::~SignalCleanup() {
  const Hold hold;
  fileToRemove.store(nullptr);
  for (std::size_t i = 0; i < Interrupts.size(); ++i) ::sigaction(Interrupts[i], &before_[i], nullptr);
}

SignalCleanup::Hold::Hold() {
  const sigset_t interrupts = InterruptSet();
  ::sigprocmask(SIG_BLOCK, &interrupts, &before_);
}

SignalCleanup::Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

void SignalCleanup::Remove(const std::string& path) {
  path_ = path;
  fileToRemove.store(path_.c_str());
}

void SignalCleanup::Forget() { fileToRemove.store(nullptr); }

}  // namespace qel
