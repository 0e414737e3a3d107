/*
 * Builds each page of the studio as a container whose single child is the tree from its own skin
 * file, and maps skin tags to the page and control classes. A page is made when a skin built with
 * CDialogBuilderCallbackEx meets its tag. The live page and the automation page then build their
 * skins with a narrower callback that knows only their inner controls, and both pass the paint
 * manager on. The other pages build with no callback, so their skins can hold no application
 * controls.
 */
#include "app/shell/PageContainers.h"

#include <cstring>

#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/lists/DiagramListUI.h"
#include "appcontrols/lists/FriendsUI.h"
#include "ui/core/UIDlgBuilder.h"

namespace SkyvaneLib {

// A failed build empties the container, so the page is left with no children and never with a
// partial tree.
void CPageUI::Build(const char* skin, IDialogBuilderCallback* callback) {
  CDialogBuilder builder;
  CControlUI* root = builder.Create(skin, nullptr, callback);
  if (root)
    Add(root);
  else
    RemoveAll();
}

SkyvaneUI::SkyvaneUI(CPaintManagerUI* manager) {
  // The callback is a local because the builder needs it only while Create runs inside Build.
  CDialogBuilderCallbackEx1 callback(manager);
  Build("UISkyvane.xml", &callback);
}

AutomateUI::AutomateUI(CPaintManagerUI* manager) {
  CDialogBuilderCallbackExEditor callback(manager);
  Build("UIAutomate.xml", &callback);
}

OptEventUI::OptEventUI() { Build("UIOptEvent.xml", nullptr); }
OptRobotUI::OptRobotUI() { Build("UIOptRobot.xml", nullptr); }
HomeUI::HomeUI() { Build("UIHome.xml", nullptr); }
SocialBotUI::SocialBotUI() { Build("UISocialBot.xml", nullptr); }
SocialTwitterUI::SocialTwitterUI() { Build("UISocialTwitter.xml", nullptr); }
SocialFacebookUI::SocialFacebookUI() { Build("UISocialFacebook.xml", nullptr); }
OptGlobalUI::OptGlobalUI() { Build("UIOptGlobal.xml", nullptr); }
CalandarUI::CalandarUI() { Build("UICalandar.xml", nullptr); }
OptHomeUI::OptHomeUI() { Build("UIOptHome.xml", nullptr); }

// Tags compare case-sensitively, so "UISocialFaceBook" must appear in a skin with exactly that
// spelling. A null or unknown tag gives null, and the builder then uses its own classes.
CControlUI* CDialogBuilderCallbackEx::CreateControl(const char* tag) {
  if (!tag) return nullptr;
  if (std::strcmp(tag, "UISkyvane") == 0) return new SkyvaneUI(m_pManager);
  if (std::strcmp(tag, "UIOptEvent") == 0) return new OptEventUI;
  if (std::strcmp(tag, "UIOptRobot") == 0) return new OptRobotUI;
  if (std::strcmp(tag, "UIHome") == 0) return new HomeUI;
  if (std::strcmp(tag, "UISocialBot") == 0) return new SocialBotUI;
  if (std::strcmp(tag, "UISocialTwitter") == 0) return new SocialTwitterUI;
  if (std::strcmp(tag, "UISocialFaceBook") == 0) return new SocialFacebookUI;
  if (std::strcmp(tag, "UIOptGlobal") == 0) return new OptGlobalUI;
  if (std::strcmp(tag, "UIAutomate") == 0) return new AutomateUI(m_pManager);
  if (std::strcmp(tag, "UICalandar") == 0) return new CalandarUI;
  if (std::strcmp(tag, "UIOptHome") == 0) return new OptHomeUI;
  return nullptr;
}

// Only the friend list is known here; every other tag in the live page's skin gives null.
CControlUI* CDialogBuilderCallbackEx1::CreateControl(const char* tag) {
  if (tag && std::strcmp(tag, "FriendList") == 0) return new CFriendsUI(m_pManager);
  return nullptr;
}

CControlUI* CDialogBuilderCallbackExEditor::CreateControl(const char* tag) {
  if (tag && std::strcmp(tag, "DiagramEditor") == 0) return new CDiagramEditorUI(m_pManager);
  if (tag && std::strcmp(tag, "DiagramList") == 0) return new CDiagramListUI(m_pManager);
  return nullptr;
}

}  // namespace SkyvaneLib
