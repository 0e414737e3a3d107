// The pages of the studio, each a container holding the tree built from its own skin file, and the builder
// callbacks that make them (and the application controls inside them) for their skin tags. Every window of the
// program builds its skin with CDialogBuilderCallbackEx, so any skin may hold a page tag.
#pragma once

#include "ui/controls/containers/UIContainer.h"
#include "ui/core/UIDelegate.h"

namespace SkyvaneLib {

class CPaintManagerUI;

// A container whose only child is the root built from its skin file; it stays empty when the skin cannot be
// built.
class CPageUI : public CContainerUI {
 protected:
  void Build(const char* skin, IDialogBuilderCallback* callback);
};

// Makes the pages by their tags (exact case).
class CDialogBuilderCallbackEx : public IDialogBuilderCallback {
 public:
  explicit CDialogBuilderCallbackEx(CPaintManagerUI* manager) : m_pManager(manager) {}
  CControlUI* CreateControl(const char* pstrClass) override;

 private:
  CPaintManagerUI* m_pManager;
};

// The media tree lists of the live page.
class CDialogBuilderCallbackEx1 : public IDialogBuilderCallback {
 public:
  explicit CDialogBuilderCallbackEx1(CPaintManagerUI* manager) : m_pManager(manager) {}
  CControlUI* CreateControl(const char* pstrClass) override;

 private:
  CPaintManagerUI* m_pManager;
};

// The diagram editor and its tool list on the automation page.
class CDialogBuilderCallbackExEditor : public IDialogBuilderCallback {
 public:
  explicit CDialogBuilderCallbackExEditor(CPaintManagerUI* manager) : m_pManager(manager) {}
  CControlUI* CreateControl(const char* pstrClass) override;

 private:
  CPaintManagerUI* m_pManager;
};

class SkyvaneUI : public CPageUI {
 public:
  explicit SkyvaneUI(CPaintManagerUI* manager);
};

class AutomateUI : public CPageUI {
 public:
  explicit AutomateUI(CPaintManagerUI* manager);
};

class OptEventUI : public CPageUI {
 public:
  OptEventUI();
};
class OptRobotUI : public CPageUI {
 public:
  OptRobotUI();
};
class HomeUI : public CPageUI {
 public:
  HomeUI();
};
class SocialBotUI : public CPageUI {
 public:
  SocialBotUI();
};
class SocialTwitterUI : public CPageUI {
 public:
  SocialTwitterUI();
};
class SocialFacebookUI : public CPageUI {
 public:
  SocialFacebookUI();
};
class OptGlobalUI : public CPageUI {
 public:
  OptGlobalUI();
};
class CalandarUI : public CPageUI {
 public:
  CalandarUI();
};
class OptHomeUI : public CPageUI {
 public:
  OptHomeUI();
};

}  // namespace SkyvaneLib
