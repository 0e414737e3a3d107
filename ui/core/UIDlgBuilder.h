// Builds a window's control tree from a skin document: resources and window settings go to the paint manager,
// one control per element through the tag table or the window's callback.
#pragma once
#include "ui/core/UIControl.h"
#include "ui/core/UIMarkup.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

// Stretch modes of the children of a dialog layout.
#define UISTRETCH_NEWGROUP 0x00000001
#define UISTRETCH_NEWLINE 0x00000002
#define UISTRETCH_MOVE_X 0x00000004
#define UISTRETCH_MOVE_Y 0x00000008
#define UISTRETCH_SIZE_X 0x00000010
#define UISTRETCH_SIZE_Y 0x00000020

class CDialogBuilder {
 public:
  typedef CControlUI* (*ControlFactory)();
  // Gives a parent dialog layout (GetInterface("DialogLayout")) a child's stretch mode.
  typedef void (*StretchModeSetter)(void* pDialogLayout, CControlUI* pControl, UINT uMode);

  // Includes nested deeper than this are skipped, so a skin that includes itself cannot recurse forever.
  enum { MAX_INCLUDE_DEPTH = 8 };

  CDialogBuilder();
  ~CDialogBuilder();

  CControlUI* Create(STRINGorID xml, const char* type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                     CControlUI* pParent = nullptr);

  CMarkup* GetMarkup();

  void GetLastErrorMessage(char* pstrMessage, SIZE_T cchMax) const;
  void GetLastErrorLocation(char* pstrSource, SIZE_T cchMax) const;

  // Control classes of the tag table that live outside the framework register their constructor here when
  // their library loads; false for a tag outside the table or one whose class the framework builds itself.
  static bool SetControlFactory(const char* pstrTag, ControlFactory pfnCreate);
  static void SetStretchModeSetter(StretchModeSetter pfnSet);
  // The stretch mode of a "stretch" attribute value.
  static UINT ParseStretchMode(const char* pstrValue);

 private:
  CControlUI* _Parse(CMarkupNode* parent, CControlUI* pParent = nullptr, CPaintManagerUI* pManager = nullptr);
  void ApplyResources(CPaintManagerUI* pManager);
  void ApplyWindowSettings(CPaintManagerUI* pManager);
  static CControlUI* CreateFromTable(const char* pstrClass);

  CMarkup m_xml;
  IDialogBuilderCallback* m_pCallback;
  const char* m_pstrtype;
  int m_iIncludeDepth;
};

}  // namespace SkyvaneLib
