// The page containers and the builder callback every window uses: pages by their exact tags, each holding the
// tree of its own skin file, empty when that file is missing.
#include <cstring>
#include <memory>

#include "app/shell/PageContainers.h"
#include "app/shell/support/ShellTestKit.h"
#include "support/SkinFolder.h"

namespace {

using namespace shelltest;

TEST_F(ShellTest, PageTagsAreExactAndEachPageHoldsItsSkinsTree) {
  testsupport::SkinFolder skins;
  // As every skin file, a Window element around the tree.
  skins.Write("UIHome.xml",
              "<Window><VerticalLayout name=\"homeroot\"><Label name=\"hello\" text=\"Bonjour\"/></VerticalLayout></Window>");
  skins.Write("UIAutomate.xml", "<Window><VerticalLayout><DiagramEditor name=\"editor\"/></VerticalLayout></Window>");
  CPaintManagerUI pm;
  CDialogBuilderCallbackEx callback(&pm);
  std::unique_ptr<CControlUI> home(callback.CreateControl("UIHome"));
  ASSERT_NE(home, nullptr);
  auto* container = static_cast<CContainerUI*>(home->GetInterface("Container"));
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->GetCount(), 1);
  EXPECT_STREQ(container->GetItemAt(0)->GetName().GetData(), "homeroot");
  // The automation page builds its editor through its own callback.
  std::unique_ptr<CControlUI> automate(callback.CreateControl("UIAutomate"));
  auto* page = static_cast<CContainerUI*>(automate->GetInterface("Container"));
  ASSERT_EQ(page->GetCount(), 1);
  auto* root = static_cast<CContainerUI*>(page->GetItemAt(0)->GetInterface("Container"));
  ASSERT_EQ(root->GetCount(), 1);
  EXPECT_STREQ(root->GetItemAt(0)->GetClass(), "DiagramEditorUI");
  // A page whose skin is missing stays empty.
  std::unique_ptr<CControlUI> social(callback.CreateControl("UISocialBot"));
  ASSERT_NE(social, nullptr);
  EXPECT_EQ(static_cast<CContainerUI*>(social->GetInterface("Container"))->GetCount(), 0);
  for (const char* other : {"uihome", "UIHOME", "UISocialFacebook", "Home", "", "Label"})
    EXPECT_EQ(std::unique_ptr<CControlUI>(callback.CreateControl(other)), nullptr) << other;
  EXPECT_EQ(callback.CreateControl(nullptr), nullptr);
  const char* tags[] = {"UISkyvane", "UIOptEvent", "UIOptRobot", "UIHome", "UISocialBot", "UISocialTwitter",
                        "UISocialFaceBook", "UIOptGlobal", "UIAutomate", "UICalandar", "UIOptHome"};
  for (const char* tag : tags) EXPECT_NE(std::unique_ptr<CControlUI>(callback.CreateControl(tag)), nullptr) << tag;
}

}  // namespace
