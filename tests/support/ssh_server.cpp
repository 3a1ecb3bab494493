/*
 * Runs a private sshd for the tests and drives ssh clients against it. The constructor removes
 * accounts left by dead test processes, copies the built reader and an issue into a fresh
 * directory under /run, makes client keys, runs setup.sh install for an account named after this
 * process, and only then calls Start, which runs the command the written unit names with its log
 * in a file. Any failure on the way calls Stop, which ends sshd, then the account's processes,
 * then the account itself. SshArguments pins every client to a known_hosts file that Start writes
 * once the port accepts connections. ExitWatch separately traces one process with ptrace to catch
 * the moment and status of its exit.
 */
#include "ssh_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef QEL_SOURCE_DIR
#error "QEL_SOURCE_DIR must name the project's source tree"
#endif

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = SshServer::Clock;

// CannotRun checks this path first, so a missing server gives a reason instead of an exception
// thrown from deep inside setup.
const char* const Sshd = "/usr/sbin/sshd";
// Accounts are named after the test process, so that parallel tests never
// share one and a leftover from a killed run is recognised.
const char* const AccountPrefix = "qelssh";
// Where each server's files go: a directory of root's that only root can
// write to, as sshd wants for its configuration and keys.
const fs::path RootBase = "/run";

// Returns whatever can be read; a file that cannot be opened gives an empty string instead of an
// exception, which Log and ShellLog rely on.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The mode is set after the file is closed and independently of the umask, so a script written
// with 0755 is executable whatever the creating process allowed.
void WriteFile(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  out.close();
  fs::permissions(path, mode);
}

}  // namespace

// Standard output and standard error share one pipe, so the returned text interleaves them in the
// order they were written. Standard input is /dev/null, so a child that prompts sees end of input
// at once. An exec that fails gives 127.
int RunProgram(const std::vector<std::string>& argv, std::string* output, const std::vector<std::string>* env) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The pipe is O_CLOEXEC, but dup2 clears that flag on the copies, so only descriptors 1 and 2
    // survive the exec.
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // With an environment given, the child gets exactly that list and nothing it inherited.
    if (env != nullptr) {
      std::vector<char*> envp;
      for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execvpe(args[0], args.data(), envp.data());
    } else {
      execvp(args[0], args.data());
    }
    _exit(127);
  }
  // Without closing its own write end, the parent would hold the pipe open and the read below
  // would never see end of file.
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  // End of file comes only when every holder of the write end has closed it, so a background
  // process the child leaves behind keeps this loop waiting.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  // The ten-second bound starts only after the output has ended.
  const auto deadline = Clock::now() + 10s;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  if (output != nullptr) *output = text;
  // For example, exit(3) gives 3 and death by SIGKILL gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

int Run(const std::vector<std::string>& argv, std::string* output = nullptr) { return RunProgram(argv, output); }

void MustRun(const std::vector<std::string>& argv) {
  std::string output;
  if (Run(argv, &output) != 0) throw std::runtime_error(argv[0] + " failed: " + output);
}

// useradd and userdel lock /etc/passwd; a test beside us may hold it.
void RunLocked(const std::vector<std::string>& argv) {
  // Only statuses 1 and 10 are retried, 100 ms apart, for at most 51 runs in all; any other
  // failure throws at once with the last output.
  std::string output;
  for (int attempt = 0;; ++attempt) {
    const int status = Run(argv, &output);
    if (status == 0) return;
    if (status != 1 && status != 10) break;  // 1: cannot update, 10: cannot lock
    if (attempt == 50) break;
    std::this_thread::sleep_for(100ms);
  }
  throw std::runtime_error(argv[0] + " failed: " + output);
}

