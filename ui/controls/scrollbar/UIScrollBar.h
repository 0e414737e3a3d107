// The scroll bar: two arrow buttons, a track with a thumb sized to the visible part and a grip (the rail) in the
// middle of the thumb. A bar owned by a container scrolls it; a bar of its own scrolls its own position and
// reports each change with "scroll".
#pragma once
#include "ui/core/UIControl.h"

namespace SkyvaneLib {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  // Timer of the press-and-hold repeat and of the thumb drag.
  enum { DEFAULT_TIMERID = 10 };

  CScrollBarUI();
  ~CScrollBarUI() override;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  // Places the buttons and thumb inside the new rectangle; the range, position and button setters
  // call it again with the current one.
  void SetPos(RECT rc) override;
  void SetEnabled(bool bEnable = true) override;
  void SetFocus() override;
  // Handles presses, drags, hold repeat and hover; other events go to the owner or the base.
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  CContainerUI* GetOwner() const;
  void SetOwner(CContainerUI* pOwner);

  bool IsHorizontal() const;
  void SetHorizontal(bool bHorz = true);
  int GetScrollRange() const;
  void SetScrollRange(int nRange);
  int GetScrollPos() const;
  void SetScrollPos(int nPos);
  int GetLineSize() const;
  void SetLineSize(int nSize);
  bool GetShowButton1() const;
  void SetShowButton1(bool bShow);
  bool GetShowButton2() const;
  void SetShowButton2(bool bShow);

  const char* GetButton1NormalImage();
  void SetButton1NormalImage(const char* pStrImage);
  const char* GetButton1HotImage();
  void SetButton1HotImage(const char* pStrImage);
  const char* GetButton1PushedImage();
  void SetButton1PushedImage(const char* pStrImage);
  const char* GetButton1DisabledImage();
  void SetButton1DisabledImage(const char* pStrImage);
  const char* GetButton2NormalImage();
  void SetButton2NormalImage(const char* pStrImage);
  const char* GetButton2HotImage();
  void SetButton2HotImage(const char* pStrImage);
  const char* GetButton2PushedImage();
  void SetButton2PushedImage(const char* pStrImage);
  const char* GetButton2DisabledImage();
  void SetButton2DisabledImage(const char* pStrImage);
  const char* GetThumbNormalImage();
  void SetThumbNormalImage(const char* pStrImage);
  const char* GetThumbHotImage();
  void SetThumbHotImage(const char* pStrImage);
  const char* GetThumbPushedImage();
  void SetThumbPushedImage(const char* pStrImage);
  const char* GetThumbDisabledImage();
  void SetThumbDisabledImage(const char* pStrImage);
  const char* GetRailNormalImage();
  void SetRailNormalImage(const char* pStrImage);
  const char* GetRailHotImage();
  void SetRailHotImage(const char* pStrImage);
  const char* GetRailPushedImage();
  void SetRailPushedImage(const char* pStrImage);
  const char* GetRailDisabledImage();
  void SetRailDisabledImage(const char* pStrImage);
  const char* GetBkNormalImage();
  void SetBkNormalImage(const char* pStrImage);
  const char* GetBkHotImage();
  void SetBkHotImage(const char* pStrImage);
  const char* GetBkPushedImage();
  void SetBkPushedImage(const char* pStrImage);
  const char* GetBkDisabledImage();
  void SetBkDisabledImage(const char* pStrImage);

  void PaintBk(HDC hDC);
  void PaintButton1(HDC hDC);
  void PaintButton2(HDC hDC);
  void PaintThumb(HDC hDC);
  void PaintRail(HDC hDC);

  // The computed parts, as the last SetPos placed them.
  const RECT& GetButton1Rect() const { return m_rcButton1; }
  const RECT& GetButton2Rect() const { return m_rcButton2; }
  const RECT& GetThumbRect() const { return m_rcThumb; }

 protected:
  // The images of one part, by state.
  struct PartImages {
    CStdString normal, hot, pushed, disabled;
  };
  // bHorizontal means rc has its x and y exchanged, so the bar is placed as if vertical.
  void PlaceParts(const RECT& rc, bool bHorizontal);
  void PressAt(POINT pt);
  void LineBy(int iDirection);
  void PageBy(int iDirection);
  void OnTimer();
  void OnMouseMove(POINT pt);
  void OnButtonUp();
  void NotifyScroll();
  // Returns false when no image could be drawn, so the caller can draw an outline instead; a
  // failing image is emptied.
  bool PaintPart(HDC hDC, PartImages& images, UINT& uState, const RECT* prcDest);
  void PaintPartOutline(HDC hDC, const RECT& rc);
  // Stores the image path, treating null as empty, and repaints.
  void SetImage(CStdString& sImage, const char* pStrImage);

  bool m_bHorizontal;
  // Largest position: SetScrollRange keeps it at 0 or more, and the position never exceeds it.
  int m_nRange;
  int m_nScrollPos;
  // Step of one button press when the bar has no owner; an owned bar lets the container choose the
  // step.
  int m_nLineSize;
  // Null for a bar that scrolls itself; then only this bar sends "scroll".
  CContainerUI* m_pOwner;
  // Mouse point and position when the thumb was pressed, the origin of a drag.
  POINT m_ptLastMouse;
  int m_nLastScrollPos;
  // Drag offset in position units, worked out on mouse move and applied on the next timer tick.
  int m_nLastScrollOffset;
  // Timer ticks since the press; repeats start once it passes the waiting count.
  int m_nScrollRepeatDelay;

  // Background images, drawn with the thumb's state flags.
  PartImages m_bk;
  bool m_bShowButton1;
  RECT m_rcButton1;
  // UISTATE flags: hot, pushed and disabled, plus captured for the thumb during a drag.
  UINT m_uButton1State;
  PartImages m_button1;
  bool m_bShowButton2;
  RECT m_rcButton2;
  UINT m_uButton2State;
  PartImages m_button2;
  RECT m_rcThumb;
  UINT m_uThumbState;
  PartImages m_thumb;
  PartImages m_rail;
  // Holds the "dest" text for the image being drawn, so its pointer stays valid during the draw
  // call.
  CStdString m_sImageModify;
};

}  // namespace SkyvaneLib
