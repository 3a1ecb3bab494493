#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/terminal_io.h"

namespace qel {

// A scripted terminal for tests. Wait hands out queued events on a fake
// clock that only Wait moves: an event due within the timeout is handed out
// (the clock going to its time), otherwise the whole timeout passes. Every
// Write and every Wait is recorded. A blocking Wait (-1) with nothing left
// in the script hangs up, so a test that runs out of keys ends with
// ProgramEnd{129} instead of hanging.
class FakeTerminal final : public TerminalIo {
 public:
  struct WaitCall {
    int timeoutMs;
    std::size_t writesBefore;  // frames already written when the wait began
  };

  explicit FakeTerminal(int rows = 25, int columns = 80) : size_{rows, columns} {}

  // Bytes the user types, now or at atMs. Events keep the order they are
  // queued in; one queued for a time before an earlier-queued one waits for it.
  void Type(std::string bytes) { TypeAt(now_, std::move(bytes)); }
  void TypeAt(std::int64_t atMs, std::string bytes) {
    TerminalEvent event;
    event.kind = TerminalEvent::Kind::Input;
    event.bytes = std::move(bytes);
    Queue(atMs, std::move(event));
  }
  // The terminal takes this size, and says so, at atMs.
  void ResizeAt(std::int64_t atMs, int rows, int columns) {
    Queue(atMs, Event(TerminalEvent::Kind::Resized), TerminalSize{rows, columns});
  }
  void Resize(int rows, int columns) { ResizeAt(now_, rows, columns); }
  void Signal(int signal) {
    TerminalEvent event = Event(TerminalEvent::Kind::Signalled);
    event.signal = signal;
    Queue(now_, std::move(event));
  }
  void HangUp() { Queue(now_, Event(TerminalEvent::Kind::HungUp)); }
  void Resume() { Queue(now_, Event(TerminalEvent::Kind::Resumed)); }

  // What the program did to the terminal.
  const std::vector<std::string>& Writes() const { return writes_; }
  std::string Output() const {
    std::string all;
    for (const std::string& w : writes_) all += w;
    return all;
  }
  // Everything written from write number `first` on.
  std::string OutputFrom(std::size_t first) const {
    std::string all;
    for (std::size_t i = first; i < writes_.size(); ++i) all += writes_[i];
    return all;
  }
  const std::vector<WaitCall>& Waits() const { return waits_; }
  int KeyboardPushes() const { return keyboardPushes_; }
  bool ScriptDone() const { return script_.empty(); }

  void Write(std::string_view bytes) override { writes_.emplace_back(bytes); }
  TerminalEvent Wait(int timeoutMs) override {
    waits_.push_back({timeoutMs, writes_.size()});
    if (!script_.empty() && (timeoutMs < 0 || script_.front().atMs <= now_ + timeoutMs)) {
      Scripted next = std::move(script_.front());
      script_.pop_front();
      now_ = std::max(now_, next.atMs);
      if (next.size.rows > 0) size_ = next.size;
      return next.event;
    }
    if (timeoutMs < 0) return Event(TerminalEvent::Kind::HungUp);
    now_ += timeoutMs;
    return Event(TerminalEvent::Kind::Timeout);
  }
  TerminalSize Size() override { return size_; }
  std::int64_t NowMs() override { return now_; }
  void PushKeyboardProtocol() override { ++keyboardPushes_; }

 private:
  struct Scripted {
    std::int64_t atMs;
    TerminalEvent event;
    TerminalSize size;  // rows 0: unchanged
  };

  static TerminalEvent Event(TerminalEvent::Kind kind) {
    TerminalEvent event;
    event.kind = kind;
    return event;
  }
  void Queue(std::int64_t atMs, TerminalEvent event, TerminalSize size = {}) {
    if (!script_.empty()) atMs = std::max(atMs, script_.back().atMs);
    script_.push_back({atMs, std::move(event), size});
  }

  TerminalSize size_;
  std::int64_t now_ = 0;
  std::deque<Scripted> script_;
  std::vector<std::string> writes_;
  std::vector<WaitCall> waits_;
  int keyboardPushes_ = 0;
};

}  // namespace qel
