// Doubles for the container and layout tests: a child that reports its own deletion and a container that
// records the scrolling operations its bars and keys call.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "ui/controls/containers/UIContainer.h"
#include "ui/core/UIControl.h"

namespace uicontrols_test {

using namespace SkyvaneLib;

// Sets *deleted when it goes.
class Child : public CControlUI {
 public:
  explicit Child(bool* deleted = nullptr, const char* name = "") : m_pDeleted(deleted) { SetName(name); }
  ~Child() override {
    if (m_pDeleted != nullptr) *m_pDeleted = true;
  }
  // Answers "ListItem" when asked to, as list rows do.
  LPVOID GetInterface(const char* pstrName) override {
    if (listItem && strcmp(pstrName, "ListItem") == 0) return this;
    return CControlUI::GetInterface(pstrName);
  }
  bool listItem = false;

 private:
  bool* m_pDeleted;
};

// Lets a container's protected layout steps be driven and records what its bars and keys ask of it.
template <class Base>
class Recording : public Base {
 public:
  void SetPos(RECT rc) override {
    layouts++;
    Base::SetPos(rc);
  }
  using Base::ProcessScrollBar;
  using Base::SetFloatPos;
  void LineUp() override { Record("LineUp"), Base::LineUp(); }
  void LineDown() override { Record("LineDown"), Base::LineDown(); }
  void PageUp() override { Record("PageUp"), Base::PageUp(); }
  void PageDown() override { Record("PageDown"), Base::PageDown(); }
  void HomeUp() override { Record("HomeUp"), Base::HomeUp(); }
  void EndDown() override { Record("EndDown"), Base::EndDown(); }
  void LineLeft() override { Record("LineLeft"), Base::LineLeft(); }
  void LineRight() override { Record("LineRight"), Base::LineRight(); }
  void PageLeft() override { Record("PageLeft"), Base::PageLeft(); }
  void PageRight() override { Record("PageRight"), Base::PageRight(); }
  void HomeLeft() override { Record("HomeLeft"), Base::HomeLeft(); }
  void EndRight() override { Record("EndRight"), Base::EndRight(); }
  void DoEvent(tagTEventUI& event) override {
    Record("event" + std::to_string(event.Type));
    Base::DoEvent(event);
  }
  std::string Calls() const {
    std::string s;
    for (const auto& c : calls) s += (s.empty() ? "" : ",") + c;
    return s;
  }
  int layouts = 0;
  std::vector<std::string> calls;

 private:
  void Record(const std::string& what) { calls.push_back(what); }
};

inline tagTEventUI MakeEvent(int type, CControlUI* sender, POINT pt = {0, 0}, WPARAM wParam = 0, char key = 0) {
  tagTEventUI event = {};
  event.Type = type;
  event.pSender = sender;
  event.ptMouse = pt;
  event.wParam = wParam;
  event.chKey = key;
  return event;
}

inline std::string Str(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
         std::to_string(rc.bottom);
}

}  // namespace uicontrols_test
