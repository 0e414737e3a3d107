// The combo box: selection rules (clamping, same index, removal, initial selection, out-of-range SetCurSel),
// the drop list's size and placement (below, or above near the work area's bottom), choosing in it, Escape and
// Enter, closing on a press outside, and the items going back to the combo however the list closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls/combo/UICombo.h"
#include "ui/controls/list/UIListLabelElement.h"
#include "ui/controls/support/SkinWindow.h"

namespace {

using namespace SkyvaneLib;

class ComboTest : public uicontrols_test::SkinWindowTest {
 protected:
  // A combo of `items` rows 20 high at the top of a 300 x 200 window.
  CComboUI* BuildCombo(int items, const char* extra = "") {
    std::string skin = std::string("<Window><VerticalLayout><Button name=\"other\" height=\"20\" />"
                                   "<Combo name=\"combo\" height=\"24\" ") + extra + ">";
    for (int i = 0; i < items; i++) skin += "<ListLabelElement height=\"20\" text=\"item" + std::to_string(i) + "\" />";
    skin += "</Combo><Control /></VerticalLayout></Window>";
    if (Build(skin.c_str()) == nullptr) return nullptr;
    return Find<CComboUI>("combo", "Combo");
  }
  HWND Popup() { return ::FindWindowA("ComboWnd", nullptr); }
  void Open(CComboUI* combo) {
    const RECT rc = combo->GetPos();
    Click(rc.left + 5, rc.top + 5);
  }
  std::vector<std::string> Selects() {
    std::vector<std::string> out;
    for (const tagTNotifyUI& m : window_.notifications)
      if (m.sType == "itemselect")
        out.push_back(std::to_string(static_cast<int>(m.wParam)) + "," + std::to_string(static_cast<int>(m.lParam)));
    window_.notifications.clear();
    return out;
  }
};

TEST_F(ComboTest, NewComboAndItsFirstInitialisation) {
  CComboUI fresh;
  EXPECT_EQ(fresh.GetCurSel(), -1);
  EXPECT_EQ(fresh.GetDropBoxSize().cx, 0);
  EXPECT_EQ(fresh.GetDropBoxSize().cy, 150);
  EXPECT_EQ(fresh.GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP));
  EXPECT_STREQ(fresh.GetText(), "");
  EXPECT_NE(fresh.GetInterface("IListOwner"), nullptr);
  EXPECT_EQ(fresh.GetInterface("Label"), nullptr);
  EXPECT_EQ(fresh.GetListInfo()->dwSelectedBkColor, 0xFFC1E3FFu);
  EXPECT_FALSE(fresh.Activate());  // no window to open a list from

  CComboUI* combo = BuildCombo(3);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(Selects(), (std::vector<std::string>{"0,-1"}));
  EXPECT_STREQ(combo->GetText(), "item0");
}

TEST_F(ComboTest, SelectionRules) {
  CComboUI* combo = BuildCombo(3);
  ASSERT_NE(combo, nullptr);
  Selects();
  EXPECT_TRUE(combo->SelectItem(7));  // clamped to the last item
  EXPECT_EQ(Selects(), (std::vector<std::string>{"2,0"}));
  combo->SetCurSel(1);
  EXPECT_STREQ(combo->GetText(), "item1");
  EXPECT_TRUE(combo->SelectItem(1));  // the same index: nothing sent
  EXPECT_TRUE(Selects().empty());
  combo->SetCurSel(5);  // no such item: no selection, and nothing reads past the items
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_STREQ(combo->GetText(), "");
  EXPECT_TRUE(combo->SelectItem(0));
  EXPECT_FALSE(combo->SelectItem(-1));  // takes the selection away and answers false
  EXPECT_EQ(combo->GetCurSel(), -1);
  combo->GetItemAt(1)->SetEnabled(false);
  EXPECT_FALSE(combo->SelectItem(1));
  EXPECT_TRUE(combo->SelectItem(2));
  Selects();
  // Removing the selection picks the nearest selectable item backwards (item1 is disabled).
  EXPECT_TRUE(combo->RemoveAt(2));
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(Selects(), (std::vector<std::string>{"0,-1"}));
  // Inserting before the selection moves it up; the items keep their indexes.
  auto* row = new CListLabelElementUI;
  row->SetText("first");
  EXPECT_TRUE(combo->AddAt(row, 0));
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(static_cast<IListItemUI*>(combo->GetItemAt(1)->GetInterface("ListItem"))->GetIndex(), 1);
  EXPECT_STREQ(combo->GetText(), "item0");
}