// Signal 0 only tests for the process; EPERM means it exists under another user, so it still
// counts as alive.
bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Accounts left by a test process that was killed before it could remove
// them, with the directory setup.sh put their files in.
void RemoveStaleAccounts() {
  std::ifstream passwd("/etc/passwd");
  for (std::string line; std::getline(passwd, line);) {
    const std::string name = line.substr(0, line.find(':'));
    // The name must be the prefix followed by digits alone: "qelssh4123" gives pid 4123, while
    // "qelssh" or "qelsshx1" is skipped.
    if (name.rfind(AccountPrefix, 0) != 0) continue;
    const std::string digits = name.substr(std::string(AccountPrefix).size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // An account whose process still runs belongs to a test beside this one and is left in place.
    if (Alive(static_cast<pid_t>(std::stol(digits)))) continue;
    Run({"userdel", name});
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, ':');) fields.push_back(f);
    // The home is ROOT/srv/qel.
    const fs::path top = fields.size() > 5 ? fs::path(fields[5]).parent_path().parent_path() : fs::path();
    std::error_code ignored;
    // Only a directory directly under /run whose name starts with "qel-ssh-" is removed, so an
    // account with an unexpected home removes nothing; /run/qel-ssh-AbC123/srv/qel gives
    // /run/qel-ssh-AbC123.
    if (top.parent_path() == RootBase && top.filename().string().rfind("qel-ssh-", 0) == 0) fs::remove_all(top, ignored);
  }
}

// The files in which sshd tells a session how it logged in
// (ExposeAuthInfo); a session ended by KILL leaves its file behind.
void RemoveAuthInfoFiles(uid_t uid) {
  std::error_code error;
  // The error-code forms keep an unreadable /tmp or a vanished entry from throwing; lstat judges a
  // symbolic link by its own owner without following it.
  for (const fs::directory_entry& entry : fs::directory_iterator("/tmp", error)) {
    struct stat st {};
    if (entry.path().filename().string().rfind("sshauth.", 0) == 0 && lstat(entry.path().c_str(), &st) == 0 &&
        st.st_uid == uid) {
      fs::remove(entry.path(), error);
    }
  }
}

// True once something on the loopback address accepts a connection on `port`.
bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(port);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

std::vector<pid_t> ProcessesOf(uid_t uid) {
  std::vector<pid_t> pids;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the numeric entries of /proc are processes; a process that ends before its stat call is
    // skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    if (stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid) continue;
    // A zombie has ended; only its parent's wait is missing (here often
    // init's, once sshd's monitor has gone first).
    std::ifstream statFile(entry.path() / "stat");
    std::string text;
    std::getline(statFile, text);
    // The state is the field after the command name, which sits in parentheses and may itself
    // contain ')', hence the last one: "123 (sshd) Z ..." has 'Z' two bytes after it.
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') continue;
    pids.push_back(std::stoi(name));
  }
  return pids;
}

}  // namespace

// An empty string means the tests can run; a non-empty one says why not.
std::string SshServer::CannotRun() {
  if (access(Sshd, X_OK) != 0) return std::string(Sshd) + " is missing (Debian's openssh-server; scripts/setup.sh installs it)";
  if (access("/usr/bin/ssh", X_OK) != 0) return "ssh is missing (Debian's openssh-client; scripts/setup.sh installs it)";
  if (geteuid() != 0) return "the sshd tests create a test account, which needs root";
  return "";
}

