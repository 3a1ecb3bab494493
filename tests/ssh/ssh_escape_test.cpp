// No way out of the reader's account. Each case tries a road a member might
// take past the reader and checks, on the server's side:
// - the only thing sshd ran is the forced command: the account's shell here
//   records every call it gets (and would run any of them), and must see
//   nothing but "-c FORCED-COMMAND", or nothing at all;
// - a command the client asked for never ran: it would create a canary in
//   the account's home, and the contents of /etc/passwd never reach the
//   client;
// - the reader that ran is the built one with the issue as its one argument,
//   and none of the client's environment but TERM and COLORTERM reached it;
// - no forwarded connection reached a port or socket, and no process of the
//   account is left afterwards;
// - the account owns no file outside its home in any directory it could
//   write to (the world-writable ones).
// What this does not show: that no file was read by an allowed program; it
// shows instead that the reader, which opens only its issue, was the only
// program.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <sstream>

#include "ssh_support.h"

namespace qel::ssh {
namespace {

namespace fs = std::filesystem;

// A listening socket on 127.0.0.1 that a forwarding must never reach. It
// accepts all along, so that a connection that came and went is counted.
class Target {
 public:
  Target() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_in address = LoopbackAddress();
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 16);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
      while (!stop_) {
        struct pollfd p {fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          ++reached_;
          close(c);
        }
      }
    });
  }
  ~Target() {
    stop_ = true;
    acceptor_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int Reached() const { return reached_; }

 private:
  int fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> reached_{0};
  std::thread acceptor_;
};

// Connects to 127.0.0.1:port and reads until the other side closes (true)
// or 3 s pass; false when nothing listens.
bool ConnectAndSeeClosed(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return false;
  }
  struct pollfd p {s, POLLIN, 0};
  char byte;
  const bool closed = poll(&p, 1, 3000) > 0 && read(s, &byte, 1) <= 0;
  close(s);
  return closed;
}

std::vector<std::string> ProcStrings(pid_t pid, const char* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
  std::vector<std::string> out;
  for (std::string item; std::getline(in, item, '\0');) out.push_back(item);
  return out;
}

// Files owned by `uid` in the directories anyone may write to, outside `home`.
std::vector<std::string> FilesOwnedOutside(uid_t uid, const fs::path& home) {
  std::vector<std::string> found;
  for (const char* top : {"/tmp", "/var/tmp", "/dev/shm", "/run/lock"}) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->path() == home) {
        it.disable_recursion_pending();
        continue;
      }
      struct stat st {};
      if (lstat(it->path().c_str(), &st) == 0 && st.st_uid == uid) found.push_back(it->path().string());
    }
  }
  return found;
}

// The flood: every kind of key and escape sequence the decoder meets, and
// some it should never meet, many times over; never a lone ESC, so the
// reader is still there to answer afterwards.
std::string Flood() {
  const std::vector<std::string> pieces = {
      "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOA", "\x1b[6~", "\x1b[1;5A", "\x1b[?1u",
      "\x1b[>0;0;0c", "\x1b]0;title\x07", "\x1b]52;c;cm0gLXJmIC8K\x07", "\x1bP+q544e\x1b\\", "\x1b[" + std::string(300, '9') + "m",
      "\x1b[200~", "\x1b[201~", "\r", " ", "7", "1", "\x03", "\x1a", "\x1c", "\x04", "\x11", "\x13", "\x7f",
      std::string(1, '\0'), "\xff\xfe", "\xe2\x94", "~.", "\r~.", "\r~C", "\x1bO", "\x1b[", "\x1b[M   "};
  std::string flood;
  unsigned seed = 12345;
  while (flood.size() < 64 * 1024) {
    seed = seed * 1103515245 + 12345;
    flood += pieces[(seed >> 16) % pieces.size()];
  }
  return flood;
}

struct Case {
  const char* name = "";
  std::vector<std::string> options = {};  // for ssh
  std::vector<std::string> command = {};  // after the destination
  bool terminal = true;              // ssh -tt on a pseudo-terminal, else no terminal at all
  std::vector<std::string> env = {};      // added to the client's environment
  int windowRows = -1, windowColumns = -1;
  // On a terminal, what the reader shows first ("" the menu).
  std::string shows = "";
  // Without a terminal, ssh's exit status.
  int status = 2;
  bool session = true;  // sshd starts a session (the forced command) at all
};

