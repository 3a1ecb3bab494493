#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.h"
#include "temp_dir.h"

namespace qel {

// Debian's OpenSSH server serving one issue the way deploy/ssh sets it up:
// its own process on 127.0.0.1 and a free high port, a throwaway host key
// and client key, a test account made for it, and the project's sshd_config
// fragment with the account, the reader and the issue put in. Everything
// lives in one temporary directory; the server is stopped by its pid and
// the account removed when the object goes, also when a test fails.
// Needs root (it creates the account); CannotRun() says when it cannot.
// 127.0.0.1:port, for bind and connect; port 0 lets bind choose one.
sockaddr_in LoopbackAddress(int port = 0);

// A port on 127.0.0.1 that nothing listens on now (bound for a moment,
// then let go).
int FreePort();

class SshServer {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    // The data file the account reads; empty: the sample issue.
    std::string issue;
    // The open guest account: an empty password, no key needed.
    bool guest = false;
    // The account's shell records each call (its arguments and environment)
    // in shell.log, then runs /bin/sh with them, so that whatever sshd runs
    // through it is seen, and would run if sshd let it. Otherwise it is the
    // deployed shell, which runs the reader whatever it is asked.
    bool recordingShell = false;
    // sshd's MaxStartups and MaxSessions as the distribution leaves them
    // stop many logins at once; the benchmark raises MaxStartups.
    int maxStartups = 0;
  };

  // Why this machine cannot run the server, or "" when it can.
  static std::string CannotRun();

  explicit SshServer(Options options);
  SshServer() : SshServer(Options{}) {}
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // `ssh` with the client key, the host key known and no user configuration,
  // to the account on this server; `extra` goes before the destination and
  // `command` after it. A key named in `extra` (-i, IdentityFile=) takes
  // the place of the member's key.
  std::vector<std::string> SshArguments(const std::vector<std::string>& extra = {},
                                        const std::vector<std::string>& command = {}) const;
  // A PtySession that runs `ssh -tt` (plus `extra`) on a pseudo-terminal.
  PtySession::Options Client(const std::vector<std::string>& extra = {}, int rows = 25, int columns = 80) const;
  // Runs ssh with no terminal, standard input empty, to its end (10 s at
  // most); its status, and its output and errors in `output`.
  int RunSsh(const std::vector<std::string>& extra, const std::vector<std::string>& command,
             std::string* output) const;
  // The environment the client runs in: its own HOME, PATH and TERM.
  std::vector<std::string> ClientEnvironment() const;

  // The processes owned by the account that have not ended (zombies
  // excluded).
  std::vector<pid_t> AccountProcesses() const;
  // Waits until no process of the account is left; false after the timeout.
  bool WaitAccountGone(std::chrono::milliseconds timeout) const;
  // The pid of the reader running for the account, or -1 after the timeout.
  pid_t WaitForReader(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  const std::string& account() const { return account_; }
  uid_t uid() const { return uid_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The copy of the reader the account runs, and the issue directory.
  std::filesystem::path Reader() const { return dir_.Path() / "bin" / "qel-reader"; }
  std::filesystem::path IssueDir() const { return dir_.Path() / "issue"; }
  // The account's home, the one directory it may write to.
  std::filesystem::path Home() const { return dir_.Path() / "home"; }
  // The forced command, as the fragment names it here.
  std::string ForcedCommand() const { return Reader().string() + " " + IssueDir().string(); }
  const TempDir& dir() const { return dir_; }
  // What sshd logged, and what the recording shell wrote.
  std::string Log() const;
  std::string ShellLog() const;

 private:
  void CreateAccount(const std::string& shell);
  void Start();

  Options options_;
  TempDir dir_;
  std::string account_;
  uid_t uid_ = 0;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Runs a program to its end (10 s at most, then it is killed) with standard
// input empty; its exit status, its output and errors in `output`. `env`
// replaces the environment when given.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr,
               const std::vector<std::string>* env = nullptr);

// Follows a process the test did not start (the reader under sshd) to its
// end with ptrace, which sees the exit status that only its parent could
// otherwise collect. Signals pass through to it unchanged.
class ExitWatch {
 public:
  explicit ExitWatch(pid_t pid);
  ~ExitWatch();
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;

  bool attached() const { return attached_; }
  // The exit status (128 + signal when a signal ended it), or -1 after the
  // timeout.
  int Wait(std::chrono::milliseconds timeout);
  // When the process reached its end.
  std::chrono::steady_clock::time_point ended() const { return ended_; }

 private:
  pid_t pid_;
  bool attached_ = false;
  bool done_ = false;
  int status_ = -1;
  std::chrono::steady_clock::time_point ended_;
};

}  // namespace qel
