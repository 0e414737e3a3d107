// The tree list's construction, its tree operations (each run on the window's thread) and the refusals that keep
// rows to the tree operations.
#include "appcontrols/lists/TreeList.h"

#include <strings.h>

#include <vector>

namespace SkyvaneLib {

namespace {

// The root is a hidden sentinel with no row: level -1 makes top-level nodes level 0, and
// child_visible_ true lets their rows start visible in DoAddNode.
Node* NewRoot() {
  NodeData data;
  data.level_ = -1;
  data.child_visible_ = true;
  data.has_child_ = true;
  return new Node(data);
}

// Rows are recognised by class name, compared case-insensitively, and null is never a row; this
// decides what the overrides refuse and which items DoSetChildVisible touches.
bool IsRowClass(CControlUI* pControl) {
  return pControl != nullptr && strcasecmp(pControl->GetClass(), "ListContainerElementUI") == 0;
}

}  // namespace

CTreeListUI::CTreeListUI(CPaintManagerUI* pManager, const Look& look)
    : m_pRoot(nullptr),
      m_nMomentum(0),
      m_nGlideTicks(0),
      m_nTicksLeft(0),
      m_rcPadding{look.paddingLeft, 0, 0, 0},
      m_nLevelIndent(LEVEL_INDENT),
      m_sExpandedIcon(look.expandedIcon),
      m_sCollapsedIcon(look.collapsedIcon),
      m_pTreeManager(pManager),
      m_look(look),
      m_life(std::make_shared<bool>(true)) {
  SetItemShowHtml(true);
  // Bound and initialised now, so the dialog builder can add the list to its parent at once.
  SetManager(pManager, nullptr, false);
  Init();
  m_pRoot = NewRoot();
}

// The token is dropped first, so a call still queued for this list finds it expired and yields its
// fallback instead of running on the list.
CTreeListUI::~CTreeListUI() {
  m_life.reset();
  if (m_nGlideTicks != 0 && m_pManager != nullptr) m_pManager->KillTimer(this, GLIDE_TIMER_ID);
  // The rows belong to the list and go with it; the nodes are the control's.
  delete m_pRoot;
}

Node* CTreeListUI::GetRoot() { return m_pRoot; }

// False for null and the root; otherwise has_child_, which DoAddNode sets only for a folder item
// not marked empty.
bool CTreeListUI::CanExpand(Node* node) const {
  if (node == nullptr || node == m_pRoot) return false;
  return node->data().has_child_;
}

// The item is captured by copy so it outlives the caller while the call waits, and the lambda is
// mutable because DoAddNode takes a non-const reference. Null comes back when the list is gone or
// the call was dropped.
Node* CTreeListUI::AddNode(FriendListItemInfo item, Node* parent) {
  return CallOnUiThread<Node*>(m_pTreeManager, m_life, nullptr,
                               [this, item, parent]() mutable { return DoAddNode(item, parent); });
}

// The bool result only satisfies CallOnUiThread; a caller on another thread still waits until the
// removal has run.
void CTreeListUI::RemoveNode(Node* node) {
  CallOnUiThread<bool>(m_pTreeManager, m_life, false, [this, node] {
    DoRemoveNode(node);
    return true;
  });
}

void CTreeListUI::SetChildVisible(Node* node, bool visible) {
  CallOnUiThread<bool>(m_pTreeManager, m_life, false, [this, node, visible] {
    DoSetChildVisible(node, visible);
    return true;
  });
}

void CTreeListUI::RemoveAll() {
  CallOnUiThread<bool>(m_pTreeManager, m_life, false, [this] {
    DoRemoveAll();
    return true;
  });
}

// A null parent means the root, so a top-level node gets level -1 + 1 = 0. New folders start
// collapsed.
Node* CTreeListUI::DoAddNode(FriendListItemInfo& item, Node* parent) {
  if (parent == nullptr) parent = m_pRoot;
  CControlUI* pRow = BuildRow();
  if (pRow == nullptr) return nullptr;
  NodeData data;
  data.level_ = parent->data().level_ + 1;
  data.folder_ = item.folder;
  data.has_child_ = item.folder && !item.empty;
  data.child_visible_ = false;
  data.text_ = item.nick_name;
  data.value = item.id;
  data.list_elment_ = pRow;
  Node* node = new Node(data, parent);
  CControlUI* pParentRow = parent->data().list_elment_;
  // Hidden when the parent is collapsed, or when the parent is expanded but its own row is hidden
  // by a collapsed ancestor; the root has no row, so only its flag is checked.
  if (!parent->data().child_visible_ || (parent != m_pRoot && pParentRow != nullptr && !pParentRow->IsVisible()))
    pRow->SetVisible(false);
  FillRow(pRow, item, node);
  // The base AddAt is called because the override refuses rows. On failure the row and node are
  // freed; add_child has not run yet, so the parent's child list is unchanged.
  if (!CListUI::AddAt(pRow, InsertIndex(parent))) {
    delete pRow;
    delete node;
    return nullptr;
  }
  parent->add_child(node);
  return node;
}

// Children are copied out first because each recursive call removes the child from this node,
// which would shift the indices under the loop. Descendant rows go before the node's own.
void CTreeListUI::DoRemoveNode(Node* node) {
  if (node == nullptr || node == m_pRoot) return;
  std::vector<Node*> children;
  for (int i = 0; i < node->num_children(); i++) children.push_back(node->child(i));
  for (Node* child : children) DoRemoveNode(child);
  // The list's own removal: the overrides refuse rows.
  const int iRow = RowIndex(node->data().list_elment_);
  const bool removed = iRow >= 0 && CListUI::RemoveAt(iRow);
  // With keepRefusedNodes, a node whose row is refused or not found stays in the tree, though its
  // children may already be gone.
  if (!removed && m_look.keepRefusedNodes) return;
  if (node->parent() != nullptr) node->parent()->remove_child(node);
  delete node;
}

// Does nothing for null, the root or an unchanged state. An expandable folder's name is
// re-rendered so its icon switches between the expanded and collapsed markup.
void CTreeListUI::DoSetChildVisible(Node* node, bool visible) {
  if (node == nullptr || node == m_pRoot || node->data().child_visible_ == visible) return;
  NodeData& data = node->data();
  data.child_visible_ = visible;
  CControlUI* pRow = data.list_elment_;
  if (data.has_child_ && pRow != nullptr) {
    if (CControlUI* pName = FindRowPart(pRow, "nickname")) SetLabelHtml(pName, RowText(data, data.text_));
  }
  // If the folder's row is hidden, only the flag changes; the loop below shows its rows later,
  // when an ancestor expands.
  if (pRow == nullptr || !pRow->IsVisible() || !node->has_children()) return;
  const int iFirst = RowIndex(node->child(0)->data().list_elment_);
  const int iLast = RowIndex(node->get_last_child()->data().list_elment_);
  if (iFirst < 0) return;
  // Top-down, so a nested folder's row is settled before its own rows are looked at.
  for (int i = iFirst; i <= iLast; i++) {
    CControlUI* pItem = GetItemAt(i);
    // Other controls in the range are skipped.
    if (!IsRowClass(pItem)) continue;
    if (!visible) {
      pItem->SetVisible(false);
      continue;
    }
    Node* pNode = NodeOfRow(pItem);
    Node* pParent = pNode != nullptr ? pNode->parent() : nullptr;
    CControlUI* pParentRow = pParent != nullptr ? pParent->data().list_elment_ : nullptr;
    if (pParent != nullptr && pParent->data().child_visible_ && pParentRow != nullptr && pParentRow->IsVisible())
      pItem->SetVisible(true);
  }
}

// The list's rows are cleared before the nodes their tags point to are deleted; the new root lets
// later AddNode calls start again at level 0.
void CTreeListUI::DoRemoveAll() {
  CListUI::RemoveAll();
  delete m_pRoot;
  m_pRoot = NewRoot();
}

// The stored index is used only if the item there is still this row; otherwise the list is
// searched.
int CTreeListUI::RowIndex(CControlUI* pRow) const {
  if (pRow == nullptr) return -1;
  // The list keeps each row's index up to date; the search is the fallback.
  if (auto* pItem = static_cast<IListItemUI*>(pRow->GetInterface("ListItem"))) {
    const int i = pItem->GetIndex();
    if (GetItemAt(i) == pRow) return i;
  }
  return GetItemIndex(pRow);
}

// With no children, the new row goes right after the parent's row (parent at 4 gives 5), or at 0
// under an empty root; otherwise one past the row of get_last_child of the parent's last child.
int CTreeListUI::InsertIndex(Node* parent) const {
  if (parent->has_children()) {
    Node* pLast = parent->child(parent->num_children() - 1)->get_last_child();
    return RowIndex(pLast->data().list_elment_) + 1;
  }
  if (parent == m_pRoot) return 0;
  return RowIndex(parent->data().list_elment_) + 1;
}

// The tag is trusted only when its node's list_elment_ points back to this row.
Node* CTreeListUI::NodeOfRow(CControlUI* pRow) {
  if (!IsRowClass(pRow)) return nullptr;
  Node* node = reinterpret_cast<Node*>(pRow->GetTag());
  return node != nullptr && node->data().list_elment_ == pRow ? node : nullptr;
}

// Rows enter only through AddNode, so the list and the tree stay in step.
bool CTreeListUI::Add(CControlUI* pControl) {
  if (pControl == nullptr || IsRowClass(pControl)) return false;
  return CListUI::Add(pControl);
}

bool CTreeListUI::AddAt(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr || IsRowClass(pControl)) return false;
  return CListUI::AddAt(pControl, iIndex);
}

bool CTreeListUI::Remove(CControlUI* pControl) {
  if (pControl == nullptr || IsRowClass(pControl)) return false;
  return CListUI::Remove(pControl);
}

// The control is looked up first; an index with no item gives null and false.
bool CTreeListUI::RemoveAt(int iIndex) {
  CControlUI* pControl = GetItemAt(iIndex);
  if (pControl == nullptr || IsRowClass(pControl)) return false;
  return CListUI::RemoveAt(iIndex);
}

}  // namespace SkyvaneLib
