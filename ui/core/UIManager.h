// The per-window paint manager. This file holds the class with all its fields and the resource side: module and
// skin folder, fonts, the image cache, default attribute lists, default colours, the global hue adjustment and
// the window settings the skin gives.
#pragma once
#include "ui/core/UIBase.h"

namespace SkyvaneLib {

// One font entry: its handle together with the face name, size and style flags that describe it,
// and a TEXTMETRIC for it.
typedef struct tagTFontInfo {
  HFONT hFont;
  CStdString sFontName;
  int iSize;
  bool bBold;
  bool bUnderline;
  bool bItalic;
  TEXTMETRIC tm;
} TFontInfo;

// One image entry, handed out by GetImage, GetImageEx and AddImage as a const pointer, so callers
// read an entry but do not change it.
typedef struct tagTImageInfo {
  HBITMAP hBitmap;
  int nX;
  int nY;
  bool alphaChannel;
  CStdString sResType;
  DWORD dwMask;
} TImageInfo;

// Each instance serves one paint window: it turns that window's messages into events for its
// control tree and carries the resources the tree draws with; the static members are shared by
// every instance.
class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();

  // Binding to a window (the message side builds on these).
  void Init(HWND hWnd);
  HWND GetPaintWindow() const;
  HDC GetPaintDC() const;
  POINT GetMousePos() const;
  CControlUI* GetRoot() const;

  // Module, folders and archive.
  static HINSTANCE GetInstance();
  static CStdString GetInstancePath();
  static CStdString GetCurrentPath();
  static HINSTANCE GetResourceDll();
  static const CStdString& GetResourcePath();
  static const CStdString& GetResourceZip();
  static void SetInstance(HINSTANCE hInst);
  static void SetCurrentPath(const char* pStrPath);
  static void SetResourceDll(HINSTANCE hInst);
  static void SetResourcePath(const char* pStrPath);
  static void SetResourceZip(const char* pStrZip);
  static HWND GetHWNDParent();
  static void SetHWNDParent(HWND hWnd);
  // A skin path as the file system takes it: backslashes become slashes.
  static CStdString MakeFilePath(const char* pStrPath);

  // Global colour adjustment.
  static void GetHSL(short* H, short* S, short* L);
  static void SetHSL(bool bUseHSL, short H, short S, short L);
  static void ReloadSkin();

  // Resource parent.
  bool UseParentResource(CPaintManagerUI* pm);
  CPaintManagerUI* GetParentResource() const;

  // Default colours: read from the top of the resource chain, written to this manager.
  DWORD GetDefaultDisabledColor() const;
  void SetDefaultDisabledColor(DWORD dwColor);
  DWORD GetDefaultFontColor() const;
  void SetDefaultFontColor(DWORD dwColor);
  DWORD GetDefaultLinkFontColor() const;
  void SetDefaultLinkFontColor(DWORD dwColor);
  DWORD GetDefaultLinkHoverFontColor() const;
  void SetDefaultLinkHoverFontColor(DWORD dwColor);
  DWORD GetDefaultSelectedBkColor() const;
  void SetDefaultSelectedBkColor(DWORD dwColor);

