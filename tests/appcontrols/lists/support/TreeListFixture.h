// A tree list alone in a headless window, its row templates in a scratch skin folder, and items to add.
#pragma once

#include <string>

#include "appcontrols/lists/DiagramListUI.h"
#include "appcontrols/lists/FriendsUI.h"
#include "support/TempDir.h"
#include "ui/controls/support/SkinWindow.h"

namespace treelist_test {

using namespace SkyvaneLib;

// The parts a row template names; "operation" starts hidden.
inline std::string RowTemplate() {
  return "<Window><ListContainerElement name=\"row\"><HorizontalLayout>"
         "<HorizontalLayout name=\"logo_container\" width=\"30\"><Button name=\"logo\" /></HorizontalLayout>"
         "<VerticalLayout><Label name=\"nickname\" height=\"16\" /><Label name=\"description\" height=\"16\" />"
         "<HorizontalLayout name=\"operation\" visible=\"false\" height=\"18\"><Button name=\"play\" /></HorizontalLayout>"
         "</VerticalLayout><Button name=\"lst_sup\" width=\"20\" /></HorizontalLayout></ListContainerElement></Window>";
}

// A folder item whose name is also its id; `empty` is passed through as given.
inline FriendListItemInfo Folder(const char* name, bool empty = false) {
  FriendListItemInfo item;
  item.folder = true;
  item.empty = empty;
  item.nick_name = name;
  item.id = name;
  return item;
}

// A file item named and identified by `name`; description and logo default to empty texts.
inline FriendListItemInfo File(const char* name, const char* description = "", const char* logo = "") {
  FriendListItemInfo item;
  item.nick_name = name;
  item.id = name;
  item.description = description;
  item.logo = logo;
  return item;
}

template <class List>
class TreeListTest : public uicontrols_test::SkinWindowTest {
 protected:
  // Both list kinds load the same row template, written under each file name before the resource
  // path points at the scratch folder and before the list is built.
  void SetUp() override {
    uicontrols_test::SkinWindowTest::SetUp();
    skin_.Write("friend_list_item.xml", RowTemplate());
    skin_.Write("diagram_list_item.xml", RowTemplate());
    CPaintManagerUI::SetResourcePath(skin_.path().c_str());
    ASSERT_NE(window_.Open(300, 200), nullptr);
    list = new List(&window_.pm);
    list->SetName("list");
    // AttachDialog makes the list the window's root; a failed attach stops SetUp through the
    // ASSERT.
    ASSERT_TRUE(window_.pm.AttachDialog(list));
  }
  void TearDown() override {
    // The resource path is reset before the window goes, since it names the fixture's scratch
    // folder.
    CPaintManagerUI::SetResourcePath(nullptr);
    uicontrols_test::SkinWindowTest::TearDown();
  }
  CControlUI* Row(int i) { return list->GetItemAt(i); }
  CControlUI* Part(int i, const char* name) { return window_.pm.FindSubControlByName(Row(i), name); }
  // Row `i` must exist and hold a part of that name.
  std::string Text(int i, const char* name = "nickname") { return Part(i, name)->GetText().GetData(); }
  // The rows' node names in list order, hidden rows in brackets.
  std::string Rows() {
    std::string s;
    for (int i = 0; i < list->GetCount(); i++) {
      // Each row's tag holds its Node pointer; a row without one is shown as "?".
      auto* node = reinterpret_cast<Node*>(Row(i)->GetTag());
      const std::string name = node != nullptr ? node->data().text_.GetData() : "?";
      // Rows a, b and a hidden c give "a b [c]".
      s += (s.empty() ? "" : " ") + (Row(i)->IsVisible() ? name : "[" + name + "]");
    }
    return s;
  }
  void Layout() {
    ::InvalidateRect(window_.GetHWND(), nullptr, FALSE);
    plat::testing::PumpPending();
  }

  testsupport::TempDir skin_{"treelist-skin"};
  List* list = nullptr;  // the window's root: the window deletes it
};

}  // namespace treelist_test
