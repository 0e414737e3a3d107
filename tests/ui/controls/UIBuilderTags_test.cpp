// The dialog builder makes the framework's containers, layouts and scroll bars for their skin tags.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;

namespace {

// The replacement factory offered for each framework tag.
CControlUI* NewControl() { return new CControlUI; }

TEST(BuilderTagsTest, EveryFrameworkTagMakesItsClass) {
  struct Case {
    const char* tag;
    const char* cls;
  };
  const Case cases[] = {{"Container", "ContainerUI"},         {"VerticalLayout", "VerticalLayoutUI"},
                        {"HorizontalLayout", "HorizontalLayoutUI"}, {"TileLayout", "TileLayoutUI"},
                        {"DialogLayout", "DialogLayoutUI"},   {"TabLayout", "TabLayoutUI"},
                        {"ScrollBar", "ScrollBarUI"},         {"Label", "LabelUI"},
                        {"Button", "ButtonUI"},               {"Option", "OptionUI"},
                        {"Text", "TextUI"},                   {"Progress", "ProgressUI"},
                        {"Slider", "SliderUI"},               {"List", "ListUI"},
                        {"ListHeader", "ListHeaderUI"},       {"ListHeaderItem", "ListHeaderItemUI"},
                        {"ListLabelElement", "ListLabelElementUI"}, {"ListTextElement", "ListTextElementUI"},
                        {"ListContainerElement", "ListContainerElementUI"}, {"Edit", "EditUI"}, {"Combo", "ComboUI"},
                        {"RichEdit", "RichEditUI"}};
  // A fresh parent for each tag, so the made control is always its first item.
  for (const Case& c : cases) {
    CContainerUI parent;
    CDialogBuilder builder;
    const std::string skin = std::string("<Window><") + c.tag + " name=\"x\" /></Window>";
    // No manager is given; the parent alone receives the built control.
    CControlUI* made = builder.Create(skin.c_str(), nullptr, nullptr, nullptr, &parent);
    ASSERT_NE(made, nullptr) << c.tag;
    EXPECT_STREQ(made->GetClass(), c.cls);
    EXPECT_EQ(parent.GetItemAt(0), made);
    // The framework's own classes cannot be replaced.
    EXPECT_FALSE(CDialogBuilder::SetControlFactory(c.tag, NewControl)) << c.tag;
  }
}

class BuilderWindowTest : public uicore_test::HeadlessTest {};

TEST_F(BuilderWindowTest, ASkinTreeOfContainersIsBoundWhenAttached) {
  uicore_test::TestWindow window;
  ASSERT_NE(window.Open(200, 100), nullptr);
  // Set before the build, this default reaches the container's own vertical scroll bar.
  window.pm.AddDefaultAttributeList("VScrollBar", "showbutton1=\"false\"");
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      "<Window><Container name=\"outer\" inset=\"2,2,2,2\" vscrollbar=\"true\">"
      "<Container name=\"inner\" /><ScrollBar name=\"own\" hor=\"true\" range=\"30\" /></Container></Window>",
      nullptr, nullptr, &window.pm);
  ASSERT_NE(root, nullptr);
  auto* outer = static_cast<CContainerUI*>(root->GetInterface("Container"));
  // vscrollbar="true" makes the container create its scroll bar during the build, before any
  // window is attached.
  ASSERT_NE(outer->GetVerticalScrollBar(), nullptr);
  EXPECT_FALSE(outer->GetVerticalScrollBar()->GetShowButton1());
  // Attaching binds the whole tree to the manager, including the container's own scroll bar.
  ASSERT_TRUE(window.pm.AttachDialog(root));
  auto* own = static_cast<CScrollBarUI*>(window.pm.FindControl("own")->GetInterface("ScrollBar"));
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->IsHorizontal());
  EXPECT_EQ(own->GetScrollRange(), 30);
  // A ScrollBar tag becomes an ordinary child of its container, not the container's scroll bar.
  EXPECT_EQ(own->GetParent(), outer);
  EXPECT_EQ(own->GetManager(), &window.pm);
  EXPECT_EQ(outer->GetVerticalScrollBar()->GetManager(), &window.pm);
  EXPECT_EQ(window.pm.FindControl("inner")->GetParent(), outer);
}

}  // namespace
