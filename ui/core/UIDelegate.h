// Control events, notifications, the small plug-in interfaces of a window, and ordered delegate lists.
#pragma once
#include "foundation/StdPtrArray.h"
#include "foundation/StdString.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

class CControlUI;

// Values are fixed and not contiguous. The listed mouse events lie strictly between
// UIEVENT__MOUSEBEGIN and UIEVENT__MOUSEEND (9 to 19), so a Type can be range-checked against that
// pair.
enum UIEventType {
  UIEVENT_KEYDOWN = 3,
  UIEVENT_KEYUP = 4,
  UIEVENT_CHAR = 5,
  UIEVENT_SYSKEY = 6,
  UIEVENT__MOUSEBEGIN = 8,
  UIEVENT_MOUSEMOVE = 9,
  UIEVENT_MOUSELEAVE = 10,
  UIEVENT_MOUSEENTER = 11,
  UIEVENT_MOUSEHOVER = 12,
  UIEVENT_BUTTONDOWN = 13,
  UIEVENT_BUTTONUP = 14,
  UIEVENT_RBUTTONDOWN = 15,
  UIEVENT_RBUTTONUP = 16,
  UIEVENT_DBLCLICK = 17,
  UIEVENT_CONTEXTMENU = 18,
  UIEVENT_SCROLLWHEEL = 19,
  UIEVENT__MOUSEEND = 20,
  UIEVENT_KILLFOCUS = 21,
  UIEVENT_SETFOCUS = 22,
  UIEVENT_WINDOWSIZE = 23,
  UIEVENT_SETCURSOR = 24,
  UIEVENT_TIMER = 25,
  UIEVENT_ITEMDELETE = 28,
};

typedef struct tagTEventUI {
  int Type;
  CControlUI* pSender;
  DWORD dwTimestamp;
  POINT ptMouse;
  char chKey;
  WORD wKeyState;
  WPARAM wParam;
  LPARAM lParam;
} TEventUI;

// sType carries the notification's kind as a string, unlike TEventUI, whose Type is a UIEventType
// number.
typedef struct tagTNotifyUI {
  CStdString sType;
  CControlUI* pSender;
  DWORD dwTimestamp;
  POINT ptMouse;
  WPARAM wParam;
  LPARAM lParam;
} TNotifyUI;

class INotifyUI {
 public:
  virtual void Notify(tagTNotifyUI& msg) = 0;
};

class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(const char* pstrClass) = 0;
};

// Binds an object and a function as untyped pointers; operator() forwards to the subclass's
// Invoke, which casts the function back to its real type.
class CDelegateBase {
 public:
  CDelegateBase(void* pObject, void* pFn);
  CDelegateBase(const CDelegateBase& rhs);
  CDelegateBase& operator=(const CDelegateBase& rhs);
  virtual ~CDelegateBase();
  bool Equals(const CDelegateBase& rhs) const;
  bool operator()(void* param);
  // Returns a heap copy of the most derived type; CEventSource stores that copy and deletes it
  // itself.
  virtual CDelegateBase* Copy() const = 0;

 protected:
  void* GetFn();
  void* GetObjectA();
  virtual bool Invoke(void* param) = 0;

 private:
  // Null for CDelegateStatic, which has no object to call on.
  void* m_pObject;
  void* m_pFn;
};

class CDelegateStatic : public CDelegateBase {
  // The bool result is what CEventSource::operator() checks; false stops the remaining delegates.
  typedef bool (*Fn)(void*);

 public:
  CDelegateStatic(Fn pFn);
  CDelegateStatic(const CDelegateStatic& rhs);
  ~CDelegateStatic() override;
  CDelegateBase* Copy() const override;

 protected:
  bool Invoke(void* param) override;
};

// Owns a copy of every delegate added; runs them in the order of addition.
class CEventSource {
  // The same signature as CDelegateStatic's function, so a bare function can be added or removed
  // and is wrapped in a CDelegateStatic.
  typedef bool (*FnType)(void*);

 public:
  CEventSource();
  // A copy gets copies of the delegates, so two sources never share one.
  CEventSource(const CEventSource& rhs);
  CEventSource& operator=(const CEventSource& rhs);
  ~CEventSource();
  operator bool();
  void operator+=(const CDelegateBase& d);
  void operator+=(FnType pFn);
  void operator-=(const CDelegateBase& d);
  void operator-=(FnType pFn);
  bool operator()(void* param);

 protected:
  void Clear();
  // Holds owned CDelegateBase pointers stored untyped; Clear deletes them and empties the array.
  CStdPtrArray m_aDelegates;
};

}  // namespace SkyvaneLib
