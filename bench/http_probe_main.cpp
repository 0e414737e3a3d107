// Probes of how a web server on 127.0.0.1 copes with silent, slow, non-reading, idle and bursting clients, with
// requests naming hosts that no resolver answers for, and with more silent or non-reading connections than it
// holds, for
// the HTTP benchmark (the same probe runs against our server and nginx).
// Usage: http_probe <port> silent|slow|stall|idle|burst|resolver|flood|readers [seconds] [rtsp port]
// The folder served must hold 1k.bin and 64m.bin. Prints one line of figures.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The port that every probe connects to. main sets it once from the first argument, before any
// probe runs.
int g_port = 0;

// Milliseconds on the steady clock. Only differences between two readings mean anything, so every
// deadline and every measured time in the file is taken from it.
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Opens a blocking TCP connection to loopback on g_port. A positive rcvbuf shrinks the receive
// buffer before connecting, so a reply that is never read fills it early; the stall and readers
// probes pass 4096. Returns -1 when socket or connect fails.
int Connect(int rcvbuf = 0) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  if (rcvbuf > 0) ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(g_port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

// Loops over partial sends until the whole text is out. MSG_NOSIGNAL turns a connection closed by
// the server into a false result instead of a SIGPIPE. A send of zero bytes or an error stops at
// once.
bool SendAll(int sock, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(sock, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads one whole reply (by its Content-Length) before the deadline; false otherwise.
bool ReadReply(int sock, double deadline) {
  std::string got;
  // want stays npos until the header is complete, then holds the whole reply's length. For
  // example, a header ending at offset 100 with Content-Length 1024 gives 100 + 4 + 1024 = 1128
  // bytes.
  size_t want = std::string::npos;
  char buf[16384];
  while (NowMs() < deadline) {
    pollfd p{sock, POLLIN, 0};
    // Waits no longer than the time left, and never less than 1 ms, so a fraction of a millisecond
    // does not become a zero wait. A timeout or an interrupted poll just goes back to the deadline
    // check.
    if (::poll(&p, 1, static_cast<int>(std::max(1.0, deadline - NowMs()))) <= 0) continue;
    const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
    const size_t end = got.find("\r\n\r\n");
    if (want == std::string::npos && end != std::string::npos) {
      // Only a 200 status counts. A Content-Length found past the header's end (in the body) is
      // not taken, and its absence fails the reply.
      if (got.compare(0, 12, "HTTP/1.1 200") != 0) return false;
      const size_t cl = got.find("Content-Length: ");
      if (cl == std::string::npos || cl > end) return false;
      want = end + 4 + std::strtoul(got.c_str() + cl + 16, nullptr, 10);
    }
    if (want != std::string::npos && got.size() >= want) return true;
  }
  return false;
}

// Connection: close makes the server end each probe's connection after one reply.
const char kGet[] = "GET /1k.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

// One GET of 1k.bin on a connection of its own: its time in ms, or -1 when it was not answered within limitMs.
double Probe(double limitMs = 5000) {
  // The clock starts before the connect, so a server slow to accept shows in the probe's time.
  const double start = NowMs();
  const int sock = Connect();
  if (sock < 0) return -1;
  const bool ok = SendAll(sock, kGet) && ReadReply(sock, start + limitMs);
  ::close(sock);
  return ok ? NowMs() - start : -1;
}

// Gathers the times of answered probes and counts the rest in failed, so the percentiles describe
// answered requests only.
struct Probes {
  std::vector<double> times;
  int failed = 0;
  // Runs probes one after another with 100 ms between them until the given time. A probe begun
  // just before until may still run up to its 5 s limit past it.
  void Run(double until) {
    while (NowMs() < until) {
      const double t = Probe();
      if (t < 0) ++failed;
      else times.push_back(t);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Sorts the times and takes index p times their count, clamped to the last. With 50 times, p 0.5
  // picks index 25 and p 0.99 picks index 49 (49.5 truncated). Gives -1 when no probe was
  // answered.
  double Percentile(double p) {
    if (times.empty()) return -1;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, static_cast<size_t>(p * static_cast<double>(times.size())))];
  }
  // The total printed first counts answered and failed probes together.
  std::string Text() {
    char line[160];
    std::snprintf(line, sizeof line, "%zu probes, %d failed, p50 %.1f ms, p99 %.1f ms", times.size() + failed, failed,
                  Percentile(0.5), Percentile(0.99));
    return line;
  }
  std::string TextWithMax() {
    // -1 when no probe was answered, as Percentile gives.
    const double max = times.empty() ? -1.0 : *std::max_element(times.begin(), times.end());
    char line[40];
    std::snprintf(line, sizeof line, ", max %.1f ms", max);
    return Text() + line;
  }
};

// Connections that fail are left out, so the result may hold fewer than count sockets.
std::vector<int> ConnectMany(int count, int rcvbuf = 0) {
  std::vector<int> socks;
  for (int i = 0; i < count; ++i) {
    const int sock = Connect(rcvbuf);
    if (sock >= 0) socks.push_back(sock);
  }
  return socks;
}

void CloseAll(const std::vector<int>& socks) {
  for (int s : socks) ::close(s);
}

// Checks without waiting (a zero timeout) for sockets whose peer has closed or that have failed.
// Data merely waiting to be read does not count as ended.
int CountEnded(const std::vector<int>& socks) {
  int ended = 0;
  for (int s : socks) {
    pollfd p{s, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) ++ended;
  }
  return ended;
}

// Ten connections that send nothing, then one probe, showing whether idle open sockets hold up a
// fresh request.
void Silent() {
  const std::vector<int> silent = ConnectMany(10);
  const double t = Probe();
  if (t < 0) std::printf("10 silent sockets, then one GET: not answered within 5 s\n");
  else std::printf("10 silent sockets, then one GET: answered in %.1f ms\n", t);
  CloseAll(silent);
}

// Two hundred connections, each fed one byte of a request header per second by a second thread,
// while probes run.
void Slow(int seconds) {
  const std::vector<int> slow = ConnectMany(200);
  std::atomic<bool> done{false};
  std::thread drip([&] {
    const std::string head = "GET /1k.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (size_t i = 0; !done.load(); ++i) {
      // i wraps around the head, so the blank line that would end the header is never sent.
      for (int s : slow) ::send(s, &head[i % head.size()], 1, MSG_NOSIGNAL);
      // Sleeps in 100 ms steps rather than one second, so done is seen within 100 ms and the join
      // does not wait long.
      for (int k = 0; k < 10 && !done.load(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  Probes probes;
  probes.Run(NowMs() + seconds * 1000.0);
  done = true;
  drip.join();
  std::printf("%zu slow-header clients (1 byte/s) for %d s: %s\n", slow.size(), seconds, probes.Text().c_str());
  CloseAll(slow);
}

// Ten requests for 64m.bin on small receive buffers that are never read, so the server's writes
// back up. Probes run meanwhile; afterwards the probe waits for the server to close those sockets.
void Stall(int seconds) {
  std::vector<int> stuck;
  for (int i = 0; i < 10; ++i) {
    const int s = Connect(4096);
    if (s >= 0 && SendAll(s, "GET /64m.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) stuck.push_back(s);
  }
  const double start = NowMs();
  Probes probes;
  probes.Run(start + seconds * 1000.0);
  // Ended by the server 15 s after the request at the latest (a 10 s stall limit and some slack).
  while (CountEnded(stuck) < static_cast<int>(stuck.size()) && NowMs() < start + 15000)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::printf("10 clients of 64 MB that never read, for %d s: %s; ended by the server within 15 s: %d/%zu\n", seconds,
              probes.Text().c_str(), CountEnded(stuck), stuck.size());
  CloseAll(stuck);
}

// More clients that never read than the server holds at once (it runs under a limit of 1,024 descriptors), then
// one GET, then ordinary requests for the given time.
void Readers(int seconds) {
  const int kReaders = 300;
  std::vector<int> stuck;
  for (int i = 0; i < kReaders; ++i) {
    const int s = Connect(4096);
    if (s >= 0 && SendAll(s, "GET /64m.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) stuck.push_back(s);
  }
  // Until every reply has filled its socket (or the server holds no more of them), for at most 3 s: the GET does
  // not compete with the first copies.
  std::vector<pollfd> waiting;
  for (int s : stuck) waiting.push_back({s, POLLIN | POLLRDHUP, 0});
  const double settle = NowMs() + 3000;
  // left counts sockets not yet seen. Clearing a socket's events marks it seen, and the events
  // check skips it afterwards. This matters because poll still reports hang-ups and errors on such
  // a socket, which would otherwise count it twice.
  for (size_t left = waiting.size(); left > 0 && NowMs() < settle;) {
    if (::poll(waiting.data(), waiting.size(), 100) <= 0) continue;
    for (pollfd& p : waiting) {
      if (p.revents == 0 || p.events == 0) continue;
      p.events = 0;
      --left;
    }
  }
  // A further pause after the replies settle, before the ended connections are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Counting ended connections before and after the one GET shows whether the server dropped stuck
  // clients to make room for it.
  const int endedBefore = CountEnded(stuck);
  // Allowed 15 s instead of the usual 5.
  const double first = Probe(15000);
  const int endedAfter = CountEnded(stuck);
  char text[64];
  if (first < 0) std::snprintf(text, sizeof text, "not answered within 15 s");
  else std::snprintf(text, sizeof text, "answered in %.1f ms", first);
  Probes probes;
  probes.Run(NowMs() + seconds * 1000.0);
  std::printf("%d clients of 64 MB that never read (%d ended by then), then one GET: %s (%d more ended); GETs for "
              "%d s: %s\n",
              kReaders, endedBefore, text, endedAfter - endedBefore, seconds, probes.TextWithMax().c_str());
  CloseAll(stuck);
}

// Ten connections each complete one request with keep-alive, then stay open and idle while the
// probes run. Their replies are read, so they hold no pending work.
void Idle(int seconds) {
  std::vector<int> idle = ConnectMany(10);
  for (int s : idle) {
    SendAll(s, "GET /1k.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ReadReply(s, NowMs() + 5000);
  }
  Probes probes;
  probes.Run(NowMs() + seconds * 1000.0);
  std::printf("10 idle kept-alive connections, for %d s: %s\n", seconds, probes.Text().c_str());
  CloseAll(idle);
}

// A thousand non-blocking connects at once. Each client sends one GET when writable and reads
// until the server closes. It is counted only if its reply starts with a 200 and holds at least
// 1024 bytes. The run ends at 5 s, or earlier once every client is done.
void Burst() {
  const int kClients = 1000;
  struct Client {
    int sock = -1;
    bool sent = false;
    bool done = false;
    std::string got;
  };
  std::vector<Client> clients(kClients);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(g_port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const double start = NowMs();
  for (Client& c : clients) {
    c.sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::connect(c.sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
  }
  int answered = 0;
  double last = 0;
  while (NowMs() - start < 5000) {
    std::vector<pollfd> fds;
    std::vector<Client*> who;
    for (Client& c : clients) {
      if (c.done || c.sock < 0) continue;
      // Each client is polled for writability until its request is sent, and for readability after
      // that.
      fds.push_back({c.sock, static_cast<short>(c.sent ? POLLIN : POLLOUT), 0});
      who.push_back(&c);
    }
    if (fds.empty()) break;
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      Client& c = *who[i];
      if (fds[i].revents == 0) continue;
      if (!c.sent) {
        // A short or failed send marks the client done and never answered.
        c.sent = ::send(c.sock, kGet, sizeof kGet - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kGet - 1);
        c.done = !c.sent;
        continue;
      }
      char buf[4096];
      const ssize_t n = ::recv(c.sock, buf, sizeof buf, 0);
      if (n > 0) {
        c.got.append(buf, static_cast<size_t>(n));
        continue;
      }
      // Only a closed connection or a receive error ends a client and has its reply judged. A full
      // reply whose connection the server keeps open past 5 s is not counted.
      c.done = true;
      if (c.got.compare(0, 12, "HTTP/1.1 200") == 0 && c.got.size() >= 1024) {
        ++answered;
        // last keeps the time, from the start of the burst, of the latest counted answer.
        last = NowMs() - start;
      }
    }
  }
  std::printf("%d connections at once: %d answered within 5 s, the last after %.0f ms\n", kClients, answered, last);
  for (Client& c : clients) ::close(c.sock);
}

// Ten requests whose Host names a domain that no resolver answers for (inside a network of the benchmark's own),
// sent at once, then ordinary requests for the given time.
void Resolver(int seconds) {
  std::vector<int> named;
  for (int i = 0; i < 10; ++i) {
    const int s = Connect();
    const std::string get =
        "GET /1k.bin HTTP/1.1\r\nHost: stall-" + std::to_string(i) + ".example\r\nConnection: close\r\n\r\n";
    if (s >= 0 && SendAll(s, get)) named.push_back(s);
  }
  // Probes start right after the ten named requests. The ten are read afterwards, in turn, and all
  // share one deadline 15 s after start.
  const double start = NowMs();
  Probes probes;
  probes.Run(start + seconds * 1000.0);
  int answered = 0;
  // ReadReply requires a 200, so an error reply to an unresolvable host counts as unanswered.
  for (int s : named) answered += ReadReply(s, start + 15000) ? 1 : 0;
  std::printf("10 requests naming hosts no resolver answers for, then GETs for %d s: %s; the 10 answered: %d\n",
              seconds, probes.TextWithMax().c_str(), answered);
  CloseAll(named);
}

// An RTSP DESCRIBE of /live on its own connection: its time in ms, or -1 when no 200 came within 5 s.
double Describe(int port) {
  const double start = NowMs();
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The send timeout keeps a blocking send from waiting more than 5 s.
  timeval wait{5, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  bool ok = ::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 &&
            SendAll(sock, "DESCRIBE rtsp://127.0.0.1:" + std::to_string(port) +
                              "/live RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n");
  std::string got;
  char buf[4096];
  // Reads only until the header ends, since only the status line is judged.
  while (ok && got.find("\r\n\r\n") == std::string::npos && NowMs() < start + 5000) {
    pollfd p{sock, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max(1.0, start + 5000 - NowMs()))) <= 0) continue;
    const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(sock);
  return got.compare(0, 12, "RTSP/1.0 200") == 0 ? NowMs() - start : -1;
}

// More silent connections than the server's process may hold descriptors (it runs under a limit of 1,024), then,
// when the process serves RTSP too, one DESCRIBE, then ordinary requests for the given time.
void Flood(int seconds, int rtsp_port) {
  // 1100 is more than the server's limit of 1,024 descriptors. The connects are non-blocking so
  // none waits. A failed socket call stops the loop, leaving fewer connections than the figure
  // printed.
  const int kSilent = 1100;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(g_port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<pollfd> waiting;
  for (int i = 0; i < kSilent; ++i) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) break;
    ::connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    waiting.push_back({s, POLLOUT, 0});
  }
  const double until = NowMs() + 5000;
  // Waits up to 5 s for every connect to complete or be refused. Each socket is counted once, as
  // in Readers.
  for (size_t left = waiting.size(); left > 0 && NowMs() < until;) {
    if (::poll(waiting.data(), waiting.size(), 100) <= 0) continue;
    for (pollfd& p : waiting) {
      if (p.revents == 0 || p.events == 0) continue;
      p.events = 0;  // connected (or refused)
      --left;
    }
  }
  std::string rtsp;
  if (rtsp_port > 0) {
    const double t = Describe(rtsp_port);
    char text[64];
    if (t < 0) std::snprintf(text, sizeof text, ", then a DESCRIBE: not answered within 5 s");
    else std::snprintf(text, sizeof text, ", then a DESCRIBE: answered in %.1f ms", t);
    rtsp = text;
  }
  Probes probes;
  probes.Run(NowMs() + seconds * 1000.0);
  std::printf("%d silent connections%s, then GETs for %d s: %s\n", kSilent, rtsp.c_str(), seconds,
              probes.TextWithMax().c_str());
  for (const pollfd& p : waiting) ::close(p.fd);
}

}  // namespace

// The port and probe name are required. Seconds default to 10, and the RTSP port is used only by
// flood. Too few arguments or an unknown probe name exit with 2.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <port> silent|slow|stall|idle|burst|resolver|flood|readers [seconds] [rtsp port]\n",
                 argv[0]);
    return 2;
  }
  g_port = std::atoi(argv[1]);
  const std::string probe = argv[2];
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // Raises the probe's own soft descriptor limit to 8192, or to the hard limit if that is lower.
  // This lets the probe itself hold the burst's 1000 and the flood's 1100 sockets.
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
  ::setrlimit(RLIMIT_NOFILE, &files);
  if (probe == "silent") Silent();
  else if (probe == "slow") Slow(seconds);
  else if (probe == "stall") Stall(seconds);
  else if (probe == "idle") Idle(seconds);
  else if (probe == "burst") Burst();
  else if (probe == "resolver") Resolver(seconds);
  else if (probe == "flood") Flood(seconds, argc > 4 ? std::atoi(argv[4]) : 0);
  else if (probe == "readers") Readers(seconds);
  else return 2;
  return 0;
}
