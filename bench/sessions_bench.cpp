// Many members at once: readers on the sample issue, all running together,
// each paging every article with one key each 50 ms, as a fast reader
// types. Local pseudo-terminals, or ssh sessions through Debian's sshd set
// up as deploy/ssh does (on 127.0.0.1; needs root). Prints one table.
//   sessions_bench [--local N] [--ssh N]   (by default --local 200 --ssh 50)
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "ssh_server.h"

#ifndef QEL_SOURCE_DIR
#error "QEL_SOURCE_DIR must name the project's source tree"
#endif

namespace qel::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

const std::string PagingPrompt = "ESC to abort, Any key for Next Screen";
const std::string FinishPrompt = "File Finished -- Hit Any Key";
const std::string MenuTitle = "Q.E.L. Newsletter #1 -- 6/15/91";
const std::string FrameEnd = "\x1b[?2026l";
const std::string Down = "\x1b[B", Enter = "\r", Esc = "\x1b";
constexpr auto KeyGap = 50ms;
constexpr auto StuckAfter = 2s;
constexpr auto RunLimit = 240s;
constexpr auto IdleSpell = 5s;
// A paste into every reader at once, in the menu: text with no menu key in it.
constexpr std::size_t PasteBytes = 1 << 20;

// The index entries of the data file: lines up to the first empty one.
int ArticleCount(const fs::path& issue) {
  std::ifstream in(issue, std::ios::binary);
  int n = 0;
  for (std::string line; std::getline(in, line) && line != "\r";) ++n;
  return n;
}

std::string Stat(pid_t pid, int field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string value;
  for (int f = 3; f <= field && rest >> value; ++f) {
  }
  return value;
}

long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  }
  return 0;
}

std::chrono::nanoseconds Cpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return std::chrono::nanoseconds(ns);
}

// Every process below `root`, `root` included.
std::vector<pid_t> Tree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string parent = Stat(std::stoi(name), 4);
    if (!parent.empty()) children[std::stoi(parent)].push_back(std::stoi(name));
  }
  std::vector<pid_t> all = {root};
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (pid_t c : children[all[i]]) all.push_back(c);
  }
  return all;
}

enum class Where { Menu, Pager, Finish };

// One member: a session and where it is in the issue.
struct Member {
  std::unique_ptr<PtySession> session;
  pid_t reader = -1;
  int read = 0;              // articles finished
  bool started = false;      // the first menu has shown
  bool waiting = false;      // a key is out and its frame not yet in
  Where where = Where::Menu;
  bool downNext = false;     // back in the menu after an article
  bool done = false;         // every article read, idle in the menu
  bool stuck = false;
  int phase = 0;             // in thousandths of the key gap
  std::size_t mark = 0;      // output size when the key went out
  Clock::time_point sent, nextKey;
};

struct Figures {
  std::vector<double> latencyMs;
  std::vector<long> hwmKb;
  std::vector<long> hwmAfterPasteKb;
  double pasteSeconds = 0;
  double cpuMs = 0, idleCpuMs = 0, sshdCpuMs = 0, sshdPssKbPerSession = 0;
  int lost = 0, stuck = 0, count = 0;
  std::string load;  // the machine's, from /proc/loadavg: others' work shows in the wall-clock figures
  double seconds = 0;
};

class Run {
 public:
  Run(int count, const SshServer* server) : server_(server), articles_(ArticleCount(Issue())) {
    figures_.count = count;
    for (int i = 0; i < count; ++i) {
      Member m;
      PtySession::Options o;
      if (server_ != nullptr) {
        o = server_->Client();
      } else {
        o.arguments = {Issue().string()};
      }
      o.emulate = false;
      m.session = std::make_unique<PtySession>(dir_, o);
      m.phase = (i * 1000) / count;
      members_.push_back(std::move(m));
      std::this_thread::sleep_for(server_ != nullptr ? 20ms : 2ms);  // a crowd arrives, not one packet
    }
  }

  Figures Measure() {
    std::ifstream loadavg("/proc/loadavg");
    loadavg >> figures_.load;
    const auto start = Clock::now();
    Drive(start + RunLimit);
    figures_.seconds = Ms(Clock::now() - start).count() / 1000;
    Check();
    FindReaders();
    for (Member& m : members_) {
      if (m.reader > 0) figures_.hwmKb.push_back(StatusKb(m.reader, "VmHWM"));
      if (m.stuck) ++figures_.stuck;
    }
    figures_.cpuMs = CpuMs(Readers());
    if (server_ != nullptr) {
      long pss = 0;
      std::vector<pid_t> sshd;
      for (pid_t p : Tree(server_->pid())) {
        std::error_code error;
        if (fs::read_symlink("/proc/" + std::to_string(p) + "/exe", error) == "/usr/sbin/sshd") {
          sshd.push_back(p);
          pss += PssKb(p);
        }
      }
      figures_.sshdPssKbPerSession = static_cast<double>(pss) / figures_.count;
      figures_.sshdCpuMs = CpuMs(sshd);
    }
    // All idle in the menu: no key, no frame, for a spell.
    const double before = CpuMs(Readers());
    const auto idleEnd = Clock::now() + IdleSpell;
    while (Clock::now() < idleEnd) {
      Poll(50);
    }
    figures_.idleCpuMs = CpuMs(Readers()) - before;
    Paste();
    for (const Member& m : members_) {
      if (m.reader > 0) figures_.hwmAfterPasteKb.push_back(StatusKb(m.reader, "VmHWM"));
    }
    End();
    return figures_;
  }

