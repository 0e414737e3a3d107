#include "outside/sablewick/support/RtspClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace sablewicktest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReplyWait = std::chrono::seconds(20);  // a stall, not a busy machine

// The value of a header of the head (names compared without case), or "".
std::string HeaderOf(const std::string& head, const char* name) {
  const size_t length = std::strlen(name);
  // Starts at the first line break, so the status line is never taken for a header; each later
  // line is tried in turn.
  for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    if (head.size() > at + 2 + length && strncasecmp(head.c_str() + at + 2, name, length) == 0 &&
        head[at + 2 + length] == ':') {
      size_t from = at + 3 + length;
      while (from < head.size() && head[from] == ' ') ++from;
      // The value runs to the next line break; when none follows, substr takes the rest of the
      // head.
      return head.substr(from, head.find("\r\n", from) - from);
    }
  }
  return "";
}

}  // namespace

RtspClient::RtspClient(int port, const std::string& from, int receiveBuffer)
    : port_(port), url_("rtsp://127.0.0.1:" + std::to_string(port) + "/live"), from_(from) {
  // A failed socket, address, bind or connect leaves fd_ at -1: Connected is false and every
  // request then answers 0 or false.
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Set before connecting: the window offered to the server follows it.
  if (receiveBuffer > 0) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // Binding to `from` with port 0 makes the connection leave from that loopback address, on a port
  // the kernel picks.
  if (inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
      bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    close(s);
    return;
  }
  fd_ = s;
}

RtspClient::~RtspClient() {
  // rtcp_ is open only after SetupUdp with reports.
  if (fd_ >= 0) close(fd_);
  if (rtcp_ >= 0) close(rtcp_);
}

int RtspClient::Ask(const std::string& method, const std::string& url, const std::string& headers) {
  if (fd_ < 0) return 0;
  const std::string request =
      method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) + "\r\n" + headers + "\r\n";
  if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
  const Clock::time_point deadline = Clock::now() + kReplyWait;
  std::string got;
  size_t want = std::string::npos;
  // Reads until the head is complete, then until Content-Length more bytes have come; the 20 s
  // deadline covers the whole reply, not each read.
  while (want == std::string::npos || got.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) return 0;
    char buf[4096];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    got.append(buf, static_cast<size_t>(n));
    // Stream data of a session already playing may come before the reply: skipped whole.
    while (want == std::string::npos && got.size() >= 4 && got[0] == '$') {
      // An interleaved frame is '$', a channel byte and a big-endian 16-bit length: length bytes
      // 0x01 0x00 make a frame of 4 + 256 = 260 bytes.
      const size_t frame = 4 + (static_cast<uint8_t>(got[2]) << 8 | static_cast<uint8_t>(got[3]));
      // A frame cut short waits for more data rather than being taken for the reply.
      if (got.size() < frame) break;
      got.erase(0, frame);
    }
    if (!got.empty() && got[0] == '$') continue;
    const size_t end = got.find("\r\n\r\n");
    if (want == std::string::npos && end != std::string::npos)
      want = end + 4 + std::strtoul(HeaderOf(got.substr(0, end + 2), "Content-Length").c_str(), nullptr, 10);
  }
  // The head keeps its last header's line break so HeaderOf finds that value's end; bytes read
  // past want are dropped with got.
  const std::string head = got.substr(0, got.find("\r\n\r\n") + 2);
  if (head.rfind("RTSP/1.0 ", 0) != 0) return 0;
  body_ = got.substr(head.size() + 2, want - head.size() - 2);
  const std::string base = HeaderOf(head, "Content-Base");
  // A reply without Content-Base keeps the one from an earlier reply.
  if (!base.empty()) contentBase_ = base;
  transport_ = HeaderOf(head, "Transport");
  const std::string session = HeaderOf(head, "Session");
  // "abc;timeout=60" keeps "abc", the form sent back in later requests.
  if (!session.empty()) session_ = session.substr(0, session.find(';'));
  // "RTSP/1.0 200 OK" reads as 200 from the tenth character on.
  return std::atoi(head.c_str() + 9);
}

bool RtspClient::Options() { return Ask("OPTIONS", url_, "") == 200; }

