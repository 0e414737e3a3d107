// The tree list's rows: built from the parsed template, filled from the item, their texts and the row parts that
// pass a press on to the row.
#include <cstring>

#include "appcontrols/lists/TreeList.h"
#include "ui/controls/button/UIButton.h"
#include "ui/controls/label/UILabel.h"

namespace SkyvaneLib {

namespace {

// Texts of a row are cut as the row's text buffers were.
constexpr int kMaxRowText = 258;

// Exact, case-sensitive name match; returning null lets FindControl go on searching.
CControlUI* CALLBACK FindByName(CControlUI* pControl, LPVOID pData) {
  return strcmp(pControl->GetName().GetData(), static_cast<const char*>(pData)) == 0 ? pControl : nullptr;
}

}  // namespace

// UIFIND_ALL includes hidden parts, so a collapsed or hidden part is still found. The cast only
// fits the LPVOID parameter; FindByName only reads the name.
CControlUI* CTreeListUI::FindRowPart(CControlUI* pRow, const char* pstrName) {
  return pRow->FindControl(FindByName, const_cast<char*>(pstrName), UIFIND_ALL);
}

// HTML is switched on only for labels, but the text is set on any control.
void CTreeListUI::SetLabelHtml(CControlUI* pControl, const CStdString& text) {
  if (auto* pLabel = static_cast<CLabelUI*>(pControl->GetInterface("Label"))) pLabel->SetShowHtml(true);
  pControl->SetText(text.GetData());
}

// The template file is parsed for the first row; later rows are made from the markup the builder
// already holds. Null when parsing fails or the root is not a list container element.
CControlUI* CTreeListUI::BuildRow() {
  CControlUI* pRow = m_dlgBuilder.GetMarkup()->IsValid()
                         ? m_dlgBuilder.Create(nullptr, m_pTreeManager)
                         : m_dlgBuilder.Create(m_look.itemTemplate, nullptr, nullptr, m_pTreeManager);
  if (pRow != nullptr && pRow->GetInterface("ListContainerElement") == nullptr) {
    // A template whose root is not a row cannot make rows.
    delete pRow;
    return nullptr;
  }
  return pRow;
}

// An expanded, expandable folder with bold names gives the expanded icon, "<x 10>", then the name
// inside the blue bold tags.
CStdString CTreeListUI::RowText(const NodeData& data, const CStdString& name) const {
  CStdString text;
  if (data.has_child_) {
    text = data.child_visible_ ? m_sExpandedIcon : m_sCollapsedIcon;
    CStdString gap;
    gap.Format("<x %d>", m_nLevelIndent);
    text += gap;
  }
  if (data.folder_ && m_look.boldFolderNames) {
    text += "<c #2F6F95><b> ";
    text += name;
    text += " </b></c>";
  } else {
    text += name;
  }
  return text;
}

// A level-2 row gets paddingLeft + 20 on the left.
void CTreeListUI::FillRow(CControlUI* pRow, const FriendListItemInfo& item, Node* node) {
  const NodeData& data = node->data();
  RECT rcPadding = m_rcPadding;
  if (data.level_ > 0) rcPadding.left += m_nLevelIndent * data.level_;
  pRow->SetPadding(rcPadding);
  if (CControlUI* pLogo = FindRowPart(pRow, "logo")) {
    if (item.folder || item.logo.IsEmpty()) {
      if (CControlUI* pBox = FindRowPart(pRow, "logo_container")) pBox->SetVisible(false);
    } else if (auto* pButton = static_cast<CButtonUI*>(pLogo->GetInterface("Button"))) {
      pButton->SetNormalImage(item.logo.Left(kMaxRowText).GetData());
    }
    // The part's tag holds the row, so ForwardPressToRow can find it.
    pLogo->SetTag(reinterpret_cast<UINT_PTR>(pRow));
    pLogo->OnEvent += &CTreeListUI::OnLogoEvent;
  }
  if (m_look.deleteButtonHandler != nullptr) {
    if (CControlUI* pDelete = FindRowPart(pRow, "lst_sup")) {
      pDelete->SetTag(reinterpret_cast<UINT_PTR>(pRow));
      pDelete->OnEvent += m_look.deleteButtonHandler;
    }
  }
  if (CControlUI* pName = FindRowPart(pRow, "nickname")) {
    // Folder names are kept whole; entry names are cut to 258 characters.
    SetLabelHtml(pName, RowText(data, item.folder ? item.nick_name : item.nick_name.Left(kMaxRowText)));
    if (item.folder) pName->SetFixedWidth(m_look.folderNameWidth);
  }
  if (!item.folder && !item.description.IsEmpty()) {
    if (CControlUI* pDescription = FindRowPart(pRow, "description")) {
      CStdString text = "<x 20><c #808080>";
      text += item.description;
      text += "</c>";
      // The cut comes after the markup is added, so the markup counts toward the 258 characters.
      SetLabelHtml(pDescription, text.Left(kMaxRowText));
    }
  }
  pRow->SetFixedHeight(ROW_HEIGHT);
  // The node goes into the tag last; NodeOfRow reads it back.
  pRow->SetTag(reinterpret_cast<UINT_PTR>(node));
}

// Events other than a button-down with a sender pass through untouched. A copy carries the new
// type, so the part's own event keeps its original one.
bool CTreeListUI::ForwardPressToRow(void* param, int iType) {
  auto* pEvent = static_cast<tagTEventUI*>(param);
  if (pEvent == nullptr || pEvent->Type != UIEVENT_BUTTONDOWN || pEvent->pSender == nullptr) return true;
  auto* pRow = reinterpret_cast<CControlUI*>(pEvent->pSender->GetTag());
  if (pRow == nullptr) return true;
  tagTEventUI copy = *pEvent;
  copy.Type = iType;
  pRow->DoEvent(copy);
  return true;
}

bool CTreeListUI::OnLogoEvent(void* param) { return ForwardPressToRow(param, UIEVENT_BUTTONDOWN); }

}  // namespace SkyvaneLib
