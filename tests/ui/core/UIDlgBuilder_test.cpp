/*
 * Checks how CDialogBuilder turns skin XML into paint-manager resources and control trees. Each
 * test makes a fresh builder and calls Create with skin text, a resource id or a file name, plus
 * an optional callback, manager and parent container. Results are read back from the manager or
 * from the parent's children. Files written into dir_ are what relative names such as a.png and
 * one.xml resolve to. The last test calls the static ParseStretchMode with no builder or window.
 */
#include "ui/core/UIDlgBuilder.h"

#include <gtest/gtest.h>

#include <string>

#include "plat/testing.h"
#include "support/Images.h"
#include "support/SkinFolder.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;
using uicore_test::RecordingControl;
using uicore_test::TestContainer;
using uicore_test::TestWindow;

namespace {

class DialogBuilderTest : public uicore_test::HeadlessTest {
 protected:
  // Skin folder that the tests write image and included XML files into before building.
  testsupport::SkinFolder dir_;
};

// Builder callback that records every class name it is offered, each followed by a semicolon, and
// builds a TestContainer named friends only for FriendList; returning null for any other name
// makes the builder skip that tag together with its children.
class Callback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const char* pstrClass) override {
    asked += std::string(pstrClass) + ";";
    if (strcmp(pstrClass, "FriendList") == 0) return new TestContainer("friends");
    return nullptr;
  }
  std::string asked;
};

TEST_F(DialogBuilderTest, ResourcesOnlySkinBuildsNothingButFillsTheManager) {
  dir_.Write("a.png", testsupport::PngBytes(testsupport::Rgba(4, 4)));
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  CDialogBuilder builder;
  // The skin holds only Window attributes and resource tags, so Create returns no root while the
  // manager receives them: the image on disk is cached and missing.png is not, the font marked
  // default becomes the default font, and the &quot; entities in the Default value arrive as plain
  // quotes.
  CControlUI* root = builder.Create(
      "<Window size=\"320,240\" caption=\"0,0,0,30\" showdirty=\"true\" defaultfontcolor=\"#FF112233\">"
      "<Image name=\"a.png\" /><Image name=\"missing.png\" />"
      "<Font name=\"DejaVu Sans\" size=\"15\" bold=\"true\" default=\"true\" />"
      "<Default name=\"Button\" value=\"textcolor=&quot;#FF000000&quot;\" /><Default value=\"x\" /></Window>",
      nullptr, nullptr, &w.pm);
  EXPECT_EQ(root, nullptr);
  EXPECT_NE(w.pm.GetImage("a.png"), nullptr);
  EXPECT_EQ(w.pm.GetImage("missing.png"), nullptr);
  EXPECT_EQ(w.pm.GetCustomFontCount(), 1u);
  EXPECT_EQ(w.pm.GetDefaultFontInfo()->iSize, 15);
  EXPECT_TRUE(w.pm.GetDefaultFontInfo()->bBold);
  EXPECT_STREQ(w.pm.GetDefaultAttributeList("Button"), "textcolor=\"#FF000000\"");
  EXPECT_EQ(w.pm.GetInitSize().cx, 320);
  EXPECT_EQ(w.pm.GetCaptionRect().bottom, 30);
  EXPECT_TRUE(w.pm.IsShowUpdateRect());
  EXPECT_EQ(w.pm.GetDefaultFontColor(), 0xFF112233u);
  RECT rc;
  ::GetWindowRect(w.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 320);  // no root yet: the window takes the size
}

TEST_F(DialogBuilderTest, ElementAttributesOverrideTheDefaultList) {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  // The Default list for Control supplies text and tooltip; the first Control's own text replaces
  // def but it still gets tip, while the second Control takes both from the list.
  CControlUI* root = builder.Create(
      "<Window><Default name=\"Control\" value=\"text=&quot;def&quot; tooltip=&quot;tip&quot;\" />"
      "<Container name=\"root\"><Control text=\"own\" /><Control /></Container></Window>",
      nullptr, nullptr, &pm);
  ASSERT_NE(root, nullptr);
  auto* container = static_cast<IContainerUI*>(root->GetInterface("IContainer"));
  ASSERT_EQ(container->GetCount(), 2);
  EXPECT_STREQ(container->GetItemAt(0)->GetText(), "own");
  EXPECT_STREQ(container->GetItemAt(0)->GetToolTip(), "tip");
  EXPECT_STREQ(container->GetItemAt(1)->GetText(), "def");
  // Manager and init come when the tree is attached.
  EXPECT_EQ(root->GetManager(), nullptr);
  EXPECT_EQ(container->GetItemAt(0)->GetManager(), nullptr);
  delete root;
}