bool RtspClient::Describe() {
  if (Ask("DESCRIBE", url_, "Accept: application/sdp\r\n") != 200) return false;
  // The stream's own control line, after the media line.
  const size_t media = body_.find("m=video");
  // Any a=control before the media line, such as one for the whole session, is passed over.
  const size_t line = media == std::string::npos ? media : body_.find("a=control:", media);
  if (line == std::string::npos) return false;
  control_ = body_.substr(line + 10, body_.find_first_of("\r\n", line) - line - 10);
  if (control_.rfind("rtsp://", 0) != 0) control_ = (contentBase_.empty() ? url_ + "/" : contentBase_) + control_;
  return true;
}

bool RtspClient::Setup() {
  return !control_.empty() &&
         Ask("SETUP", control_, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n") == 200 && !session_.empty();
}

bool RtspClient::SetupUdp(bool reports) {
  if (control_.empty()) return false;
  // Two free ports in a row of the client's address: nothing listens on the first (RTP); the second (RTCP) is
  // kept open for the reports.
  for (int attempt = 0; attempt < 20; ++attempt) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, from_.c_str(), &a.sin_addr) != 1) return false;
    // Binding a probe to port 0 lets the kernel name a free port; the probe is closed at once, so
    // afterwards only the RTCP socket holds a port.
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof a;
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      if (probe >= 0) close(probe);
      return false;
    }
    close(probe);
    // Rounds down to an even port, since RTP takes the even one and RTCP the next: 40001 gives the
    // pair 40000 and 40001.
    const int rtp = ntohs(a.sin_port) & ~1;
    // Port 0 cannot be offered, so another attempt is made.
    if (rtp == 0) continue;
    if (reports) {
      a.sin_port = htons(static_cast<uint16_t>(rtp + 1));
      rtcp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (rtcp_ < 0) return false;
      if (bind(rtcp_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(rtcp_);
        rtcp_ = -1;
        // The odd port is held by another socket, so another pair is tried, up to 20 attempts in
        // all.
        continue;
      }
    }
    const std::string ports = std::to_string(rtp) + "-" + std::to_string(rtp + 1);
    if (Ask("SETUP", control_, "Transport: RTP/AVP;unicast;client_port=" + ports + "\r\n") != 200 || session_.empty())
      return false;
    const size_t server = transport_.find("server_port=");
    // "server_port=6000-6001" gives 6001, the number after the dash; without server_port the port
    // stays 0 and SendReport refuses.
    if (server != std::string::npos) serverRtcpPort_ = std::atoi(transport_.c_str() + transport_.find('-', server) + 1);
    return true;
  }
  return false;
}

bool RtspClient::GetParameter() {
  return !session_.empty() && Ask("GET_PARAMETER", url_, "Session: " + session_ + "\r\n") == 200;
}

bool RtspClient::SendReport() {
  if (rtcp_ < 0 || serverRtcpPort_ <= 0) return false;
  // A receiver report with no report blocks: version 2, type 201, one word after the header, the sender's SSRC.
  const uint8_t report[8] = {0x80, 201, 0, 1, 0x5A, 0xB1, 0xE1, 0x0C};
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(serverRtcpPort_));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sendto(rtcp_, report, sizeof report, 0, reinterpret_cast<sockaddr*>(&server), sizeof server) ==
         static_cast<ssize_t>(sizeof report);
}

int RtspClient::Drain(int most) {
  int taken = 0;
  char buf[4096];
  while (fd_ >= 0 && taken < most) {
    // MSG_DONTWAIT ends the loop at the first read that would wait, and the size passed never lets
    // taken pass most.
    const ssize_t n = recv(fd_, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(most - taken)), MSG_DONTWAIT);
    if (n <= 0) break;
    taken += static_cast<int>(n);
  }
  return taken;
}

bool RtspClient::Play() {
  return !session_.empty() && Ask("PLAY", url_, "Session: " + session_ + "\r\nRange: npt=0-\r\n") == 200;
}

bool RtspClient::Ended(std::chrono::milliseconds wait) const {
  if (fd_ < 0) return true;
  // Only POLLRDHUP is asked for, so pending stream data does not wake the poll; the peer's
  // shutdown, a hang-up or an error (always reported) does, and a timeout gives false.
  pollfd p{fd_, POLLRDHUP, 0};
  return poll(&p, 1, static_cast<int>(wait.count())) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace sablewicktest
