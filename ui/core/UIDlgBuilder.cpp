/*
 * Turns a skin document into a control tree. Create loads the markup from an inline string, a file
 * or a module resource. Given a manager, it then registers the root's Image, Font and Default
 * children and, for a Window root, the window attributes before _Parse walks the elements
 * recursively. Each element becomes a control through the static tag table or, failing that, the
 * caller's callback. Children are parsed into a control before it joins its parent's container,
 * and an Include element runs a nested builder one depth level down.
 */
#include "ui/core/UIDlgBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "appcontrols/calendar/Calandar.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewUI.h"
#include "ui/controls/activex/UIActiveX.h"
#include "ui/controls/button/UIOption.h"
#include "ui/controls/combo/UICombo.h"
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/containers/UIDialogLayout.h"
#include "ui/controls/containers/UIHorizontalLayout.h"
#include "ui/controls/containers/UITabLayout.h"
#include "ui/controls/containers/UITileLayout.h"
#include "ui/controls/containers/UIVerticalLayout.h"
#include "ui/controls/edit/UIEdit.h"
#include "ui/controls/label/UIText.h"
#include "ui/controls/list/UIList.h"
#include "ui/controls/list/UIListContainerElement.h"
#include "ui/controls/list/UIListHeader.h"
#include "ui/controls/list/UIListHeaderItem.h"
#include "ui/controls/list/UIListTextElement.h"
#include "ui/controls/progress/UISlider.h"
#include "ui/controls/richedit/UIRichEdit.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/UIContainerInterface.h"