  // Fonts.
  TFontInfo* GetDefaultFontInfo();
  void SetDefaultFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  DWORD GetCustomFontCount() const;
  HFONT AddFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  HFONT AddFontAt(int index, const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  HFONT GetFont(int index);
  HFONT GetFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  bool FindFont(HFONT hFont);
  bool FindFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  int GetFontIndex(HFONT hFont);
  int GetFontIndex(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  bool RemoveFont(HFONT hFont);
  bool RemoveFontAt(int index);
  void RemoveAllFonts();
  TFontInfo* GetFontInfo(int index);
  TFontInfo* GetFontInfo(HFONT hFont);

  // Images.
  const TImageInfo* GetImage(const char* bitmap);
  const TImageInfo* GetImageEx(const char* bitmap, const char* type = nullptr, DWORD mask = 0);
  const TImageInfo* AddImage(const char* bitmap, const char* type = nullptr, DWORD mask = 0, int bAbsolute = 0);
  const TImageInfo* AddImage(const char* bitmap, HBITMAP hBitmap, int iWidth, int iHeight, bool bAlpha);
  bool RemoveImage(const char* bitmap);
  void RemoveAllImages();
  void ReloadAllImages();

  // Default attribute lists.
  void AddDefaultAttributeList(const char* pStrControlName, const char* pStrControlAttrList);
  const char* GetDefaultAttributeList(const char* pStrControlName) const;
  bool RemoveDefaultAttributeList(const char* pStrControlName);
  const CStdStringPtrMap& GetDefaultAttribultes() const;
  void RemoveAllDefaultAttributeList();

  // Window settings.
  SIZE GetInitSize();
  void SetInitSize(int cx, int cy);
  RECT& GetSizeBox();
  void SetSizeBox(RECT& rcSizeBox);
  RECT& GetCaptionRect();
  void SetCaptionRect(RECT& rcCaption);
  SIZE GetRoundCorner() const;
  void SetRoundCorner(int cx, int cy);
  SIZE GetMinInfo() const;
  void SetMinInfo(int cx, int cy);
  SIZE GetMaxInfo() const;
  void SetMaxInfo(int cx, int cy);
  void SetTransparent(int nOpacity);


  // ---- Messages, events, notifications, focus, capture, timers and control lookup (UIManagerEvents.cpp) ----
  HWND GetTooltipWindow() const;
  SIZE GetClientSize() const;
  // Only the off-screen paint reads this: when it is on, a saved copy of the window's background
  // is drawn under each repaint.
  void SetBackgroundTransparent(bool bTrans);
  bool IsShowUpdateRect() const;
  // When on, each paint frames its update rectangle in red directly on the window.
  void SetShowUpdateRect(bool show);
  // Only sets a flag; the next WM_PAINT runs the layout.
  void NeedUpdate();
  // Invalidates without asking for a background erase.
  void Invalidate(RECT& rcItem);

  // Replaces the root: the old tree is forgotten and queued for deletion, the new one is bound;
  // false when the new root is null.
  bool AttachDialog(CControlUI* pControl);
  // Binds a subtree to this manager and enters its named controls into the name table; pParent
  // defaults to the control's own parent.
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  // Drops every reference this manager holds to the control: event targets, focus, timers, name
  // entry and the sender of queued notifications.
  void ReapObjects(CControlUI* pControl);
  // The control is deleted later, when the posted cleanup message is handled or the manager goes.
  void AddDelayedCleanup(CControlUI* pControl);

  // false when the control is already in the group.
  bool AddOptionGroup(const char* pStrGroupName, CControlUI* pControl);
  CStdPtrArray* GetOptionGroup(const char* pStrGroupName);
  void RemoveOptionGroup(const char* pStrGroupName, CControlUI* pControl);
  void RemoveAllOptionGroups();

  CControlUI* GetFocus() const;
  // Sends killfocus and setfocus; a control of another manager, or a hidden or disabled one,
  // leaves no control focused.
  void SetFocus(CControlUI* pControl);
  // The focus reaches pControl on the next paint, not at once.
  void SetFocusNeeded(CControlUI* pControl);
  // Wraps around at either end of the tab order.
  bool SetNextTabControl(bool bForward = true);

  // nTimerID is the control's own id; false when that id already runs for the control.
  bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  // Stops a timer but keeps its record so SetTimer can restart it; the overload without an id
  // drops all of the control's records.
  bool KillTimer(CControlUI* pControl, UINT nTimerID);
  void KillTimer(CControlUI* pControl);
  void RemoveAllTimers();

  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured();

  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  // With bAsync the notification is copied and delivered when the manager next handles a message.
  void SendNotify(tagTNotifyUI& Msg, bool bAsync = false);
  void SendNotify(CControlUI* pControl, const char* pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool bAsync = false);

  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);

  int GetPostPaintCount() const;
  bool AddPostPaint(CControlUI* pControl);
  bool RemovePostPaint(CControlUI* pControl);
  // Puts the control at iIndex; later positions paint over earlier ones.
  bool SetPostPaintIndex(CControlUI* pControl, int iIndex);

  // pt is in client coordinates.
  CControlUI* FindControl(POINT pt) const;
  // Looks only in the name table filled by InitControls, not in the tree.
  CControlUI* FindControl(const char* pstrName) const;
  CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* pParent, const char* pstrName) const;
  // Returns the match at iIndex, counted from zero in walk order.
  CControlUI* FindSubControlByClass(CControlUI* pParent, const char* pstrClass, int iIndex = 0);
  // Returns the shared m_aFoundControls, which the next class search overwrites.
  CStdPtrArray* FindSubControlsByClass(CControlUI* pParent, const char* pstrClass);
  CStdPtrArray* GetSubControlsByClass();

