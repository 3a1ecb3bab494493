#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pty_session.h"
#include "reader_texts.h"
#include "ssh_server.h"

namespace qel::ssh {

using namespace std::chrono_literals;

const std::string Up = "\x1b[A", Down = "\x1b[B", Enter = "\r", Esc = "\x1b";
using reader_texts::ErrorText;
using reader_texts::FinishPrompt;
using reader_texts::MenuTitle;
using reader_texts::PagingPrompt;

// The sample issue's menu: titles start in this column, on rows 10 to 17.
constexpr int TitleColumn = 16;

inline bool MenuShown(const VtermEmulator& vt) {
  return vt.Row(1).find(MenuTitle) != std::string::npos && vt.Row(17).find("For Sale") != std::string::npos;
}

// The row of the highlighted title, or 0.
inline int HighlightedRow(const VtermEmulator& vt) {
  for (int r = 3; r <= 23; ++r) {
    if (vt.CellAt(r, TitleColumn).background == 4) return r;
  }
  return 0;
}

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace qel::ssh

// The sshd tests run wherever a server can be started, and always in CI.
#define REQUIRE_SSHD()                                                    \
  do {                                                                    \
    const std::string why = ::qel::SshServer::CannotRun();                \
    if (!why.empty()) {                                                   \
      if (::qel::ssh::InCi()) FAIL() << why;                              \
      GTEST_SKIP() << "no sshd test on this machine: " << why;            \
    }                                                                     \
  } while (0)
