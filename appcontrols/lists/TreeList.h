// What the media tree list and the diagram list share: a list that shows a tree of folder headings and entries,
// one row per node, rows built from a skin template, folders that expand and collapse with an icon in their
// text, a selected entry row that shows its "operation" part, and the wheel as a gliding scroll. Rows enter and
// leave only through the tree operations. The tree operations may be called from any thread: they run on the
// thread of the list's window.
#pragma once

#include "appcontrols/lists/MediaItem.h"
#include "appcontrols/lists/UiThreadCall.h"
#include "ui/controls/list/UIList.h"
#include "ui/core/UIDlgBuilder.h"

namespace SkyvaneLib {

class CTreeListUI : public CListUI {
 public:
  // The values that tell the two lists apart.
  struct Look {
    int paddingLeft;              // left padding of a top-level row; deeper rows add the level indent per level
    const char* expandedIcon;     // text markup of an expanded folder's icon
    const char* collapsedIcon;
    const char* itemTemplate;     // skin file of a row
    int folderNameWidth;          // fixed width of a folder row's "nickname" label
    int selectedHeight;           // height of the selected entry row
    bool boldFolderNames;         // folder names in bold blue
    bool (*deleteButtonHandler)(void*);  // bound to each row's "lst_sup" button; null: none
    bool keepRefusedNodes;        // a node whose row the list refuses to remove stays in the tree
  };

  ~CTreeListUI() override;

  // A row for the item under parent (null: the root). Null when the row cannot be built or inserted.
  Node* AddNode(FriendListItemInfo item, Node* parent = nullptr);
  // Removes the node's subtree and its rows; nothing for null or the root.
  void RemoveNode(Node* node);
  // Expands or collapses a folder.
  void SetChildVisible(Node* node, bool visible);
  bool CanExpand(Node* node) const;
  Node* GetRoot();

  // Rows are refused here (null and "ListContainerElementUI" controls); other controls go to the list.
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  // Every row and the whole tree; a new empty root.
  void RemoveAll() override;
  bool SelectItem(int iIndex) override;
  void DoEvent(tagTEventUI& event) override;

  // The gliding scroll's state (pixels per tick, ticks in the glide, ticks left).
  int GetGlideMomentum() const { return m_nMomentum; }
  int GetGlideLength() const { return m_nGlideTicks; }
  int GetGlideTicksLeft() const { return m_nTicksLeft; }

  enum { GLIDE_TIMER_ID = 10, GLIDE_TIMER_MS = 50, ROW_HEIGHT = 32, LEVEL_INDENT = 10 };

 protected:
  CTreeListUI(CPaintManagerUI* pManager, const Look& look);
  // The row of a node's tag, or null when the control is not one of this list's rows.
  static Node* NodeOfRow(CControlUI* pRow);
  // Forwards a button-down on a row part (logo, delete button) to the row in the part's tag, as the given type.
  // True for every event, so the part goes on handling it.
  static bool ForwardPressToRow(void* param, int iType);
  // The control of that name inside a row, or null.
  static CControlUI* FindRowPart(CControlUI* pRow, const char* pstrName);
  static void SetLabelHtml(CControlUI* pControl, const CStdString& text);

 private:
  Node* DoAddNode(FriendListItemInfo& item, Node* parent);
  void DoRemoveNode(Node* node);
  void DoSetChildVisible(Node* node, bool visible);
  void DoRemoveAll();
  CControlUI* BuildRow();
  void FillRow(CControlUI* pRow, const FriendListItemInfo& item, Node* node);
  CStdString RowText(const NodeData& data, const CStdString& name) const;
  int RowIndex(CControlUI* pRow) const;
  int InsertIndex(Node* parent) const;
  void ShowSelectedParts(CControlUI* pRow, bool bSelected);
  void OnWheel(const tagTEventUI& event);
  void OnGlideTick();
  static bool OnLogoEvent(void* param);

  Node* m_pRoot;
  int m_nMomentum;    // -100..100 pixels per tick
  int m_nGlideTicks;  // ticks of the current glide
  int m_nTicksLeft;
  RECT m_rcPadding;   // padding of a top-level row
  int m_nLevelIndent;
  CStdString m_sExpandedIcon;
  CStdString m_sCollapsedIcon;
  CPaintManagerUI* m_pTreeManager;  // not owned
  CDialogBuilder m_dlgBuilder;      // parses the row template once
  Look m_look;
  UiLifeToken m_life;
};

}  // namespace SkyvaneLib