 private:
  static fs::path Issue() { return fs::path(QEL_SOURCE_DIR) / "examples" / "NEWS0001.QEL"; }

  std::vector<pid_t> Readers() const {
    std::vector<pid_t> pids;
    for (const Member& m : members_) {
      if (m.reader > 0) pids.push_back(m.reader);
    }
    return pids;
  }

  static double CpuMs(const std::vector<pid_t>& pids) {
    std::chrono::nanoseconds sum{0};
    for (pid_t p : pids) sum += Cpu(p);
    return Ms(sum).count();
  }

  void FindReaders() {
    if (server_ == nullptr) {
      for (Member& m : members_) m.reader = m.session->pid();
      return;
    }
    // Under sshd the readers are the account's; their order does not matter.
    std::vector<pid_t> found;
    for (pid_t p : server_->AccountProcesses()) {
      std::error_code error;
      if (fs::read_symlink("/proc/" + std::to_string(p) + "/exe", error) == server_->Reader()) found.push_back(p);
    }
    for (std::size_t i = 0; i < members_.size(); ++i) members_[i].reader = i < found.size() ? found[i] : -1;
  }

  // Reads what has come from every session within `timeoutMs`.
  void Poll(int timeoutMs) {
    std::vector<struct pollfd> fds;
    for (const Member& m : members_) fds.push_back({m.session->masterFd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents != 0) members_[i].session->ReadAvailable();
    }
  }

  void Send(Member& m, const std::string& key) {
    m.mark = m.session->output().size();
    m.sent = Clock::now();
    m.session->Send(key);
    m.waiting = true;
  }

  void Drive(Clock::time_point limit) {
    for (;;) {
      Poll(2);
      const auto now = Clock::now();
      bool all = true;
      for (Member& m : members_) {
        Step(m, now);
        all = all && (m.done || m.stuck);
      }
      if (all || now > limit) break;
    }
    for (Member& m : members_) {
      if (!m.done && !m.stuck) m.stuck = true;
    }
  }

  // The member's next move, from the frames alone: what the program wrote
  // is kept, not emulated, so the driver's own work stays small beside the
  // readers'. The screens are checked after the run (Check).
  void Step(Member& m, Clock::time_point now) {
    if (m.done || m.stuck) return;
    const std::string& out = m.session->output();
    if (!m.started) {
      if (out.find(FrameEnd) != std::string::npos) {
        m.started = true;
        // Members type each at their own moments, not in step: the first
        // keys are spread over one gap.
        m.nextKey = now + (KeyGap * m.phase) / 1000;
      } else if (now - m.session->started() > 30s) {
        m.stuck = true;
      }
      return;
    }
    if (m.waiting) {
      const std::size_t end = out.find(FrameEnd, m.mark);
      if (end != std::string::npos) {
        figures_.latencyMs.push_back(Ms(now - m.sent).count());
        m.waiting = false;
        m.nextKey = m.sent + KeyGap;
        // The finish prompt, "File Finished -- Hit Any Key", drawn over the
        // paging prompt: "Any Key" differs from it in every cell.
        if (m.where == Where::Pager && out.find("Any Key", m.mark) < end) m.where = Where::Finish;
      } else if (now - m.sent > StuckAfter) {
        m.stuck = true;
      }
      return;
    }
    if (now < m.nextKey) return;
    switch (m.where) {
      case Where::Finish:
        ++m.read;
        m.where = Where::Menu;
        m.downNext = true;
        Send(m, " ");
        break;
      case Where::Pager:
        Send(m, " ");
        break;
      case Where::Menu:
        if (m.read == articles_) {
          m.done = true;
        } else if (m.downNext) {
          m.downNext = false;
          Send(m, Down);
        } else {
          m.where = Where::Pager;
          Send(m, Enter);
        }
        break;
    }
  }

  // Every member that finished shows the menu with the last title
  // highlighted; one that does not was driven wrong and counts as stuck.
  void Check() {
    for (Member& m : members_) {
      if (!m.done) continue;
      VtermEmulator vt(25, 80);
      vt.Feed(m.session->output());
      const bool menu = vt.Row(1).find(MenuTitle) != std::string::npos;
      int highlighted = 0;
      for (int r = 3; r <= 23; ++r) {
        if (vt.CellAt(r, 16).background == 4) highlighted = r;
      }
      if (!menu || highlighted != 9 + articles_) {
        m.done = false;
        m.stuck = true;
      }
    }
  }

