// Builds a window's control tree from a skin document: resources and window settings go to the paint manager,
// one control per element through the tag table or the window's callback.
#pragma once
#include "ui/core/UIControl.h"
#include "ui/core/UIMarkup.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

class CDialogBuilder {
 public:
  typedef CControlUI* (*ControlFactory)();

  // Includes nested deeper than this are skipped, so a skin that includes itself cannot recurse forever.
  enum { MAX_INCLUDE_DEPTH = 8 };
  // A skin's font sizes are taken within this many pixels either way: no text is drawn larger.
  static constexpr int kMaxFontSize = 2048;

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