  static void MessageLoop();
  // Offers a message to the pre-handlers of the managers in m_aPreMessages; true means it was
  // consumed and must not be dispatched.
  static bool TranslateMessage(const LPMSG pMsg);
  static UINT MapKeyState();

  // true when the message was consumed, and lRes then holds its result.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // Visitors for CControlUI::FindControl: each returns the control to stop at, or null to go on
  // walking.
  static CControlUI* CALLBACK __FindControlFromNameHash(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromCount(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromPoint(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromTab(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromShortcut(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromUpdate(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromName(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlFromClass(CControlUI* pThis, LPVOID pData);
  static CControlUI* CALLBACK __FindControlsFromClass(CControlUI* pThis, LPVOID pData);

 private:
  friend class CWindowWnd;  // its modal loop offers messages to the managers of m_aPreMessages
  // The message side's share of the destructor (UIManagerEvents.cpp).
  void ReleaseEventState();
  void DeliverAsyncNotify();
  void DeliverNotify(tagTNotifyUI& Msg);
  CControlUI* FindOwnControl(POINT pt) const;
  void PaintPass();
  void LayoutPass();
  void ReleaseOffscreen();
  void PaintOffscreen(const PAINTSTRUCT& ps, const RECT& rcUpdate);
  // PreMessageHandler's handlers.
  bool OnPreKeyDown(WPARAM wParam);
  bool OnPreSysKeyDown(WPARAM wParam);
  bool OnPreSysChar(WPARAM wParam);
  // MessageHandler's handlers, one per message: true when the message is consumed (lRes then set).
  bool HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool OnDelayedCleanup();
  bool OnTrayIcon(WPARAM wParam, LPARAM lParam);
  bool OnClose();
  bool OnPaint();
  bool OnPrintClient(WPARAM wParam, LPARAM lParam);
  bool OnGetMinMaxInfo(LPARAM lParam);
  bool OnSize();
  bool OnTimer(WPARAM wParam);
  bool OnMouseHover(LPARAM lParam);
  void ShowToolTip(const CStdString& sToolTip, const RECT& rcItem);
  bool OnMouseLeave();
  bool OnMouseMove(LPARAM lParam);
  CControlUI* PressedControl(LPARAM lParam, POINT& pt);
  bool OnLButtonDown(WPARAM wParam, LPARAM lParam);
  bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
  bool OnRButtonDown(WPARAM wParam, LPARAM lParam);
  bool OnButtonUp(int eventType, WPARAM wParam, LPARAM lParam);
  bool OnContextMenu(WPARAM wParam, LPARAM lParam);
  bool OnMouseWheel(WPARAM wParam, LPARAM lParam);
  bool OnSetCursor(WPARAM wParam, LPARAM lParam);
  bool OnKeyToFocus(int eventType, WPARAM wParam);
  bool OnKeyUp(WPARAM wParam);
  bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool ReflectToChild(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  // The tooltip's tool description; its text pointer is cleared after each use.
  TOOLINFO m_ToolTip = {};
  // ---- end of the message side ----

 private:
  const CPaintManagerUI* TopOfChain() const;
  CPaintManagerUI* TopOfChain();
  void ReadMetrics(TFontInfo* pFontInfo);
  bool MakeFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic, HFONT& hFont);
  const TImageInfo* LoadIntoCache(const char* bitmap, const char* type, DWORD mask, int bAbsolute);
  void InvalidateRoot();

  // MessageHandler handles nothing while this is null.
  HWND m_hWndPaint;
  // The off-screen DCs and bitmaps are made compatible with this DC.
  HDC m_hDcPaint;
  // Made on the first paint at the client size, and freed when the root is laid out anew or the
  // manager goes.
  HDC m_hDcOffscreen;
  // Holds the captured background for translucent painting; made lazily and freed together with
  // the off-screen pair.
  HDC m_hDcBackground;
  HBITMAP m_hbmpOffscreen;
  HBITMAP m_hbmpBackground;
  HWND m_hwndTooltip;
  bool m_bShowUpdateRect;
  CControlUI* m_pRoot;
  CControlUI* m_pFocus;
  // The control that last got MOUSEENTER.
  CControlUI* m_pEventHover;
  // The pressed control; it gets every mouse move and the button up until the release.
  CControlUI* m_pEventClick;
  // The control that got the last key down; the matching key up goes to it.
  CControlUI* m_pEventKey;
  // Client coordinates from the last mouse or button message; notifications are stamped with it.
  POINT m_ptLastMousePos;
  // A zero in either dimension leaves the system's own tracking limit; only values above zero are
  // written into MINMAXINFO, and the same holds for m_szMaxWindow.
  SIZE m_szMinWindow;
  SIZE m_szMaxWindow;
  SIZE m_szInitWindowSize;
  RECT m_rcSizeBox;
  SIZE m_szRoundCorner;
  RECT m_rcCaption;
  // The last native timer id handed out; the ids that follow run modulo 255.
  UINT m_uTimerID;
  // Set by AttachDialog; the first layout clears it and sends "windowinit".
  bool m_bFirstLayout;
  bool m_bUpdateNeeded;
  // Asks the next paint to move the focus forward along the tab order.
  bool m_bFocusNeeded;
  bool m_bOffscreenPaint;
  bool m_bAlphaBackground;
  // True while a TrackMouseEvent request is armed; a hover or leave ends it, and the next move
  // arms it again.
  bool m_bMouseTracking;
  // While set, WM_SETCURSOR leaves the cursor unchanged.
  bool m_bMouseCapture;
  CStdPtrArray m_aNotifiers;
  // Owned TIMERINFO records, including killed ones.
  CStdPtrArray m_aTimers;
  CStdPtrArray m_aPreMessageFilters;
  CStdPtrArray m_aMessageFilters;
  CStdPtrArray m_aPostPaintControls;
  // Owned controls waiting for deletion.
  CStdPtrArray m_aDelayedCleanup;
  // Owned copies of notifications sent with bAsync.
  CStdPtrArray m_aAsyncNotify;
  // The shared result array of the class searches.
  CStdPtrArray m_aFoundControls;
  // Name to control; when names repeat, the control entered last holds the name.
  CStdStringPtrMap m_mNameHash;
  // Group name to an owned CStdPtrArray of the controls in that group.
  CStdStringPtrMap m_mOptionGroup;
  CPaintManagerUI* m_pParentResourcePM;
  DWORD m_dwDefaultDisabledColor;
  DWORD m_dwDefaultFontColor;
  DWORD m_dwDefaultLinkFontColor;
  DWORD m_dwDefaultLinkHoverFontColor;
  DWORD m_dwDefaultSelectedBkColor;
  TFontInfo m_DefaultFontInfo;
  CStdPtrArray m_aCustomFonts;
  CStdStringPtrMap m_mImageHash;
  CStdStringPtrMap m_DefaultAttrHash;

  static HINSTANCE m_hInstance;
  static HINSTANCE m_hResourceInstance;
  static CStdString m_pStrResourcePath;
  static CStdString m_pStrResourceZip;
  static HWND m_hHwndParent;
  static short m_H;
  static short m_S;
  static short m_L;
  // The managers TranslateMessage consults, in list order.
  static CStdPtrArray m_aPreMessages;
};

}  // namespace SkyvaneLib
