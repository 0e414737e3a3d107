// The record of the logged-in operator: the window on top, whether the login succeeded, the login reply and the
// calendar's events as XML documents, the vendor host and a social text. The program holds exactly one.
#pragma once

#include <atomic>

#include "foundation/StdString.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

class CXMLFile;

class CInfoUser {
 public:
  CInfoUser();
  ~CInfoUser();
  // The record owns its two documents; a copy would delete them a second time.
  CInfoUser(const CInfoUser&) = delete;
  CInfoUser& operator=(const CInfoUser&) = delete;

  HWND m_hWnd = nullptr;
  // Set by the login worker thread, read by start-up.
  std::atomic<bool> m_bLogged{false};
  CXMLFile* m_pXmlLogin = nullptr;
  CXMLFile* m_pXmlEvents = nullptr;
  CStdString m_sServer;
  CStdString m_sSocial;
};

}  // namespace SkyvaneLib