TEST_F(ComboTest, DropListHeightAndPlacement) {
  CComboUI* combo = BuildCombo(10);
  ASSERT_NE(combo, nullptr);
  Open(combo);
  HWND popup = Popup();
  ASSERT_NE(popup, nullptr);
  RECT rcPopup, rcWindow;
  ::GetWindowRect(popup, &rcPopup);
  ::GetWindowRect(window_.GetHWND(), &rcWindow);
  const RECT rc = combo->GetPos();
  EXPECT_EQ(rcPopup.bottom - rcPopup.top, 150);  // ten items need 204
  EXPECT_EQ(rcPopup.top, rcWindow.top + rc.bottom);
  EXPECT_EQ(rcPopup.right - rcPopup.left, rc.right - rc.left);
  ::SendMessage(popup, WM_KEYDOWN, VK_RETURN, 0);
  plat::testing::PumpPending();
  EXPECT_EQ(Popup(), nullptr);

  // Three items need 64; near the bottom of the work area the list opens above.
  combo->RemoveAll();
  for (int i = 0; i < 3; i++) {
    auto* row = new CListLabelElementUI;
    row->SetFixedHeight(20);
    combo->Add(row);
  }
  RECT rcWork;
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &rcWork, 0);
  plat::testing::SetWorkArea(RECT{0, 0, 800, rcWindow.top + rc.bottom + 30});
  Open(combo);
  plat::testing::SetWorkArea(rcWork);
  popup = Popup();
  ASSERT_NE(popup, nullptr);
  ::GetWindowRect(popup, &rcPopup);
  EXPECT_EQ(rcPopup.bottom - rcPopup.top, 64);
  EXPECT_EQ(rcPopup.bottom, rcWindow.top + rc.top);
}

TEST_F(ComboTest, ChoosingInTheListSelectsClosesAndGivesTheItemsBack) {
  CComboUI* combo = BuildCombo(3);
  ASSERT_NE(combo, nullptr);
  Selects();
  Open(combo);
  HWND popup = Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(window_.notifications.back().sType, "dropdown");
  // The items live in the list while it is open.
  EXPECT_NE(combo->GetItemAt(2)->GetManager(), &window_.pm);
  plat::testing::PumpPending();
  RECT rcPopup;
  ::GetWindowRect(popup, &rcPopup);
  const RECT rcItem = combo->GetItemAt(2)->GetPos();
  Click(rcPopup.left + rcItem.left + 5, rcPopup.top + rcItem.top + 5);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(Selects(), (std::vector<std::string>{"2,0"}));
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(combo->GetItemAt(i)->GetManager(), &window_.pm);
    EXPECT_EQ(combo->GetItemAt(i)->GetParent(), combo);
  }
  EXPECT_EQ(window_.pm.GetFocus(), combo);
}

TEST_F(ComboTest, EscapeRestoresTheChoiceOfTheOpeningAndEnterKeepsTheNewOne) {
  CComboUI* combo = BuildCombo(3);
  ASSERT_NE(combo, nullptr);
  Open(combo);
  ASSERT_NE(Popup(), nullptr);
  combo->SetCurSel(2);  // changed while open, without closing
  Key(VK_ESCAPE);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(combo->GetCurSel(), 0);
  Open(combo);
  ASSERT_NE(Popup(), nullptr);
  combo->SetCurSel(1);
  Key(VK_RETURN);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(combo->GetCurSel(), 1);
  // Down in the list selects the next item, which closes it.
  Open(combo);
  Key(VK_DOWN);
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(Popup(), nullptr);
}

TEST_F(ComboTest, APressOutsideTheListClosesIt) {
  CComboUI* combo = BuildCombo(3);
  ASSERT_NE(combo, nullptr);
  Open(combo);
  ASSERT_NE(Popup(), nullptr);
  const RECT rcOther = window_.pm.FindControl("other")->GetPos();
  Click(rcOther.left + 5, rcOther.top + 5);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(combo->GetItemAt(0)->GetManager(), &window_.pm);
}

