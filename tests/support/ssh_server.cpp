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

const char* const Sshd = "/usr/sbin/sshd";
// Accounts are named after the test process, so that parallel tests never
// share one and a leftover from a killed run is recognised.
const char* const AccountPrefix = "qelssh";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  out.close();
  fs::permissions(path, mode);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("the deploy file no longer holds \"" + from + "\"");
  return text.replace(at, from.size(), to);
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, std::string* output, const std::vector<std::string>* env) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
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
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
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

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Accounts left by a test process that was killed before it could remove them.
void RemoveStaleAccounts() {
  std::ifstream passwd("/etc/passwd");
  for (std::string line; std::getline(passwd, line);) {
    const std::string name = line.substr(0, line.find(':'));
    if (name.rfind(AccountPrefix, 0) != 0) continue;
    const std::string digits = name.substr(std::string(AccountPrefix).size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (Alive(static_cast<pid_t>(std::stol(digits)))) continue;
    Run({"userdel", name});
    // Its temporary directory too, which a later account of the same uid
    // would otherwise own files in.
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, ':');) fields.push_back(f);
    const fs::path top = fields.size() > 5 ? fs::path(fields[5]).parent_path() : fs::path();
    std::error_code ignored;
    if (top.parent_path() == fs::temp_directory_path() && top.filename().string().rfind("qel-test-", 0) == 0) {
      fs::remove_all(top, ignored);
    }
  }
}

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
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    if (stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid) continue;
    // A zombie has ended; only its parent's wait is missing (here often
    // init's, once sshd's monitor has gone first).
    std::ifstream statFile(entry.path() / "stat");
    std::string text;
    std::getline(statFile, text);
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') continue;
    pids.push_back(std::stoi(name));
  }
  return pids;
}

}  // namespace

std::string SshServer::CannotRun() {
  if (access(Sshd, X_OK) != 0) return std::string(Sshd) + " is missing (Debian's openssh-server; scripts/setup.sh installs it)";
  if (access("/usr/bin/ssh", X_OK) != 0) return "ssh is missing (Debian's openssh-client; scripts/setup.sh installs it)";
  if (geteuid() != 0) return "the sshd tests create a test account, which needs root";
  return "";
}

SshServer::SshServer(Options options) : options_(std::move(options)) {
  const std::string why = CannotRun();
  if (!why.empty()) throw std::runtime_error(why);
  const fs::path root = dir_.Path();
  // The account reaches its files through this directory.
  fs::permissions(root, fs::perms(0755));
  const fs::path source = QEL_SOURCE_DIR;

  // A copy of the reader, so the account need not reach into the build tree.
  fs::create_directory(root / "bin");
  fs::copy_file(BuiltReader(), Reader());
  fs::permissions(Reader(), fs::perms(0755));
  fs::create_directory(IssueDir());
  WriteFile(IssueDir() / "NEWS0001.QEL",
            options_.issue.empty() ? ReadAll(source / "examples" / "NEWS0001.QEL") : options_.issue);

  // The deployed shell with this reader and issue in it, or the recording one.
  std::string shell = Replace(ReadAll(source / "deploy/ssh/qel-reader-shell"), "/usr/bin/qel-reader /srv/qel/current",
                              ForcedCommand());
  if (options_.recordingShell) {
    shell = "#!/bin/sh\n"
            "{ printf 'call'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; export -p; } >> " +
            (Home() / "shell.log").string() + "\nexec /bin/sh \"$@\"\n";
  }
  WriteFile(root / "bin" / "shell", shell, fs::perms(0755));

  CreateAccount((root / "bin" / "shell").string());

  MustRun({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (root / "host_key").string()});
  fs::create_directory(root / "client");
  MustRun({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (root / "client" / "key").string()});
  MustRun({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (root / "client" / "other_key").string()});
  // As deploy/ssh/setup.sh writes it: each key restricted to a terminal.
  WriteFile(root / "authorized_keys", "restrict,pty " + ReadAll(root / "client" / "key.pub"));

  std::string fragment = ReadAll(source / "deploy/ssh/qel-reader.conf");
  fragment = Replace(fragment, "Match User newsletter", "Match User " + account_);
  fragment = Replace(fragment, "/usr/bin/qel-reader /srv/qel/current", ForcedCommand());
  fragment = Replace(fragment, "/etc/ssh/qel-reader/authorized_keys", (root / "authorized_keys").string());
  if (options_.guest) {
    fragment = Replace(fragment, "    PasswordAuthentication no\n", "");
    fragment = Replace(fragment, "#PasswordAuthentication yes", "PasswordAuthentication yes");
    fragment = Replace(fragment, "#PermitEmptyPasswords yes", "PermitEmptyPasswords yes");
  }
  WriteFile(root / "qel-reader.conf", fragment);
  Start();
}

