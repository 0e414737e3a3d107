// The window system as the system calls it: classes, windows, the per-thread message queue, timers, painting,
// input, cursors, system facts and in-memory resources. Narrow text is CP1252.
//
// Threads: windows belong to the thread that created them. PostMessage, PostThreadMessage, InvalidateRect,
// IsWindow and plat::PostToThread may be called from any thread; SendMessage to a window of another thread runs
// on that thread while the caller keeps serving messages sent to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plat/winconst.h"
#include "plat/wintypes.h"

typedef struct tagMONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

// Classes.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
#define RegisterClassEx RegisterClassExA
ATOM RegisterClassA(const WNDCLASSA* wc);
#define RegisterClass RegisterClassA
// Refused (ERROR_CLASS_HAS_WINDOWS) while windows of the class exist.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
#define UnregisterClass UnregisterClassA
// Looks among the built-in classes first, then among the instance's own.
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA out);
#define GetClassInfoEx GetClassInfoExA
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* out);
#define GetClassInfo GetClassInfoA
int GetClassNameA(HWND hwnd, LPSTR out, int max);
#define GetClassName GetClassNameA
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
#define GetClassLongPtr GetClassLongPtrA
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
#define SetClassLongPtr SetClassLongPtrA

// Windows.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
#define CreateWindowEx CreateWindowExA
#define CreateWindowA(c, n, s, x, y, w, h, p, m, i, a) CreateWindowExA(0, c, n, s, x, y, w, h, p, m, i, a)
#define CreateWindow CreateWindowA
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define DefWindowProc DefWindowProcA
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define CallWindowProc CallWindowProcA
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
#define GetWindowLongPtr GetWindowLongPtrA
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
#define SetWindowLongPtr SetWindowLongPtrA
LONG GetWindowLongA(HWND hwnd, int index);
#define GetWindowLong GetWindowLongA
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
#define SetWindowLong SetWindowLongA
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
#define SetProp SetPropA
HANDLE GetPropA(HWND hwnd, LPCSTR name);
#define GetProp GetPropA
HANDLE RemovePropA(HWND hwnd, LPCSTR name);
#define RemoveProp RemovePropA
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetParent(HWND hwnd);  // the parent of a child window, the owner of a top-level one
HWND SetParent(HWND hwnd, HWND parent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetDesktopWindow();
HWND GetTopWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
// Rectangle helpers (right and bottom edges excluded).
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rc, POINT pt);
BOOL OffsetRect(LPRECT rc, int dx, int dy);
BOOL InflateRect(LPRECT rc, int dx, int dy);

BOOL GetWindowRect(HWND hwnd, LPRECT rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, LPRECT rect);  // no non-client area: the window's size at (0, 0)
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count);
// No non-client area: the rectangle stays as it is.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
#define SetWindowText SetWindowTextA
int GetWindowTextA(HWND hwnd, LPSTR out, int max);
#define GetWindowText GetWindowTextA
int GetWindowTextLengthA(HWND hwnd);
#define GetWindowTextLength GetWindowTextLengthA
// Takes ownership of the region (window coordinates); null makes the window rectangular again.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
HWND WindowFromPoint(POINT screenPt);
HWND ChildWindowFromPoint(HWND parent, POINT clientPt);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
#define FindWindow FindWindowA
HMENU GetMenu(HWND hwnd);
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);

// Messages.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
#define GetMessage GetMessageA
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
#define PeekMessage PeekMessageA
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
#define DispatchMessage DispatchMessageA
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define PostMessage PostMessageA
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
#define PostThreadMessage PostThreadMessageA
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define SendMessage SendMessageA
void PostQuitMessage(int exitCode);
BOOL InSendMessage();
LONG GetMessageTime();
DWORD GetMessagePos();
UINT RegisterWindowMessageA(LPCSTR name);
#define RegisterWindowMessage RegisterWindowMessageA

// Timers. A window timer is known by (window, id), any id; setting it again replaces it. A thread timer
// (null window) gets an id from the system; its procedure runs from DispatchMessage.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Painting.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Invalidates the region's bounding box (null: the whole window).
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);  // null: the screen
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// Input.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// As of the last message retrieved by this thread.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
#define LoadCursor LoadCursorA
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(LPPOINT pt);
BOOL SetCursorPos(int x, int y);
UINT GetDoubleClickTime();
BOOL MessageBeep(UINT type);

// The caret: one per thread, owned by a window, drawn inverted; it blinks and is taken away while a window of
// its top-level paints. The bitmap is not used (a solid caret).
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT pt);
UINT GetCaretBlinkTime();

// Accelerator tables: kept, never translated (no caller translates keys through one).
typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;
HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
#define CreateAcceleratorTable CreateAcceleratorTableA
BOOL DestroyAcceleratorTable(HACCEL table);

// Time: milliseconds of the layer's clock (real, or the manual clock of the tests).
DWORD GetTickCount();