TEST_F(ComboTest, DisabledComboIgnoresThePressAndKeepsItsTabStop) {
  CComboUI* combo = BuildCombo(3);
  ASSERT_NE(combo, nullptr);
  combo->SetEnabled(false);
  Open(combo);
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_EQ(combo->GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP));
}

// Handlers that fill the list anew when it drops down, or when an item is chosen (then from inside the list's
// own handling of the click).
void Refill(tagTNotifyUI* msg, const char* type) {
  if (msg->sType != type) return;
  auto* combo = static_cast<CComboUI*>(msg->pSender->GetInterface("Combo"));
  combo->RemoveAll();
  for (const char* text : {"new0", "new1"}) {
    auto* row = new CListLabelElementUI;
    row->SetText(text);
    row->SetFixedHeight(20);
    combo->Add(row);
  }
}
bool RefillOnDropdown(void* param) {
  Refill(static_cast<tagTNotifyUI*>(param), "dropdown");
  return true;
}
bool RefillOnItemSelect(void* param) {
  Refill(static_cast<tagTNotifyUI*>(param), "itemselect");
  return true;
}

// Changing the items while the list is open closes it at once, before any row it shows can go; the rows that
// went are deleted with the list gone, and the new ones belong to the combo.
TEST_F(ComboTest, ChangingTheItemsWhileOpenClosesTheListFirst) {
  const struct {
    const char* name;
    void (*change)(CComboUI*);
  } cases[] = {
      {"RemoveAll", [](CComboUI* c) { c->RemoveAll(); }},
      {"RemoveAt", [](CComboUI* c) { c->RemoveAt(1); }},
      {"Remove", [](CComboUI* c) { c->Remove(c->GetItemAt(0)); }},
      {"Add", [](CComboUI* c) { c->Add(new CListLabelElementUI); }},
      {"AddAt", [](CComboUI* c) { c->AddAt(new CListLabelElementUI, 0); }},
      {"SetItemIndex", [](CComboUI* c) { c->SetItemIndex(c->GetItemAt(0), 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComboUI* combo = BuildCombo(3);
    ASSERT_NE(combo, nullptr);
    Open(combo);
    HWND popup = Popup();
    ASSERT_NE(popup, nullptr);
    c.change(combo);
    EXPECT_FALSE(::IsWindow(popup));
    for (int i = 0; i < combo->GetCount(); i++) EXPECT_EQ(combo->GetItemAt(i)->GetManager(), &window_.pm);
    plat::testing::PumpPending();  // the removed rows are deleted now
    Open(combo);
    EXPECT_NE(Popup(), nullptr);
    Key(VK_ESCAPE);
    EXPECT_EQ(Popup(), nullptr);
  }

  CComboUI* combo = BuildCombo(3);
  ASSERT_NE(combo, nullptr);
  combo->OnNotify += RefillOnDropdown;
  Open(combo);
  plat::testing::PumpPending();
  EXPECT_EQ(Popup(), nullptr);
  ASSERT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(combo->GetItemAt(1)->GetManager(), &window_.pm);
  EXPECT_STREQ(combo->GetItemAt(1)->GetText(), "new1");

  combo = BuildCombo(3);
  ASSERT_NE(combo, nullptr);
  combo->OnNotify += RefillOnItemSelect;
  Open(combo);
  HWND popup = Popup();
  ASSERT_NE(popup, nullptr);
  plat::testing::PumpPending();
  RECT rcPopup;
  ::GetWindowRect(popup, &rcPopup);
  const RECT rcItem = combo->GetItemAt(2)->GetPos();
  Click(rcPopup.left + rcItem.left + 5, rcPopup.top + rcItem.top + 5);
  EXPECT_FALSE(::IsWindow(popup));
  ASSERT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(combo->GetItemAt(0)->GetManager(), &window_.pm);
  EXPECT_STREQ(combo->GetItemAt(0)->GetText(), "new0");
}

TEST_F(ComboTest, DestroyedWhileOpenTakesItsListAlong) {
  CComboUI* combo = BuildCombo(3);
  ASSERT_NE(combo, nullptr);
  Open(combo);
  HWND popup = Popup();
  ASSERT_NE(popup, nullptr);
  auto* parent = static_cast<IContainerUI*>(combo->GetParent()->GetInterface("IContainer"));
  ASSERT_TRUE(parent->Remove(combo));
  plat::testing::PumpPending();
  EXPECT_FALSE(::IsWindow(popup));
}

}  // namespace