void SshServer::CreateAccount(const std::string& shell) {
  RemoveStaleAccounts();
  account_ = AccountPrefix + std::to_string(getpid());
  Run({"userdel", account_});
  fs::create_directory(Home());
  // "*": no password can match, and sshd does not take it for a locked
  // account (it would refuse keys too); the guest's is empty.
  RunLocked({"useradd", "--no-create-home", "--home-dir", Home().string(), "--shell", shell, "--user-group",
             "--password", options_.guest ? "" : "*", account_});
  const struct passwd* entry = getpwnam(account_.c_str());
  if (entry == nullptr) throw std::runtime_error("useradd made no " + account_);
  uid_ = entry->pw_uid;
  if (chown(Home().c_str(), entry->pw_uid, entry->pw_gid) != 0) throw std::runtime_error("chown failed");
  fs::permissions(Home(), fs::perms(0700));
}

void SshServer::Start() {
  const fs::path root = dir_.Path();
  // sshd's privilege separation directory; Debian makes it at boot.
  fs::create_directories("/run/sshd");
  fs::permissions("/run/sshd", fs::perms(0755));
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreePort();
    // Debian's own sshd_config, which includes the fragment first, with the
    // settings it leaves loose (X11 forwarding, the sftp subsystem, LANG and
    // LC_* from the client) that the fragment must tighten for the account.
    std::string config = "Include " + (root / "qel-reader.conf").string() +
                         "\n"
                         "ListenAddress 127.0.0.1\n"
                         "Port " + std::to_string(port_) + "\n"
                         "HostKey " + (root / "host_key").string() +
                         "\n"
                         "PidFile none\n"
                         // The temporary directory lies under the world-writable /tmp.
                         "StrictModes no\n"
                         "LogLevel VERBOSE\n"
                         "KbdInteractiveAuthentication no\n"
                         "UsePAM yes\n"
                         "X11Forwarding yes\n"
                         "PrintMotd no\n"
                         "AcceptEnv LANG LC_*\n"
                         "Subsystem sftp /usr/lib/openssh/sftp-server\n";
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer stops every thread with ptrace at exit, which fails in
    // a reader that ExitWatch already traces; the e2e tests check leaks.
    config += "SetEnv ASAN_OPTIONS=detect_leaks=0\n";
#endif
    if (options_.maxStartups > 0) config += "MaxStartups " + std::to_string(options_.maxStartups) + "\n";
    WriteFile(root / "sshd_config", config);

    const std::string log = (root / "sshd.log").string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // The server must not outlive a test process that is killed.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out, 2);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      const std::string configPath = (root / "sshd_config").string();
      execl(Sshd, Sshd, "-D", "-e", "-f", configPath.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;  // it could not start, most likely the port was taken: another
      }
      if (Accepts(port_)) {
        WriteFile(root / "client" / "known_hosts",
                  "[127.0.0.1]:" + std::to_string(port_) + " " + ReadAll(root / "host_key.pub"));
        return;
      }
      std::this_thread::sleep_for(5ms);
    }
    if (pid_ > 0) break;
  }
  throw std::runtime_error("sshd did not start:\n" + Log());
}

SshServer::~SshServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + 2s;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
  }
  if (!account_.empty()) {
    // A session sshd left behind would keep the account from going.
    for (pid_t pid : AccountProcesses()) kill(pid, SIGKILL);
    WaitAccountGone(2s);
    try {
      RunLocked({"userdel", account_});
    } catch (const std::exception&) {
      // A later run removes it (RemoveStaleAccounts).
    }
  }
}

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
  return {"TERM=xterm-256color", "HOME=" + (dir_.Path() / "client").string(), "PATH=/usr/bin:/bin"};
}

PtySession::Options SshServer::Client(const std::vector<std::string>& extra, int rows, int columns) const {
  PtySession::Options o;
  o.program = "/usr/bin/ssh";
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

std::string SshServer::Log() const { return ReadAll(dir_.Path() / "sshd.log"); }
std::string SshServer::ShellLog() const { return ReadAll(Home() / "shell.log"); }

ExitWatch::ExitWatch(pid_t pid) : pid_(pid) {
  attached_ = ptrace(PTRACE_SEIZE, pid_, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT)) == 0;
}

ExitWatch::~ExitWatch() {
  if (attached_ && !done_) ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
}

int ExitWatch::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (attached_ && !done_) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG | __WALL);
    if (r == 0) {
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(1ms);
      continue;
    }
    if (r < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;  // gone without a stop we saw
    const int event = status >> 16;
    if (event == PTRACE_EVENT_EXIT) {
      unsigned long code = 0;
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
      ptrace(stop ? PTRACE_LISTEN : PTRACE_CONT, pid_, nullptr, nullptr);
    } else {
      // A signal on its way to the process: let it through.
      ptrace(PTRACE_CONT, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
    }
  }
  return status_;
}

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress();
  socklen_t length = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(s);
    throw std::runtime_error("no free port");
  }
  close(s);
  return ntohs(address.sin_port);
}

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

}  // namespace qel
