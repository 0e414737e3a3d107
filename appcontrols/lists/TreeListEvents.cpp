// The tree list's selection (the selected entry row grows and shows its "operation" part), its mouse forwarding
// and the wheel's gliding scroll on timer 10.
#include <algorithm>
#include <cmath>

#include "appcontrols/lists/TreeList.h"
#include "ui/controls/UIControlValues.h"

namespace SkyvaneLib {

namespace {

// At 100 a glide lasts int(sqrt(100)) * 5 = 50 ticks, 2.5 s at 50 ms a tick.
constexpr int kMaxMomentum = 100;

// momentum x (ticks left / glide length)^2, truncated; 0 without a glide.
int GlideStep(int momentum, int ticksLeft, int glideTicks) {
  if (glideTicks == 0) return 0;
  // Momentum 40 with 15 of 30 ticks left gives share 0.5 and a step of 40 x 0.25 = 10 pixels.
  const double share = static_cast<double>(ticksLeft) / glideTicks;
  return static_cast<int>(momentum * share * share);
}

}  // namespace

// Folder rows and non-rows are left as they are; an entry row grows and shows its operation part,
// or goes back to ROW_HEIGHT.
void CTreeListUI::ShowSelectedParts(CControlUI* pRow, bool bSelected) {
  Node* node = NodeOfRow(pRow);
  if (node == nullptr || node->folder()) return;
  pRow->SetFixedHeight(bSelected ? m_look.selectedHeight : ROW_HEIGHT);
  if (CControlUI* pOperation = FindRowPart(pRow, "operation")) pOperation->SetVisible(bSelected);
}

// The old row shrinks before it is deselected, and m_iCurSel is cleared even when that row is
// gone, so a negative or failing index leaves nothing selected and returns false.
bool CTreeListUI::SelectItem(int iIndex) {
  if (iIndex == m_iCurSel) return true;
  if (m_iCurSel >= 0) {
    CControlUI* pOld = GetItemAt(m_iCurSel);
    if (auto* pItem = pOld != nullptr ? static_cast<IListItemUI*>(pOld->GetInterface("ListItem")) : nullptr) {
      ShowSelectedParts(pOld, false);
      pItem->Select(false);
    }
    m_iCurSel = -1;
  }
  if (iIndex < 0 || !CListUI::SelectItem(iIndex)) return false;
  ShowSelectedParts(GetItemAt(iIndex), true);
  return true;
}

// Wheel events and the glide timer are handled here and never reach CListUI, so the list's own
// wheel scroll does not run.
void CTreeListUI::DoEvent(tagTEventUI& event) {
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CVerticalLayoutUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    OnWheel(event);
    return;
  }
  if (event.Type == UIEVENT_TIMER && event.wParam == GLIDE_TIMER_ID) {
    OnGlideTick();
    return;
  }
  CListUI::DoEvent(event);
}

void CTreeListUI::OnWheel(const tagTEventUI& event) {
  const int remaining = GlideStep(m_nMomentum, m_nTicksLeft, m_nGlideTicks);
  // A notch against the current direction adds 12 instead of 8, so reversing brakes harder.
  // Example: 20 remaining and a 0 low word gives 28, then int(sqrt(28)) * 5 = 25 ticks.
  if (LOWORD(event.wParam) == 0)
    m_nMomentum = remaining + (m_nMomentum < 0 ? 12 : 8);
  else
    m_nMomentum = remaining - (m_nMomentum > 0 ? 12 : 8);
  m_nMomentum = std::clamp(m_nMomentum, -kMaxMomentum, kMaxMomentum);
  m_nGlideTicks = m_nTicksLeft = static_cast<int>(std::sqrt(static_cast<double>(std::abs(m_nMomentum)))) * 5;
  if (m_pManager != nullptr) m_pManager->SetTimer(this, GLIDE_TIMER_ID, GLIDE_TIMER_MS);
}

// A positive step lowers the position toward 0, so the glide stops early at the top for positive
// steps and at the range's end for negative ones. When the ticks run out or an edge is reached,
// the state is zeroed and the timer killed.
void CTreeListUI::OnGlideTick() {
  if (m_nTicksLeft > 0) {
    m_nTicksLeft--;
    const int step = GlideStep(m_nMomentum, m_nTicksLeft, m_nGlideTicks);
    SIZE pos = GetScrollPos();
    const SIZE range = GetScrollRange();
    if ((step > 0 && pos.cy != 0) || (step < 0 && pos.cy != range.cy)) {
      pos.cy -= step;
      SetScrollPos(pos);
      return;
    }
  }
  m_nMomentum = m_nGlideTicks = m_nTicksLeft = 0;
  if (m_pManager != nullptr) m_pManager->KillTimer(this, GLIDE_TIMER_ID);
}

}  // namespace SkyvaneLib
