// A real SMTP server for integration tests: aiosmtpd (Python) on 127.0.0.1 with implicit TLS or STARTTLS,
// whose certificates come from a certificate authority made at test time.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "support/TempDir.h"

namespace smtptest {

inline constexpr const char* kUser = "crash-reporter";
inline constexpr const char* kPassword = "s3cret-pass";

// A certificate authority and server certificates signed by it, in one folder.
class TestPki {
 public:
  TestPki();
  std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
  bool ok = false;

 private:
  bool MakeCa(const std::string& name);
  bool MakeServer(const std::string& name, const std::string& ca, const std::string& altName);
  testsupport::TempDir dir;
};

// The Python peer: started here, stopped by closing its input. It writes what it receives into outDir (see
// smtp_peer.py). kUser and kPassword log in.
class SmtpPeer {
 public:
  SmtpPeer(const TestPki& pki, const std::string& mode, const std::string& cert, const std::string& outDir,
           const std::vector<std::string>& exclude);
  ~SmtpPeer();
  SmtpPeer(const SmtpPeer&) = delete;
  SmtpPeer& operator=(const SmtpPeer&) = delete;
  uint16_t port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_input = -1;
  uint16_t m_port = 0;
};

}  // namespace smtptest
