// A headless window whose paint manager takes every message, for the framework's benchmarks.
#pragma once
#include "ui/core/UIManager.h"

class UiBenchWindow : public SkyvaneLib::CWindowWnd {
 public:
  const char* GetWindowClassName() const override { return "UiBenchWindow"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_CREATE) pm.Init(m_hWnd);
    LRESULT lRes = 0;
    if (pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }
  SkyvaneLib::CPaintManagerUI pm;
};