namespace SkyvaneLib {

namespace {

// Instantiated once per table row so every class gets a factory matching ControlFactory's
// signature.
template <class T>
CControlUI* New() {
  return new T;
}

struct TagEntry {
  const char* tag;
  CDialogBuilder::ControlFactory create;
  // The framework builds the class itself; nothing may register another one for the tag.
  bool builtIn;
};

// The tag table. Rows whose class lives outside the framework get their constructor when that class's library
// registers it; until then such a tag is treated as unknown.
TagEntry g_aTags[] = {
    {"Control", New<CControlUI>, true},
    {"Container", New<CContainerUI>, true},
    {"VerticalLayout", New<CVerticalLayoutUI>, true},
    {"HorizontalLayout", New<CHorizontalLayoutUI>, true},
    {"TileLayout", New<CTileLayoutUI>, true},
    {"DialogLayout", New<CDialogLayoutUI>, true},
    {"TabLayout", New<CTabLayoutUI>, true},
    {"ScrollBar", New<CScrollBarUI>, true},
    {"Label", New<CLabelUI>, true},
    {"Button", New<CButtonUI>, true},
    {"Option", New<COptionUI>, true},
    {"Text", New<CTextUI>, true},
    {"Progress", New<CProgressUI>, true},
    {"Slider", New<CSliderUI>, true},
    {"Edit", New<CEditUI>, true},
    {"Combo", New<CComboUI>, true},
    {"RichEdit", New<CRichEditUI>, true},
    {"List", New<CListUI>, true},
    {"ListHeader", New<CListHeaderUI>, true},
    {"ListHeaderItem", New<CListHeaderItemUI>, true},
    {"ListLabelElement", New<CListLabelElementUI>, true},
    {"ListTextElement", New<CListTextElementUI>, true},
    {"ListContainerElement", New<CListContainerElementUI>, true},
    {"ActiveX", New<CActiveXUI>, true},
    {"Preview", New<CPreviewUI>, true},
    {"Calandar", New<CCalandarUI>, true},
};

// The length filter matches the table's shortest tags ("Text", "Edit") and its longest
// ("ListContainerElement", 20 characters), so a tag such as "Img" is rejected without a scan;
// matching is case-sensitive. The pointer it returns is into the writable table, which is how
// SetControlFactory changes a row.
TagEntry* FindTag(const char* pstrClass) {
  const size_t len = strlen(pstrClass);
  if (len < 4 || len > 20) return nullptr;
  for (auto& entry : g_aTags) {
    if (strlen(entry.tag) == len && strcmp(entry.tag, pstrClass) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

CDialogBuilder::CDialogBuilder() : m_pCallback(nullptr), m_pstrtype(nullptr), m_iIncludeDepth(0) {
  m_xml.SetPreserveWhitespace(true);
}

CDialogBuilder::~CDialogBuilder() { m_xml.Release(); }

// Only rows not marked builtIn can take a constructor; every row in the table above is marked
// builtIn, so with these rows the call returns false. A null pfnCreate stored this way makes the
// tag unknown again.
bool CDialogBuilder::SetControlFactory(const char* pstrTag, ControlFactory pfnCreate) {
  if (pstrTag == nullptr) return false;
  TagEntry* entry = FindTag(pstrTag);
  if (entry == nullptr || entry->builtIn) return false;
  entry->create = pfnCreate;
  return true;
}

// Each keyword is found by substring search, so order and separators do not matter and unknown
// words are ignored. For example, "move_x size_y line" gives MOVE_X | SIZE_Y | NEWLINE. Because
// "move_xy" also contains "move_x", its own test only repeats bits already set; a null value gives
// 0.
UINT CDialogBuilder::ParseStretchMode(const char* pstrValue) {
  UINT mode = 0;
  if (pstrValue == nullptr) return mode;
  if (strstr(pstrValue, "move_x")) mode |= UISTRETCH_MOVE_X;
  if (strstr(pstrValue, "move_y")) mode |= UISTRETCH_MOVE_Y;
  if (strstr(pstrValue, "move_xy")) mode |= UISTRETCH_MOVE_X | UISTRETCH_MOVE_Y;
  if (strstr(pstrValue, "size_x")) mode |= UISTRETCH_SIZE_X;
  if (strstr(pstrValue, "size_y")) mode |= UISTRETCH_SIZE_Y;
  if (strstr(pstrValue, "size_xy")) mode |= UISTRETCH_SIZE_X | UISTRETCH_SIZE_Y;
  if (strstr(pstrValue, "group")) mode |= UISTRETCH_NEWGROUP;
  if (strstr(pstrValue, "line")) mode |= UISTRETCH_NEWLINE;
  return mode;
}

// Null both for an unknown tag and for a row whose constructor has not been set, so _Parse then
// asks the callback.
CControlUI* CDialogBuilder::CreateFromTable(const char* pstrClass) {
  TagEntry* entry = FindTag(pstrClass);
  if (entry == nullptr || entry->create == nullptr) return nullptr;
  return entry->create();
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, const char* type, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
  // A pointer value below 0x10000 is a resource ID rather than text; text starting with '<' is
  // markup itself, and any other text is a file path.
  if (!IS_INTRESOURCE(xml.m_lpstr)) {
    if (*xml.m_lpstr == '<') {
      if (!m_xml.Load(xml.m_lpstr)) return nullptr;
    } else {
      if (!m_xml.LoadFromFile(xml.m_lpstr, 0)) return nullptr;
    }
  } else {
    HINSTANCE hModule = CPaintManagerUI::GetResourceDll();
    // The resource is looked up in the resource module, which falls back to the main instance when
    // none was set.
    HRSRC hResource = ::FindResource(hModule, xml.m_lpstr, type);
    if (hResource == nullptr) return nullptr;
    HGLOBAL hGlobal = ::LoadResource(hModule, hResource);
    if (hGlobal == nullptr) return nullptr;
    m_pCallback = pCallback;
    const bool bLoaded = m_xml.LoadFromMem(static_cast<BYTE*>(::LockResource(hGlobal)),
                                           ::SizeofResource(hModule, hResource), 0);
    ::FreeResource(hGlobal);
    if (!bLoaded) return nullptr;
    // Recorded only for resource loads, so Include sources in this document are then read as
    // numeric IDs of the same resource type.
    m_pstrtype = type;
  }
  return Create(pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
  m_pCallback = pCallback;
  CMarkupNode root = m_xml.GetRoot();
  // An empty or unparsable document yields null before anything is registered with the manager.
  if (!root.IsValid()) return nullptr;
  if (pManager != nullptr) {
    // Resources are registered before any control is built so attributes and default lists applied
    // during the parse can refer to them.
    ApplyResources(pManager);
    // Window settings apply only to a root element named "Window", and only when the manager
    // already has a window.
    if (strcmp(root.GetName(), "Window") == 0 && pManager->GetPaintWindow() != nullptr)
      ApplyWindowSettings(pManager);
  }
  return _Parse(&root, pParent, pManager);
}

void CDialogBuilder::ApplyResources(CPaintManagerUI* pManager) {
  CMarkupNode root = m_xml.GetRoot();
  // Only direct children of the root are read; Image, Font and Default elements nested deeper are
  // not seen here and are skipped by _Parse too.
  for (CMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
    const char* pstrClass = node.GetName();
    if (strcmp(pstrClass, "Image") == 0) {
      const char* pImageName = nullptr;
      const char* pImageResType = nullptr;
      DWORD mask = 0;
      const int nAttributes = node.GetAttributeCount();
      for (int i = 0; i < nAttributes; i++) {
        const char* pstrName = node.GetAttributeName(i);
        const char* pstrValue = node.GetAttributeValue(i);
        if (strcmp(pstrName, "name") == 0) {
          pImageName = pstrValue;
        } else if (strcmp(pstrName, "restype") == 0) {
          pImageResType = pstrValue;
        } else if (strcmp(pstrName, "mask") == 0) {
          mask = UIReadColor(pstrValue);
        }
      }
      // An Image without a name is dropped; restype selects loading by resource ID instead of by
      // file.
      if (pImageName) pManager->AddImage(pImageName, pImageResType, mask);
    } else if (strcmp(pstrClass, "Font") == 0) {
      const char* pFontName = nullptr;
      // Default when the element has no size attribute.
      int size = 12;
      bool bold = false;
      bool underline = false;
      bool italic = false;
      bool defaultfont = false;
      const int nAttributes = node.GetAttributeCount();
      for (int i = 0; i < nAttributes; i++) {
        const char* pstrName = node.GetAttributeName(i);
        const char* pstrValue = node.GetAttributeValue(i);
        if (strcmp(pstrName, "name") == 0) {
          pFontName = pstrValue;
        } else if (strcmp(pstrName, "size") == 0) {
          // strtol gives 0 for text that is not a number; the clamp turns, for example, "5000"
          // into 2048 and "-5000" into -2048.
          size = static_cast<int>(std::clamp<long>(strtol(pstrValue, nullptr, 10), -kMaxFontSize, kMaxFontSize));
        } else if (strcmp(pstrName, "bold") == 0) {
          bold = UIIsTrue(pstrValue);
        } else if (strcmp(pstrName, "underline") == 0) {
          underline = UIIsTrue(pstrValue);
        } else if (strcmp(pstrName, "italic") == 0) {
          italic = UIIsTrue(pstrValue);
        } else if (strcmp(pstrName, "default") == 0) {
          defaultfont = UIIsTrue(pstrValue);
        }
      }
      if (pFontName) {
        UITraceFunc trace("CDialogBuilder::Create");
        UITraceFunc::TraceLine("create font ", pFontName);
        pManager->AddFont(pFontName, size, bold, underline, italic);
        // A font marked default is also added as an ordinary custom font, so two font objects are
        // made from the same description.
        if (defaultfont) pManager->SetDefaultFont(pFontName, size, bold, underline, italic);
      }
    } else if (strcmp(pstrClass, "Default") == 0) {
      const char* pControlName = nullptr;
      const char* pControlValue = nullptr;
      const int nAttributes = node.GetAttributeCount();
      for (int i = 0; i < nAttributes; i++) {
        const char* pstrName = node.GetAttributeName(i);
        const char* pstrValue = node.GetAttributeValue(i);
        if (strcmp(pstrName, "name") == 0) {
          pControlName = pstrValue;
        } else if (strcmp(pstrName, "value") == 0) {
          pControlValue = pstrValue;
        }
      }
      // A Default without a value registers an empty attribute list for that control name.
      if (pControlName) pManager->AddDefaultAttributeList(pControlName, pControlValue ? pControlValue : "");
    }
  }
}

void CDialogBuilder::ApplyWindowSettings(CPaintManagerUI* pManager) {
  CMarkupNode root = m_xml.GetRoot();
  const int nAttributes = root.GetAttributeCount();
  for (int i = 0; i < nAttributes; i++) {
    const char* pstrName = root.GetAttributeName(i);
    const char* pstrValue = root.GetAttributeValue(i);
    int a[4];
    if (strcmp(pstrName, "size") == 0) {
      // The size attribute is read into a[0] and a[1] as width and height.
      UIReadInts(pstrValue, a, 2);
      pManager->SetInitSize(a[0], a[1]);
    } else if (strcmp(pstrName, "sizebox") == 0) {
      UIReadInts(pstrValue, a, 4);
      RECT rc = {a[0], a[1], a[2], a[3]};
      pManager->SetSizeBox(rc);
    } else if (strcmp(pstrName, "caption") == 0) {
      UIReadInts(pstrValue, a, 4);
      RECT rc = {a[0], a[1], a[2], a[3]};
      pManager->SetCaptionRect(rc);
    } else if (strcmp(pstrName, "roundcorner") == 0) {
      UIReadInts(pstrValue, a, 2);
      pManager->SetRoundCorner(a[0], a[1]);
    } else if (strcmp(pstrName, "mininfo") == 0) {
      UIReadInts(pstrValue, a, 2);
      pManager->SetMinInfo(a[0], a[1]);
    } else if (strcmp(pstrName, "maxinfo") == 0) {
      UIReadInts(pstrValue, a, 2);
      pManager->SetMaxInfo(a[0], a[1]);
    } else if (strcmp(pstrName, "showdirty") == 0) {
      pManager->SetShowUpdateRect(UIIsTrue(pstrValue));
    } else if (strcmp(pstrName, "alpha") == 0) {
      // The number is passed as is, and SetTransparent decides whether it is in the 0 to 255
      // range.
      pManager->SetTransparent(static_cast<int>(strtol(pstrValue, nullptr, 10)));
    } else if (strcmp(pstrName, "bktrans") == 0) {
      pManager->SetBackgroundTransparent(UIIsTrue(pstrValue));
    } else if (strcmp(pstrName, "disabledfontcolor") == 0) {
      pManager->SetDefaultDisabledColor(UIReadColor(pstrValue));
    } else if (strcmp(pstrName, "defaultfontcolor") == 0) {
      pManager->SetDefaultFontColor(UIReadColor(pstrValue));
    } else if (strcmp(pstrName, "linkfontcolor") == 0) {
      pManager->SetDefaultLinkFontColor(UIReadColor(pstrValue));
    } else if (strcmp(pstrName, "linkhoverfontcolor") == 0) {
      pManager->SetDefaultLinkHoverFontColor(UIReadColor(pstrValue));
    } else if (strcmp(pstrName, "selectedcolor") == 0) {
      pManager->SetDefaultSelectedBkColor(UIReadColor(pstrValue));
    }
  }
}

CMarkup* CDialogBuilder::GetMarkup() { return &m_xml; }

void CDialogBuilder::GetLastErrorMessage(char* pstrMessage, SIZE_T cchMax) const {
  m_xml.GetLastErrorMessage(pstrMessage, cchMax);
}

void CDialogBuilder::GetLastErrorLocation(char* pstrSource, SIZE_T cchMax) const {
  m_xml.GetLastErrorLocation(pstrSource, cchMax);
}

// Builds one control per element under pRoot, adds each to pParent when given, and returns the
// first control built at this level.
CControlUI* CDialogBuilder::_Parse(CMarkupNode* pRoot, CControlUI* pParent, CPaintManagerUI* pManager) {
  IContainerUI* pContainer = nullptr;
  // The parent is the same for every sibling, so its IContainer and DialogLayout interfaces are
  // looked up at most once per call.
  bool bContainerLooked = false;
  void* pDialogLayout = nullptr;
  bool bDialogLayoutLooked = false;
  CControlUI* pReturn = nullptr;
  for (CMarkupNode node = pRoot->GetChild(); node.IsValid(); node = node.GetSibling()) {
    const char* pstrClass = node.GetName();
    // These elements were handled by ApplyResources and create no control.
    if (strcmp(pstrClass, "Image") == 0 || strcmp(pstrClass, "Font") == 0 || strcmp(pstrClass, "Default") == 0)
      continue;

    if (strcmp(pstrClass, "Include") == 0) {
      // count defaults to 1, and a count of 0 or less includes nothing; for example, count="3"
      // builds the source three times into the same parent.
      if (!node.HasAttributes()) continue;
      int count = 1;
      char szValue[500] = {0};
      SIZE_T cchLen = sizeof(szValue) - 1;
      if (node.GetAttributeValue("count", szValue, cchLen)) count = static_cast<int>(strtol(szValue, nullptr, 10));
      cchLen = sizeof(szValue) - 1;
      if (!node.GetAttributeValue("source", szValue, cchLen)) continue;
      // m_iIncludeDepth counts how many Include levels led to this builder; a skipped include
      // leaves the following elements to be parsed normally.
      if (m_iIncludeDepth >= MAX_INCLUDE_DEPTH) {
        UITraceFunc::TraceLine("CDialogBuilder: include skipped, nested too deep: ", szValue);
        continue;
      }
      // Each repetition uses a fresh builder with its own markup; the nested builder adds its
      // controls to pParent itself, so their results are not needed here.
      for (int i = 0; i < count; i++) {
        CDialogBuilder builder;
        builder.m_iIncludeDepth = m_iIncludeDepth + 1;
        if (m_pstrtype != nullptr) {
          // A resource source is read as a number and masked to 16 bits; for example, "70001"
          // becomes 70001 & 0xFFFF = 4465.
          const UINT id = static_cast<UINT>(strtol(szValue, nullptr, 10)) & 0xFFFF;
          builder.Create(id, m_pstrtype, m_pCallback, pManager, pParent);
        } else {
          builder.Create(static_cast<const char*>(szValue), nullptr, m_pCallback, pManager, pParent);
        }
      }
      continue;
    }

    // The table is tried first, so a callback can only supply tags the table does not build.
    CControlUI* pControl = CreateFromTable(pstrClass);
    if (pControl == nullptr && m_pCallback != nullptr) pControl = m_pCallback->CreateControl(pstrClass);
    if (pControl == nullptr) continue;

    // Children are built into the new control before it joins its parent, so the whole subtree is
    // attached in one Add.
    if (node.HasChildren()) _Parse(&node, pControl, pManager);

    if (pParent != nullptr) {
      if (!bContainerLooked) {
        pContainer = static_cast<IContainerUI*>(pParent->GetInterface("IContainer"));
        bContainerLooked = true;
      }
      // A parent without a container interface ends the whole level, and later siblings are not
      // built.
      if (pContainer == nullptr) {
        // Nothing owns this control now.
        delete pControl;
        return nullptr;
      }
      // A control the container refuses is deleted and parsing moves on to the next sibling.
      if (!pContainer->Add(pControl)) {
        delete pControl;
        continue;
      }
    }

    if (pManager != nullptr) {
      // The manager is attached only while attributes are applied, so values naming fonts, images
      // or other resources can be resolved through it.
      pControl->SetManager(pManager, nullptr, false);
      const char* pDefaultAttributes = pManager->GetDefaultAttributeList(pstrClass);
      // Default attributes for the tag go first so the element's own attributes, set next,
      // override them.
      if (pDefaultAttributes) pControl->ApplyAttributeList(pDefaultAttributes);
    }

    if (node.HasAttributes()) {
      const int nAttributes = node.GetAttributeCount();
      for (int i = 0; i < nAttributes; i++) pControl->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
      char szValue[500] = {0};
      SIZE_T cchLen = sizeof(szValue) - 1;
      // stretch is applied only when the parent offers a DialogLayout interface; elsewhere it has
      // no effect beyond the SetAttribute call above.
      if (node.GetAttributeValue("stretch", szValue, cchLen)) {
        if (pParent == nullptr) continue;
        if (!bDialogLayoutLooked) {
          pDialogLayout = pParent->GetInterface("DialogLayout");
          bDialogLayoutLooked = true;
        }
        if (pDialogLayout == nullptr) continue;
        static_cast<CDialogLayoutUI*>(pDialogLayout)->SetStretchMode(pControl, ParseStretchMode(szValue));
      }
    }

    // Detached again after attributes are applied.
    if (pManager != nullptr) pControl->SetManager(nullptr, nullptr, false);
    // For example, a parent with two children returns the first child.
    if (pReturn == nullptr) pReturn = pControl;
  }
  return pReturn;
}

}  // namespace SkyvaneLib
