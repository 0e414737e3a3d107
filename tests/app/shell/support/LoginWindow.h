// The login window as start-up opens it, for the tests.
#pragma once

#include <memory>

#include "app/shell/LoginFrameWnd.h"
#include "app/shell/UserRecord.h"

namespace shelltest {

inline std::unique_ptr<SkyvaneLib::CLoginFrameWnd> OpenLogin() {
  auto login = std::make_unique<SkyvaneLib::CLoginFrameWnd>();
  HWND hwnd = login->Create(nullptr, "", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                                             WS_SYSMENU, 0, 0, 0, 0, 0);
  if (!hwnd) return nullptr;
  login->CenterWindow();
  SkyvaneLib::UserRecord().m_hWnd = hwnd;
  login->ShowWindow(true);
  return login;
}

}  // namespace shelltest