// System facts.
int GetSystemMetrics(int index);
// COLORREF of a system colour (COLOR_WINDOW, COLOR_HIGHLIGHT, ...); 0 for an unknown index.
DWORD GetSysColor(int index);
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni);
#define SystemParametersInfo SystemParametersInfoA
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
#define GetMonitorInfo GetMonitorInfoA

// Resources: an in-memory table filled by the program (plat::AddResource) so skins, icons and menus are built in.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
#define FindResource FindResourceA
HGLOBAL LoadResource(HMODULE module, HRSRC res);
DWORD SizeofResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL data);
BOOL FreeResource(HGLOBAL data);

// Icons: 32-bit pictures with straight alpha. LoadImage makes IMAGE_ICON only, from the program's resources
// (type RT_GROUP_ICON or RT_ICON, holding a PNG, BMP, GIF or JPEG file) or, with LR_LOADFROMFILE, from an image
// file (a CP1252 path); the picture is scaled to cx x cy (0: its own size, or the system's icon size with
// LR_DEFAULTSIZE). Each call makes a new icon, which DestroyIcon frees.
typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
#define LoadImage LoadImageA
// The icon at the system's large icon size (SM_CXICON x SM_CYICON).
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
#define LoadIcon LoadIconA
// From a 24- or 32-bit colour bitmap and its mask (a non-black mask pixel is transparent); a colour bitmap
// with any alpha keeps its alpha and ignores the mask.
HICON CreateIconIndirect(PICONINFO info);
BOOL DestroyIcon(HICON icon);

// Menus: popup menus built by calls or loaded from an RT_MENU resource (the standard menu template: a header of
// two zero words, then items of a WORD of flags, a WORD id unless MF_POPUP, and a zero-ended UTF-16 text; the
// last item of each level carries MF_END). TrackPopupMenu shows the menu as a popup of the layer with a grab,
// runs until an item is chosen or the menu is dismissed (Escape, a press outside, the focus lost), and posts
// WM_COMMAND with the chosen id to the owner unless TPM_NONOTIFY or TPM_RETURNCMD is given.
HMENU CreatePopupMenu();
HMENU CreateMenu();
BOOL DestroyMenu(HMENU menu);  // and its sub-menus
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, LPCSTR text);
#define AppendMenu AppendMenuA
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
#define LoadMenu LoadMenuA
HMENU GetSubMenu(HMENU menu, int pos);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int pos);  // -1 for a sub-menu or no item
int GetMenuStringA(HMENU menu, UINT item, LPSTR out, int max, UINT flags);
#define GetMenuString GetMenuStringA
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);

// A modal message box of the layer: the text, a caption and the buttons of `type`; the owner is disabled while
// it is open. Drawn by the layer alone, so it works before any skin is loaded. The answer is IDOK, IDCANCEL, ...
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBox MessageBoxA

namespace plat {

// An icon's pixels (0xAARRGGBB, straight alpha, rows from the top), for the tray and the displays.
bool IconPixels(HICON icon, int& width, int& height, std::vector<uint32_t>& argb);

// Registers one of the layer's own window classes (tooltip, edit, menu, ...): every module finds it, and
// GetClassInfoEx finds it before a program class of the same name, so the program can superclass it.
ATOM RegisterBuiltinClass(const WNDCLASSEXA& wc);

// Registers a resource of a module (null: the program) under a type and a name, each a text or an integer
// made with MAKEINTRESOURCE. Text names are compared without case. The bytes are copied. A later registration
// of the same key replaces the earlier one.
void AddResource(HMODULE module, LPCSTR type, LPCSTR name, const void* data, size_t size);
void RemoveAllResources();

// Runs `fn` on the thread `threadId` from its message retrieval, in order with the messages posted to it;
// false when that thread has no message queue. The way worker threads hand changes to the UI thread.
bool PostToThread(DWORD threadId, std::function<void()> fn);
// The same for the UI thread: the thread that showed the first top-level window (until one is shown, the
// thread that created the first window).
bool PostToUIThread(std::function<void()> fn);
DWORD UIThreadId();
// Runs `work` on a thread of its own while the UI thread keeps handling its messages (paints, timers, the live
// picture), as under a modal dialog: `owner` takes no input meanwhile. Returns when the work has ended. A quit
// turns `stop` true, is posted again for the loop that follows, and the work is waited for: work that may last
// looks at `stop` now and then. Off the UI thread the work runs on the calling thread.
void RunBesideMessages(HWND owner, const std::function<void(const std::atomic<bool>& stop)>& work);

// The clipboard's text. The layer keeps it in process and, on a display, offers it as the X CLIPBOARD
// selection and reads another program's selection (waiting a bounded time). False when there is no text.
bool SetClipboardText(const std::u16string& text);
bool GetClipboardText(std::u16string& text);

}  // namespace plat
