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

// The readers' own OpenSSH server as deploy/ssh/setup.sh sets it up, with
// everything it makes under a directory of its own in /run (root's, so that
// sshd's strict modes hold): the account, its shell, the configuration with
// its limits, a throwaway host key and the member's keys. setup.sh installs
// it without starting it; the server is then started exactly as the unit
// it wrote starts it (its ExecStart, with sshd's log sent to a file), on
// 127.0.0.1 and a free port. The server is stopped by its pid and
// everything removed (setup.sh remove) when the object goes, also when a
// test fails. Needs root (it creates the account); CannotRun() says when
// it cannot.
// 127.0.0.1:port, for bind and connect; port 0 lets bind choose one.
sockaddr_in LoopbackAddress(int port = 0);

// A port on 127.0.0.1 that nothing listens on now (bound for a moment,
// then let go).
int FreePort();

// The project's sample issue, examples/NEWS0001.QEL.
std::filesystem::path SampleIssue();

// Runs deploy/ssh/setup.sh with everything it makes under `root`; its
// status, and its output and errors in `output`.
int RunSetup(const std::filesystem::path& root, const std::vector<std::string>& args, std::string* output = nullptr);

// A directory of root's in /run that only root may write to (sshd's strict
// modes want that of its files), removed with everything in it at the end.
class RootDir {
 public:
  RootDir();
  ~RootDir();
  RootDir(const RootDir&) = delete;
  RootDir& operator=(const RootDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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
    // More arguments for setup.sh install (--per-member 5, ...).
    std::vector<std::string> setup = {};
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

  // Runs deploy/ssh/setup.sh on this server's directory, with `args` after
  // the action (install: also the account's name); its status, and its
  // output and errors in `output`.
  int Setup(const std::string& action, const std::vector<std::string>& args, std::string* output = nullptr) const;
  // The server's listener has ended (setup.sh remove stops it); false
  // after the timeout.
  bool WaitServerGone(std::chrono::milliseconds timeout);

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
  // Where setup.sh puts everything (its /).
  const std::filesystem::path& Root() const { return root_; }
  // The copy of the reader the account runs, and the issue it is given.
  std::filesystem::path Reader() const { return root_ / "bin" / "qel-reader"; }
  std::filesystem::path IssueDir() const { return root_ / "srv/qel/current"; }
  // The one directory the account may write to (the account's own home,
  // /srv/qel, is root's).
  std::filesystem::path Home() const { return root_ / "home"; }
  // The forced command: the account's deployed shell.
  std::string ForcedCommand() const { return (root_ / "usr/local/lib/qel-reader/ssh-shell").string(); }
  // The configuration file the server reads.
  std::filesystem::path Config() const { return root_ / "etc/qel-reader-sshd/sshd_config"; }
  // A client key that is not on the server's list.
  std::filesystem::path OtherKey() const { return dir_.Path() / "client" / "other_key"; }
  const TempDir& dir() const { return dir_; }
  // What sshd logged, and what the recording shell wrote.
  std::string Log() const;
  std::string ShellLog() const;

 private:
  void Start();
  void Stop();

  Options options_;
  TempDir dir_;
  RootDir rootDir_;
  std::filesystem::path root_;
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
