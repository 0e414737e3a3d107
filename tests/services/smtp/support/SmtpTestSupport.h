// Helpers of the mail client tests: a fixed clock and a scripted SMTP peer on 127.0.0.1.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace smtptest {

// 5 March 2026, 09:07:04.
bool FixedTime(std::tm& now);
bool NoTime(std::tm& now);

// Accepts one connection and answers it from a script: the first entry is the greeting (empty: say nothing),
// then one entry per line received. After a "354" reply everything up to CR LF "." CR LF is the message.
// The entry kClose closes the connection instead of answering. When the script runs out, lines are still recorded but
// not answered. Bounded waits throughout.
inline const std::string kClose = "<close>";

class ScriptedSmtpServer {
 public:
  explicit ScriptedSmtpServer(std::vector<std::string> script);
  ~ScriptedSmtpServer();
  uint16_t port() const { return m_port; }
  // Waits for the peer to close the connection (bounded), then gives what was received.
  std::vector<std::string> Lines();
  std::string Message();
  bool PeerClosed();

 private:
  void Run();
  void Join();

  std::vector<std::string> m_script;
  int m_listen = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
  std::mutex m_lock;  // guards the three below
  std::vector<std::string> m_lines;
  std::string m_message;
  bool m_closed = false;
};

}  // namespace smtptest
