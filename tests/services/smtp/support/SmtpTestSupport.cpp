/*
 * Two clock functions and a scripted SMTP peer for client tests. FixedTime always fills in the
 * same moment; NoTime always reports failure. ScriptedSmtpServer binds an ephemeral loopback port
 * and starts a thread that accepts one connection, answers each received line with the next script
 * entry, and records lines and the message under m_lock. Its accessors join that thread first, so
 * the values they return are final.
 */
#include "SmtpTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace smtptest {

// tm_year counts from 1900 and tm_mon from 0; every other field is zeroed first.
bool FixedTime(std::tm& now) {
  now = std::tm{};
  now.tm_year = 2026 - 1900;
  now.tm_mon = 2;
  now.tm_mday = 5;
  now.tm_hour = 9;
  now.tm_min = 7;
  now.tm_sec = 4;
  return true;
}

// Stands for a failing clock: returns false and leaves now untouched.
bool NoTime(std::tm&) { return false; }

namespace {
constexpr int kPeerWaitMs = 20000;  // upper bound only; a working exchange never gets near it

// Receives more bytes into buffer; false on end, error or the bound.
bool ReceiveMore(int fd, std::string& buffer) {
  pollfd pfd{fd, POLLIN, 0};
  // A timeout or a poll error both give false, as does a closed connection.
  if (::poll(&pfd, 1, kPeerWaitMs) <= 0) return false;
  char chunk[4096];
  ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
  if (got <= 0) return false;
  buffer.append(chunk, size_t(got));
  return true;
}
}  // namespace

ScriptedSmtpServer::ScriptedSmtpServer(std::vector<std::string> script) : m_script(std::move(script)) {
  // The zeroed address has port 0, so the kernel picks a free port; getsockname reads the chosen
  // one back. The backlog of 1 matches the single accept.
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listen, 1) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("scripted server cannot listen");
  m_port = ntohs(address.sin_port);
  // The thread starts last, once m_listen and m_port are set.
  m_thread = std::thread([this] { Run(); });
}

// Joining first means Run no longer uses m_listen when it is closed.
ScriptedSmtpServer::~ScriptedSmtpServer() {
  Join();
  if (m_listen >= 0) ::close(m_listen);
}

void ScriptedSmtpServer::Join() {
  if (m_thread.joinable()) m_thread.join();
}

// Without a connection within kPeerWaitMs, Run ends having recorded nothing, and m_closed stays
// false.
void ScriptedSmtpServer::Run() {
  pollfd pfd{m_listen, POLLIN, 0};
  if (::poll(&pfd, 1, kPeerWaitMs) <= 0) return;
  int fd = ::accept(m_listen, nullptr, nullptr);
  if (fd < 0) return;
  size_t next = 0;
  // Sends the next entry unless it is empty or kClose, and returns it. Once the script is
  // exhausted it returns an empty string, so lines keep being recorded without answers.
  auto reply = [&] {
    if (next >= m_script.size()) return std::string();
    const std::string& text = m_script[next++];
    if (!text.empty() && text != kClose) ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    return text;
  };
  std::string buffer;
  // The greeting goes out first; a greeting of kClose skips the loop and closes at once.
  for (bool greeted = reply() != kClose; greeted;) {
    size_t end = buffer.find("\r\n");
    if (end == std::string::npos) {
      if (!ReceiveMore(fd, buffer)) break;
      continue;
    }
    std::string line = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_lines.push_back(line);
    }
    const std::string answer = reply();
    if (answer == kClose) break;
    // Only a reply starting with "354" switches to reading a message.
    if (answer.rfind("354", 0) != 0) continue;
    size_t stop;
    // In "Hi\r\n.\r\nQUIT\r\n", stop is 2: the message keeps "Hi\r\n", the five terminator bytes
    // are dropped, and "QUIT\r\n" stays buffered for the next line.
    while ((stop = buffer.find("\r\n.\r\n")) == std::string::npos)
      if (!ReceiveMore(fd, buffer)) break;
    if (stop == std::string::npos) break;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_message = buffer.substr(0, stop + 2);
    }
    buffer.erase(0, stop + 5);
    // The answer to the message itself is sent here, not by the line loop.
    if (reply() == kClose) break;
  }
  ::close(fd);
  // Set once Run ends after an accept, by whichever path it left the loop.
  std::lock_guard<std::mutex> hold(m_lock);
  m_closed = true;
}

// After Join, Run has finished, so m_lines is read without the lock.
std::vector<std::string> ScriptedSmtpServer::Lines() {
  Join();
  return m_lines;
}

std::string ScriptedSmtpServer::Message() {
  Join();
  return m_message;
}

bool ScriptedSmtpServer::PeerClosed() {
  Join();
  return m_closed;
}

}  // namespace smtptest