TEST_F(DialogBuilderTest, IncludeRepeatsAndNestingIsLimited) {
  dir_.Write("one.xml", std::string("<Window><Control name=\"inc\" /></Window>"));
  dir_.Write("self.xml", std::string("<Window><Control /><Include source=\"self.xml\" /></Window>"));
  struct Case {
    const char* skin;
    int expectCount;
  };
  // count repeats the include and count 0 adds nothing; an Include without a source adds nothing;
  // a source that starts with < is parsed as inline XML instead of a file name.
  const Case cases[] = {
      {"<Window><Include source=\"one.xml\" count=\"3\" /></Window>", 3},
      {"<Window><Include source=\"one.xml\" count=\"0\" /></Window>", 0},
      {"<Window><Include count=\"2\" /></Window>", 0},
      {"<Window><Include source=\"<Window><Control /></Window>\" count=\"2\" /></Window>", 2},
      // A skin that includes itself stops at the nesting limit: the top level and eight includes.
      {"<Window><Include source=\"self.xml\" /></Window>", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skin);
    TestContainer parent;
    CDialogBuilder builder;
    // No manager is given; the built controls go into parent, whose count is what each case
    // checks.
    builder.Create(c.skin, nullptr, nullptr, nullptr, &parent);
    EXPECT_EQ(parent.GetCount(), c.expectCount);
  }
}

TEST_F(DialogBuilderTest, UnknownTagsGoToTheCallbackOrAreSkippedWithTheirSubtree) {
  Callback cb;
  TestContainer parent;
  CDialogBuilder builder;
  // Mystery goes to the callback, gets null and is dropped along with its child lost; FriendList
  // becomes the callback's container and kid is added to it; Label and Control come from the
  // builder's own table. The return value is the first control built, here the callback's
  // container.
  CControlUI* first = builder.Create(
      "<Window><Mystery><Control name=\"lost\" /></Mystery><FriendList><Control name=\"kid\" /></FriendList>"
      "<Label text=\"built\" /><Control name=\"last\" /></Window>",
      nullptr, &cb, nullptr, &parent);
  // Tags of the table never reach the callback.
  EXPECT_EQ(cb.asked, "Mystery;FriendList;");
  ASSERT_EQ(parent.GetCount(), 3);
  EXPECT_EQ(first, parent.GetItemAt(0));
  EXPECT_STREQ(first->GetName(), "friends");
  EXPECT_EQ(static_cast<TestContainer*>(first)->GetCount(), 1);
  EXPECT_STREQ(parent.GetItemAt(1)->GetClass(), "LabelUI");
  EXPECT_STREQ(parent.GetItemAt(2)->GetName(), "last");
}

TEST_F(DialogBuilderTest, ChildrenOfANonContainerAreNotAttached) {
  TestContainer parent;
  CDialogBuilder builder;
  // Control is not a container, so its child is attached nowhere and parent ends up holding p
  // alone.
  CControlUI* c = builder.Create("<Window><Control name=\"p\" text=\"t\"><Control name=\"child\" /></Control></Window>",
                                 nullptr, nullptr, nullptr, &parent);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetName(), "p");
  EXPECT_STREQ(c->GetText(), "t");
  EXPECT_EQ(parent.GetCount(), 1);
}

TEST_F(DialogBuilderTest, RefusedControlsAreDeletedAndBuildingGoesOn) {
  TestContainer parent;
  // parent rejects every Add, so each built control is deleted, both Controls are still tried, and
  // Create returns null with nothing attached.
  parent.refuseAdd = true;
  CDialogBuilder builder;
  EXPECT_EQ(builder.Create("<Window><Control /><Control /></Window>", nullptr, nullptr, nullptr, &parent), nullptr);
  EXPECT_EQ(parent.GetCount(), 0);
}

TEST_F(DialogBuilderTest, SourcesThatDoNotLoad) {
  CDialogBuilder builder;
  EXPECT_EQ(builder.Create(" <Window><Control /></Window>"), nullptr);  // a file name
  // An unclosed Control tag fails to parse and leaves a non-empty error message; an XML resource
  // id that was never added also yields null.
  EXPECT_EQ(builder.Create("<Window><Control></Window>"), nullptr);
  char msg[100];
  builder.GetLastErrorMessage(msg, sizeof(msg));
  EXPECT_STRNE(msg, "");
  EXPECT_EQ(builder.Create(STRINGorID(4321), "XML"), nullptr);
}

TEST_F(DialogBuilderTest, SkinFromAResourceIncludesByNumericId) {
  const std::string main = "<Window><Include source=\"202\" count=\"2\" /></Window>";
  const std::string sub = "<Window><Control name=\"r\" /></Window>";
  // Both skins are registered as XML resources; loading 201 by id makes the Include source 202
  // load the resource with that number, twice, instead of a file.
  plat::AddResource(nullptr, "XML", MAKEINTRESOURCE(201), main.data(), main.size());
  plat::AddResource(nullptr, "XML", MAKEINTRESOURCE(202), sub.data(), sub.size());
  TestContainer parent;
  CDialogBuilder builder;
  builder.Create(STRINGorID(201), "XML", nullptr, nullptr, &parent);
  EXPECT_EQ(parent.GetCount(), 2);
  // Cleared so later tests see no leftover resources.
  plat::RemoveAllResources();
}

TEST(DialogBuilderStretchTest, StretchWords) {
  struct Case {
    const char* value;
    UINT mode;
  };
  // Each case pairs a space-separated word list with the mode ParseStretchMode must return; an
  // empty string gives 0.
  const Case cases[] = {{"move_x size_y", 0x24}, {"move_xy", 0x0C}, {"size_xy group line", 0x33}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(CDialogBuilder::ParseStretchMode(c.value), c.mode) << c.value;
}

}  // namespace