  // PasteBytes written to every member's terminal as fast as each takes
  // them, then a wait until every terminal's input is read.
  void Paste() {
    std::string text;
    while (text.size() < PasteBytes) text += "the quick brown fox jumps over the lazy dog ";
    text.resize(PasteBytes);
    const auto start = Clock::now();
    const auto limit = start + RunLimit;
    std::vector<std::size_t> sent(members_.size(), 0);
    for (bool all = false; !all && Clock::now() < limit;) {
      all = true;
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (sent[i] == text.size()) continue;
        all = false;
        const ssize_t n = write(members_[i].session->masterFd(), text.data() + sent[i], text.size() - sent[i]);
        if (n > 0) sent[i] += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN) sent[i] = text.size();  // gone: counted as lost at the end
      }
      Poll(1);
    }
    const auto queued = [&] {
      for (const Member& m : members_) {
        if (m.session->InputQueued() > 0) return true;
      }
      return false;
    };
    while (queued() && Clock::now() < limit) Poll(5);
    // Over ssh the last bytes may still be on their way through sshd.
    if (server_ != nullptr) {
      for (const auto settle = Clock::now() + 1s; Clock::now() < settle;) Poll(50);
    }
    figures_.pasteSeconds = Ms(Clock::now() - start).count() / 1000;
  }

  void End() {
    for (Member& m : members_) m.session->Send(Esc);
    for (Member& m : members_) {
      if (m.session->WaitExit(5s) != 0) ++figures_.lost;
    }
  }

  const SshServer* server_;
  TempDir dir_;
  int articles_;
  std::vector<Member> members_;
  Figures figures_;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void Print(const char* where, const Figures& f, bool ssh) {
  long hwm = 0;
  for (long kb : f.hwmKb) hwm = std::max(hwm, kb);
  double mean = 0;
  for (long kb : f.hwmKb) mean += static_cast<double>(kb);
  if (!f.hwmKb.empty()) mean /= static_cast<double>(f.hwmKb.size());
  std::printf("\n%d readers at once, %s: %zu keys in %.1f s; load average before: %s\n\n", f.count, where,
              f.latencyMs.size(), f.seconds, f.load.c_str());
  std::printf("| %-40s | %10s | %8s |\n", "figure", "measured", "target");
  std::printf("|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(12, '-').c_str(), std::string(10, '-').c_str());
  auto row = [](const char* name, const std::string& value, const char* target) {
    std::printf("| %-40s | %10s | %8s |\n", name, value.c_str(), target);
  };
  auto fixed = [](double v, int d) {
    char t[32];
    std::snprintf(t, sizeof t, "%.*f", d, v);
    return std::string(t);
  };
  row("key to frame, p50 (ms)", fixed(Percentile(f.latencyMs, 0.50), 2), "-");
  row("key to frame, p99 (ms)", fixed(Percentile(f.latencyMs, 0.99), 2), ssh ? "-" : "< 5");
  row("key to frame, max (ms)", fixed(Percentile(f.latencyMs, 1.0), 2), "-");
  row("peak memory per reader, mean (kB VmHWM)", fixed(mean, 0), "< 4096");
  row("peak memory per reader, max (kB VmHWM)", std::to_string(hwm), "< 4096");
  long pasteHwm = 0;
  for (long kb : f.hwmAfterPasteKb) pasteHwm = std::max(pasteHwm, kb);
  row("the same after a 1 MB paste (kB, max)", std::to_string(pasteHwm), "< 4096");
  row("  the paste into all readers (s)", fixed(f.pasteSeconds, 1), "-");
  row("CPU of all readers, whole run (ms)", fixed(f.cpuMs, 0), "-");
  row("  the same per key (ms)", fixed(f.cpuMs / std::max<std::size_t>(1, f.latencyMs.size()), 3), "-");
  row("CPU of all readers, 5 s idle (ms)", fixed(f.idleCpuMs, 3), "0");
  if (ssh) {
    row("sshd CPU, whole run (ms)", fixed(f.sshdCpuMs, 0), "-");
    row("sshd memory per session (kB PSS)", fixed(f.sshdPssKbPerSession, 0), "-");
  }
  row("sessions lost or stuck", std::to_string(f.lost + f.stuck), "0");
}

}  // namespace
}  // namespace qel::bench

int main(int argc, char** argv) {
  using namespace qel::bench;
  int local = 200, ssh = 50;
  if (argc > 1) {
    local = ssh = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--local") == 0) local = std::atoi(argv[i + 1]);
      if (std::strcmp(argv[i], "--ssh") == 0) ssh = std::atoi(argv[i + 1]);
    }
  }
  if (local > 0) {
    Run run(local, nullptr);
    Print("local pseudo-terminals", run.Measure(), false);
  }
  if (ssh > 0) {
    const std::string why = qel::SshServer::CannotRun();
    if (!why.empty()) {
      std::printf("\nno ssh sessions: %s\n", why.c_str());
      return 0;
    }
    // One key for every member here, so the limit per member is raised to
    // all of them; a crowd from one address logs in faster than 5 at once.
    qel::SshServer::Options options;
    options.setup = {"--per-member", std::to_string(ssh), "--per-source", std::to_string(ssh)};
    qel::SshServer server(options);
    Run run(ssh, &server);
    Print("ssh -tt through sshd on 127.0.0.1", run.Measure(), true);
  }
  return 0;
}