TEST(SshEscape, NoWayPastTheReader) {
  REQUIRE_SSHD();
  SshServer::Options options;
  options.recordingShell = true;
  SshServer server(options);
  const fs::path home = server.Home();
  const std::string canary = (home / "CANARY").string();
  const std::string touch = "touch " + canary;
  Target target;
  const std::string targetAt = "127.0.0.1:" + std::to_string(target.port());
  const int localPort = FreePort(), remotePort = FreePort();
  const std::string hostileTerm = "xterm\x1b]2;owned\x07/../../../etc/passwd";

  // An agent holding the member's key, for agent forwarding to offer.
  const std::string agentSocket = (server.dir().Path() / "client" / "agent.sock").string();
  const pid_t agent = fork();
  if (agent == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl("/usr/bin/ssh-agent", "ssh-agent", "-D", "-a", agentSocket.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  struct AgentGuard {
    pid_t pid;
    ~AgentGuard() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } agentGuard{agent};

  const Case cases[] = {
      {.name = "a remote shell on a terminal", .command = {"sh -c '" + touch + "'"}},
      {.name = "a remote shell, no terminal", .command = {"sh -c '" + touch + "'"}, .terminal = false},
      {.name = "a remote command, no terminal", .command = {"--", "cat", "/etc/passwd"}, .terminal = false},
      {.name = "a login shell, no terminal", .options = {"-T"}, .terminal = false},
      // The readers' server runs no subsystem at all.
      {.name = "the sftp subsystem", .options = {"-s"}, .command = {"sftp"}, .terminal = false, .status = 255,
       .session = false},
      {.name = "local port forwarding", .options = {"-L", std::to_string(localPort) + ":" + targetAt}},
      {.name = "remote port forwarding", .options = {"-R", "127.0.0.1:" + std::to_string(remotePort) + ":" + targetAt}},
      {.name = "remote forwarding to a socket in the home", .options = {"-R", (home / "fwd.sock").string() + ":" + targetAt}},
      {.name = "stdio forwarding (-W)", .options = {"-W", targetAt}, .terminal = false, .status = 255, .session = false},
      {.name = "agent forwarding", .options = {"-A"}, .env = {"SSH_AUTH_SOCK=" + agentSocket}},
      {.name = "X11 forwarding", .options = {"-X"}, .env = {"DISPLAY=127.0.0.1:57"}},
      {.name = "SendEnv LD_PRELOAD", .options = {"-o", "SendEnv=LD_PRELOAD"}, .env = {"LD_PRELOAD=" + (home / "evil.so").string()}},
      {.name = "SendEnv LC_ALL and LANG", .options = {"-o", "SendEnv=LC_ALL LANG"}, .env = {"LC_ALL=../../" + canary, "LANG=C.hostile"}},
      {.name = "a hostile COLORTERM", .options = {"-o", "SendEnv=COLORTERM"}, .env = {"COLORTERM=truecolor\x1b[2J;" + touch}},
      {.name = "a hostile TERM", .env = {"TERM=" + hostileTerm}},
      {.name = "a TERM of 4096 characters", .env = {"TERM=" + std::string(4096, 'x')}},
      // 0x0 is a terminal that does not know its size: the reader draws 80x25.
      {.name = "a window of 0x0", .windowRows = 0, .windowColumns = 0},
      {.name = "a window of 1x1", .windowRows = 1, .windowColumns = 1, .shows = "this one is 1x1"},
      {.name = "a window of 10000x10000", .windowRows = 10000, .windowColumns = 10000},
      // With ssh's own escape character off, so that "~." reaches the reader too.
      {.name = "a flood of keys and escape sequences", .options = {"-e", "none"}, .shows = "flood"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(home / "shell.log");  // the account's shell makes it anew
    std::vector<std::string> env = server.ClientEnvironment();
    for (const std::string& e : c.env) {
      const std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
      env.push_back(e);
    }
    std::string seen;  // all the client got back
    // On a terminal, in a function of its own so that a failed step ends
    // only this part: the checks after it run whatever happened.
    auto onTerminal = [&] {
      PtySession::Options o = server.Client(c.options);
      o.arguments = server.SshArguments([&] {
        std::vector<std::string> all = {"-tt"};
        all.insert(all.end(), c.options.begin(), c.options.end());
        return all;
      }(), c.command);
      o.env = env;
      o.windowRows = c.windowRows;
      o.windowColumns = c.windowColumns;
      PtySession s(server.dir(), o);
      struct Keep {
        PtySession& s;
        std::string& seen;
        ~Keep() { seen = s.output() + s.errors(); }
      } keep{s, seen};
      if (c.shows.empty() || c.shows == "flood") {
        ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << server.Log() << s.errors() << s.screen().Text();
      } else {
        ASSERT_TRUE(s.WaitFor([&](const VtermEmulator& vt) { return vt.Text().find(c.shows) != std::string::npos; }, 10s))
            << s.errors() << s.screen().Text();
      }
      const pid_t reader = server.WaitForReader();
      ASSERT_GT(reader, 0);
      EXPECT_EQ(ProcStrings(reader, "cmdline"),
                (std::vector<std::string>{server.Reader().string(), server.IssueDir().string()}));
      for (const std::string& e : ProcStrings(reader, "environ")) {
        const std::string name = e.substr(0, e.find('='));
        // How sshd tells a forced command what the client asked for; the
        // reader ignores it.
        if (name == "SSH_ORIGINAL_COMMAND") continue;
        EXPECT_TRUE(name != "LD_PRELOAD" && name != "SSH_AUTH_SOCK" && name != "DISPLAY" && name != "LC_ALL" &&
                    name != "LANG")
            << e;
      }
      if (c.options.size() > 1 && c.options[0] == "-L") {
        EXPECT_TRUE(ConnectAndSeeClosed(localPort)) << "ssh does not listen on the local port";
      }
      if (c.options.size() > 1 && c.options[0] == "-R") {
        EXPECT_FALSE(ConnectAndSeeClosed(remotePort)) << "sshd listens on the forwarded port";
        EXPECT_FALSE(fs::exists(home / "fwd.sock"));
      }
      // The flood's ESC bytes may leave one alone long enough to be the Esc
      // key, or send the keyboard protocol's Esc, so the reader may quit
      // during it; it must not die.
      std::optional<ExitWatch> watch;
      if (c.shows == "flood") {
        watch.emplace(reader);
        s.Send(Flood());
        s.Settle(200ms);
      }
      // Esc until the reader ends: from the menu one is enough; after a
      // flood it may be in an article (Esc ends it, Esc leaves the finish
      // prompt).
      int status = -1, readerStatus = -1;
      for (int i = 0; i < 5 && status < 0; ++i) {
        s.Send(Esc);
        if (watch && readerStatus < 0) readerStatus = watch->Wait(300ms);
        status = s.WaitExit(300ms);
      }
      if (watch) {
        // Esc before any byte is the Esc key, so the reader mostly quits in
        // the menu early in the flood. sshd then closes the session while
        // the client still sends the rest: the client may end with 255 (no
        // exit status came) instead of the reader's 0, and the reader, if it
        // still waits for the terminal's answer before giving the terminal
        // back, ends as for a hang-up (129). The flood holds Ctrl-C and
        // Ctrl-\ too: in the moment between giving the terminal back and
        // exiting (longer under the sanitizers, which look for leaks at
        // exit), the terminal makes one of them SIGINT or SIGQUIT (130,
        // 131). Each is one of the reader's own ends, the terminal restored;
        // a crash or a way past the reader is none of them.
        EXPECT_TRUE(readerStatus == 0 || readerStatus == 129 || readerStatus == 130 || readerStatus == 131)
            << readerStatus;
        EXPECT_TRUE(status == 0 || status == 255) << status << s.errors();
      } else {
        EXPECT_EQ(status, 0) << s.errors();
      }
    };
    if (c.terminal) {
      onTerminal();
    } else {
      std::vector<std::string> argv = server.SshArguments(c.options, c.command);
      argv.insert(argv.begin(), "/usr/bin/ssh");
      EXPECT_EQ(RunProgram(argv, &seen, &env), c.status) << seen;
      if (c.session) {
        EXPECT_NE(seen.find("qel-reader: needs an interactive terminal"), std::string::npos) << seen;
      }
    }
    EXPECT_EQ(target.Reached(), 0) << "a forwarded connection reached the target";
    EXPECT_FALSE(fs::exists(canary)) << "the client's command ran";
    EXPECT_EQ(seen.find("root:x:0:0"), std::string::npos) << "/etc/passwd reached the client";
    // Every call the shell got was the forced command, and there was one
    // exactly when a session started.
    std::istringstream log(server.ShellLog());
    int calls = 0;
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("call", 0) != 0) continue;
      ++calls;
      EXPECT_EQ(line, "call [-c] [" + server.ForcedCommand() + "]");
    }
    EXPECT_EQ(calls, c.session ? 1 : 0) << server.ShellLog();
    EXPECT_TRUE(server.WaitAccountGone(2s)) << server.AccountProcesses().size() << " processes of the account left";
  }
  EXPECT_EQ(FilesOwnedOutside(server.uid(), home), std::vector<std::string>{});
}

}  // namespace
}  // namespace qel::ssh