SshServer::SshServer(Options options) : options_(std::move(options)), root_(rootDir_.Path()) {
  const std::string why = CannotRun();
  if (!why.empty()) throw std::runtime_error(why);
  RemoveStaleAccounts();
  // The account name carries this process's pid; the userdel, whose result is ignored, clears an
  // account of the same name left by an earlier process with that pid.
  account_ = AccountPrefix + std::to_string(getpid());
  Run({"userdel", account_});
  try {
    // A copy of the reader, so the account need not reach into the build tree.
    fs::create_directory(root_ / "bin");
    // The root directory is new, so the copy never meets an existing file, which copy_file would
    // throw on.
    fs::copy_file(BuiltReader(), Reader());
    fs::permissions(Reader(), fs::perms(0755));
    const fs::path client = dir_.Path() / "client";
    fs::create_directory(client);
    // An empty issue in the options means the sample issue from the source tree.
    WriteFile(dir_.Path() / "NEWS0001.QEL", options_.issue.empty()
                                                ? ReadAll(fs::path(QEL_SOURCE_DIR) / "examples" / "NEWS0001.QEL")
                                                : options_.issue);
    // The keys have an empty passphrase, so ssh in BatchMode can use them without prompting;
    // OtherKey is made but never handed to setup.sh.
    MustRun({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (client / "key").string()});
    MustRun({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", OtherKey().string()});

    port_ = FreePort();
    std::vector<std::string> args = {"--reader", Reader().string(), "--issue", (dir_.Path() / "NEWS0001.QEL").string(),
                                     "--key", (client / "key.pub").string(), "--listen", "127.0.0.1",
                                     "--port", std::to_string(port_), "--no-start"};
    if (options_.guest) args.push_back("--guest");
    args.insert(args.end(), options_.setup.begin(), options_.setup.end());
    std::string output;
    // useradd and usermod lock /etc/passwd; a test beside us may hold it.
    int status = 0;
    // Up to 20 tries 200 ms apart, retried only while the output mentions a lock; LC_ALL=C in
    // RunSetup keeps that message untranslated.
    for (int attempt = 0; attempt < 20; ++attempt) {
      status = Setup("install", args, &output);
      if (status == 0 || output.find("lock") == std::string::npos) break;
      std::this_thread::sleep_for(200ms);
    }
    if (status != 0) throw std::runtime_error("setup.sh install failed: " + output);
    // Looking the account up confirms that setup.sh made it and gives the uid used for signalling
    // and cleanup.
    const struct passwd* entry = getpwnam(account_.c_str());
    if (entry == nullptr) throw std::runtime_error("setup.sh made no " + account_);
    uid_ = entry->pw_uid;
    // Files an earlier account of this uid left behind are not this one's.
    RemoveAuthInfoFiles(uid_);

    // A directory the account may write to, which a command sshd ran for
    // the client could use.
    fs::create_directory(Home());
    if (chown(Home().c_str(), entry->pw_uid, entry->pw_gid) != 0) throw std::runtime_error("chown failed");
    fs::permissions(Home(), fs::perms(0700));
    // The recording shell appends "call" and its arguments in brackets, then the exported
    // environment, to shell.log, and then execs /bin/sh with the same arguments: called as `shell
    // -c x` it logs "call [-c] [x]".
    if (options_.recordingShell) {
      WriteFile(root_ / "bin" / "shell",
                "#!/bin/sh\n"
                "{ printf 'call'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; export -p; } >> " +
                    (Home() / "shell.log").string() + "\nexec /bin/sh \"$@\"\n",
                fs::perms(0755));
      RunLocked({"usermod", "--shell", (root_ / "bin" / "shell").string(), account_});
    }
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer stops every thread with ptrace at exit, which fails in
    // a reader that ExitWatch already traces; the e2e tests check leaks.
    // (Inside the account's block, which ends the file.)
    WriteFile(Config(), ReadAll(Config()) + "    SetEnv ASAN_OPTIONS=detect_leaks=0\n");
#endif
    // Start comes last because it reads the unit file and host key that setup.sh install wrote.
    Start();
  } catch (...) {
    // Stop undoes whatever part was made before the exception is passed on; the destructor does
    // not run for an object whose constructor threw.
    Stop();
    throw;
  }
}

// Only install is given the account name; other actions get just `args`.
int SshServer::Setup(const std::string& action, const std::vector<std::string>& args, std::string* output) const {
  std::vector<std::string> argv = {action};
  if (action == "install") {
    argv.push_back("--user");
    argv.push_back(account_);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return RunSetup(root_, argv, output);
}

fs::path SampleIssue() { return fs::path(QEL_SOURCE_DIR) / "examples" / "NEWS0001.QEL"; }

// The environment is replaced entirely: QEL_SSH_ROOT points setup.sh at this server's root, and
// PATH includes the sbin directories where useradd and usermod live.
int RunSetup(const fs::path& root, const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv = {std::string(QEL_SOURCE_DIR) + "/deploy/ssh/setup.sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> env = {"QEL_SSH_ROOT=" + root.string(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                        "LC_ALL=C"};
  return RunProgram(argv, output, &env);
}

// mkdtemp creates the directory with mode 0700; widening it to 0755 lets the test account reach
// the reader copied under it.
RootDir::RootDir() {
  std::string pattern = (RootBase / "qel-ssh-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp in " + RootBase.string() + " failed");
  path_ = pattern;
  fs::permissions(path_, fs::perms(0755));
}

// The error-code form keeps the destructor from throwing.
RootDir::~RootDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void SshServer::Start() {
  // The command the unit runs, as setup.sh wrote it.
  std::string command;
  {
    std::ifstream unit(root_ / "etc/systemd/system/qel-reader-sshd.service");
    for (std::string line; std::getline(unit, line);) {
      // The last ExecStart line wins; the command is split at whitespace below, with no quoting.
      if (line.rfind("ExecStart=", 0) == 0) command = line.substr(10);
    }
  }
  std::vector<std::string> argv;
  std::istringstream words(command);
  for (std::string w; words >> w;) argv.push_back(w);
  if (argv.empty()) throw std::runtime_error("the unit has no ExecStart");
  // The log to a file instead of the system's.
  const std::string log = (root_ / "sshd.log").string();
  // -E sends sshd's log to a file of its own that Log() reads.
  argv.push_back("-E");
  argv.push_back(log);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The server must not outlive a test process that is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A new session keeps sshd off the test's controlling terminal.
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so the unit's command must name its program by path.
    execv(args[0], args.data());
    _exit(127);
  }
  // Polls every 5 ms for up to 5 s; an sshd that exits early clears pid_ and falls through to the
  // throw with its log.
  const auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    if (Accepts(port_)) {
      WriteFile(dir_.Path() / "client" / "known_hosts",
                "[127.0.0.1]:" + std::to_string(port_) + " " +
                    ReadAll(root_ / "etc/qel-reader-sshd/ssh_host_ed25519_key.pub"));
      return;
    }
    std::this_thread::sleep_for(5ms);
  }
  throw std::runtime_error("sshd did not start:\n" + Log());
}

// True at once when no server is running; a reaped server clears pid_, so Stop never signals a
// reused pid.
bool SshServer::WaitServerGone(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Sends TERM, allows 2 s, then KILL; a second call finds pid_ cleared and the account gone and
// does nothing.
void SshServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (!WaitServerGone(2s)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  if (getpwnam(account_.c_str()) != nullptr) {
    // A session sshd left behind would keep the account from going. TERM
    // first, which lets sshd remove what it made for the session.
    if (uid_ != 0) {
      for (pid_t pid : AccountProcesses()) kill(pid, SIGTERM);
      if (!WaitAccountGone(2s)) {
        for (pid_t pid : AccountProcesses()) kill(pid, SIGKILL);
        WaitAccountGone(2s);
      }
      RemoveAuthInfoFiles(uid_);
    }
    std::string output;
    // Up to 20 tries 100 ms apart, each running setup.sh remove and falling back to userdel when
    // that fails.
    for (int attempt = 0; attempt < 20 && getpwnam(account_.c_str()) != nullptr; ++attempt) {
      if (Setup("remove", {}, &output) != 0) Run({"userdel", account_});
      if (getpwnam(account_.c_str()) != nullptr) std::this_thread::sleep_for(100ms);
    }
  }
}

SshServer::~SshServer() { Stop(); }

// -F /dev/null ignores any ssh configuration on the machine, and BatchMode makes a failed login
// end instead of prompting. The order is fixed options, the default key, `extra`, the destination,
// then `command`.
std::vector<std::string> SshServer::SshArguments(const std::vector<std::string>& extra,
                                                 const std::vector<std::string>& command) const {
  const fs::path client = dir_.Path() / "client";
  std::vector<std::string> args = {"-F", "/dev/null",
                                   "-o", "UserKnownHostsFile=" + (client / "known_hosts").string(),
                                   "-o", "GlobalKnownHostsFile=/dev/null",
                                   "-o", "StrictHostKeyChecking=yes",
                                   "-o", "BatchMode=yes",
                                   "-o", "IdentitiesOnly=yes",
                                   "-o", "ConnectTimeout=5",
                                   "-p", std::to_string(port_)};
  bool keyGiven = false;
  // For example, `extra` of {"-o", "IdentityFile=/k"} counts as giving a key, so the default one
  // is left out.
  for (const std::string& e : extra) keyGiven = keyGiven || e == "-i" || e.rfind("IdentityFile=", 0) == 0;
  if (!options_.guest && !keyGiven) {
    args.push_back("-i");
    args.push_back((client / "key").string());
  }
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(account_ + "@127.0.0.1");
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

std::vector<std::string> SshServer::ClientEnvironment() const {
  // HOME is the client directory, so anything ssh looks for under ~ is found inside the test's own
  // directory.
  return {"TERM=xterm-256color", "HOME=" + (dir_.Path() / "client").string(), "PATH=/usr/bin:/bin"};
}

PtySession::Options SshServer::Client(const std::vector<std::string>& extra, int rows, int columns) const {
  PtySession::Options o;
  o.program = "/usr/bin/ssh";
  // -tt forces a remote terminal even when ssh's own input is not one.
  std::vector<std::string> all = {"-tt"};
  all.insert(all.end(), extra.begin(), extra.end());
  o.arguments = SshArguments(all);
  o.env = ClientEnvironment();
  o.rows = rows;
  o.columns = columns;
  return o;
}

std::vector<pid_t> SshServer::AccountProcesses() const { return ProcessesOf(uid_); }

bool SshServer::WaitAccountGone(std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (!AccountProcesses().empty()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Matches each account process's executable against the reader copy, so the ssh server processes
// are not taken for it; -1 after the timeout.
pid_t SshServer::WaitForReader(std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    for (pid_t pid : AccountProcesses()) {
      std::error_code error;
      const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
      if (!error && exe == Reader()) return pid;
    }
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(5ms);
  }
}

int SshServer::RunSsh(const std::vector<std::string>& extra, const std::vector<std::string>& command,
                      std::string* output) const {
  std::vector<std::string> argv = SshArguments(extra, command);
  argv.insert(argv.begin(), "/usr/bin/ssh");
  const std::vector<std::string> env = ClientEnvironment();
  return RunProgram(argv, output, &env);
}

std::string SshServer::Log() const { return ReadAll(root_ / "sshd.log"); }
std::string SshServer::ShellLog() const { return ReadAll(Home() / "shell.log"); }

ExitWatch::ExitWatch(pid_t pid) : pid_(pid) {
  // PTRACE_SEIZE attaches without stopping the process, and TRACEEXIT makes it stop once more as
  // it exits; attached_ is false when tracing is not allowed.
  attached_ = ptrace(PTRACE_SEIZE, pid_, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT)) == 0;
}

ExitWatch::~ExitWatch() {
  // Once the exit was seen, Wait has already detached.
  if (attached_ && !done_) ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
}

int ExitWatch::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (attached_ && !done_) {
    int status = 0;
    // __WALL makes waitpid report the tracee even when it is a thread or not this process's child.
    const pid_t r = waitpid(pid_, &status, WNOHANG | __WALL);
    if (r == 0) {
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(1ms);
      continue;
    }
    if (r < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;  // gone without a stop we saw
    // For ptrace stops the event number sits above the low 16 bits of the status.
    const int event = status >> 16;
    if (event == PTRACE_EVENT_EXIT) {
      unsigned long code = 0;
      // The event message holds the wait status the process is exiting with: exit(2) gives 0x200
      // and so 2.
      ptrace(PTRACE_GETEVENTMSG, pid_, nullptr, &code);
      const int wstatus = static_cast<int>(code);
      status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      ended_ = Clock::now();
      done_ = true;
      ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    } else if (event == PTRACE_EVENT_STOP) {
      // A group stop stays a stop; anything else here (SIGCONT comes with
      // a hang-up) is only news for the tracer.
      const int sig = WSTOPSIG(status);
      const bool stop = sig == SIGSTOP || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
      // PTRACE_LISTEN leaves a group stop in place while still reporting a later SIGCONT;
      // PTRACE_CONT would resume the process.
      ptrace(stop ? PTRACE_LISTEN : PTRACE_CONT, pid_, nullptr, nullptr);
    } else {
      // A signal on its way to the process: let it through.
      ptrace(PTRACE_CONT, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
    }
  }
  // Returns -1 after the timeout; when the process vanished without the exit stop, status_ is left
  // as it was.
  return status_;
}

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress();
  socklen_t length = sizeof address;
  // The kernel picks the port on bind; getsockname reads it back before the socket closes and
  // releases it.
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(s);
    throw std::runtime_error("no free port");
  }
  close(s);
  return ntohs(address.sin_port);
}

// Both the address and the port are put into network byte order.
sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

}  // namespace qel
