// A raw RTSP client of the back-end on 127.0.0.1, connecting from a loopback address of its choice (127.0.0.2,
// 127.0.0.3, ... stand for other hosts): the steps of a viewer one at a time, so a test can stop after any of
// them. RTP inside the RTSP connection, read only when the test drains it (a receive buffer of receiveBuffer bytes,
// when not 0, stands for a player that stops reading); or over UDP to ports where nothing listens, with receiver
// reports sent only when the test asks.
#pragma once

#include <chrono>
#include <string>

namespace sablewicktest {

class RtspClient {
 public:
  RtspClient(int port, const std::string& from, int receiveBuffer = 0);
  ~RtspClient();
  RtspClient(const RtspClient&) = delete;
  RtspClient& operator=(const RtspClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // Each sends its request and waits for the reply (past stream data sent before it): true for a 200.
  bool Options();
  bool Describe();
  bool Setup();  // after Describe: the session
  // After Describe: the session over UDP, the RTP port closed; the RTCP port open when `reports`.
  bool SetupUdp(bool reports);
  bool Play();   // after Setup
  bool GetParameter();  // the keep-alive players send: true for a 200
  // After SetupUdp with reports: one receiver report to the server's RTCP port; false when it could not be sent.
  bool SendReport();
  // Reads up to `most` bytes of what the server sent, without waiting: how many were read.
  int Drain(int most);
  // Whether the server ended the connection within `wait` (data it sent is left unread).
  bool Ended(std::chrono::milliseconds wait) const;

 private:
  // The status of the reply to the request; 0 when none came (the connection ended, or 20 s went by).
  int Ask(const std::string& method, const std::string& url, const std::string& headers);

  int fd_ = -1;
  int rtcp_ = -1;  // the UDP socket of the reports, bound to the RTCP port
  int serverRtcpPort_ = 0;
  int port_;
  int cseq_ = 0;
  std::string url_;      // of the mount
  std::string control_;  // of the stream, from the description
  std::string session_;
  std::string body_;     // of the last reply
  std::string contentBase_;
  std::string from_;
  std::string transport_;  // of the last reply
};

}  // namespace sablewicktest
