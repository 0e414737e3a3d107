// Public Windows values of messages, styles, keys, codes and metrics: the system compares and stores them.
// Each is guarded so that another header of the layer that needs one of them may define it too.
#pragma once

#include "plat/wintypes.h"

// Window messages.
#ifndef WM_NULL
#define WM_NULL 0x0000
#endif
#ifndef WM_CREATE
// The non-client pair brackets this one: creation sends WM_NCCREATE (0x0081) before WM_CREATE, and
// destruction sends WM_DESTROY before WM_NCDESTROY (0x0082).
#define WM_CREATE 0x0001
#endif
#ifndef WM_DESTROY
#define WM_DESTROY 0x0002
#endif
#ifndef WM_MOVE
#define WM_MOVE 0x0003
#endif
#ifndef WM_SIZE
// Its wParam is one of the SIZE_ values defined further down. Its lParam packs the new client
// width in the low word and the height in the high word.
#define WM_SIZE 0x0005
#endif
#ifndef WM_ACTIVATE
// The low word of wParam is one of the WA_ values defined further down. The high word is nonzero
// when the window is minimized.
#define WM_ACTIVATE 0x0006
#endif
#ifndef WM_SETFOCUS
#define WM_SETFOCUS 0x0007
#endif
#ifndef WM_KILLFOCUS
#define WM_KILLFOCUS 0x0008
#endif
#ifndef WM_ENABLE
#define WM_ENABLE 0x000A
#endif
#ifndef WM_SETREDRAW
// A wParam of FALSE stops the window from redrawing until a later WM_SETREDRAW with TRUE.
#define WM_SETREDRAW 0x000B
#endif
#ifndef WM_SETTEXT
#define WM_SETTEXT 0x000C
#endif
#ifndef WM_GETTEXT
#define WM_GETTEXT 0x000D
#endif
#ifndef WM_GETTEXTLENGTH
// The answer counts characters without the terminating null, so a buffer for WM_GETTEXT needs one
// more.
#define WM_GETTEXTLENGTH 0x000E
#endif
#ifndef WM_PAINT
#define WM_PAINT 0x000F
#endif
#ifndef WM_CLOSE
#define WM_CLOSE 0x0010
#endif
#ifndef WM_QUIT
// WM_QUIT never reaches a window procedure. GetMessage returns zero when it takes this message off
// the queue, which ends the message loop.
#define WM_QUIT 0x0012
#endif
#ifndef WM_ERASEBKGND
#define WM_ERASEBKGND 0x0014
#endif
#ifndef WM_SYSCOLORCHANGE
#define WM_SYSCOLORCHANGE 0x0015
#endif
#ifndef WM_SHOWWINDOW
#define WM_SHOWWINDOW 0x0018
#endif
#ifndef WM_SETTINGCHANGE
#define WM_SETTINGCHANGE 0x001A
#endif
#ifndef WM_ACTIVATEAPP
#define WM_ACTIVATEAPP 0x001C
#endif
#ifndef WM_CANCELMODE
#define WM_CANCELMODE 0x001F
#endif
#ifndef WM_SETCURSOR
// The low word of lParam is the hit-test code (an HT value defined further down), and the high
// word is the mouse message that caused it.
#define WM_SETCURSOR 0x0020
#endif
#ifndef WM_MOUSEACTIVATE
// The answer is one of the MA_ values defined further down, which decide whether the click
// activates the window and whether the click is discarded.
#define WM_MOUSEACTIVATE 0x0021
#endif
#ifndef WM_GETMINMAXINFO
// lParam points at a MINMAXINFO that the window may shrink or widen before a size or move takes
// effect.
#define WM_GETMINMAXINFO 0x0024
#endif
#ifndef WM_SETFONT
#define WM_SETFONT 0x0030
#endif
#ifndef WM_GETFONT
#define WM_GETFONT 0x0031
#endif
#ifndef WM_WINDOWPOSCHANGING
// lParam points at the WINDOWPOS that is about to apply. Changing its fields or flags changes the
// move; SWP_NOSENDCHANGING suppresses this message.
#define WM_WINDOWPOSCHANGING 0x0046
#endif
#ifndef WM_WINDOWPOSCHANGED
#define WM_WINDOWPOSCHANGED 0x0047
#endif
#ifndef WM_NOTIFY
#define WM_NOTIFY 0x004E
#endif
#ifndef WM_HELP
#define WM_HELP 0x0053
#endif
#ifndef WM_CONTEXTMENU
#define WM_CONTEXTMENU 0x007B
#endif
#ifndef WM_STYLECHANGING
#define WM_STYLECHANGING 0x007C
#endif
#ifndef WM_STYLECHANGED
#define WM_STYLECHANGED 0x007D
#endif
#ifndef WM_DISPLAYCHANGE
#define WM_DISPLAYCHANGE 0x007E
#endif
#ifndef WM_GETICON
#define WM_GETICON 0x007F
#endif
#ifndef WM_SETICON
#define WM_SETICON 0x0080
#endif
#ifndef WM_NCCREATE
#define WM_NCCREATE 0x0081
#endif
#ifndef WM_NCDESTROY
#define WM_NCDESTROY 0x0082
#endif
#ifndef WM_NCCALCSIZE
// When wParam is TRUE, lParam points at NCCALCSIZE_PARAMS and the first rectangle becomes the
// client area.
#define WM_NCCALCSIZE 0x0083
#endif
#ifndef WM_NCHITTEST
// The result is one of the hit-test codes defined further down. Two of them are negative, so the
// result has to be read as a signed value.
#define WM_NCHITTEST 0x0084
#endif
#ifndef WM_NCPAINT
#define WM_NCPAINT 0x0085
#endif
#ifndef WM_NCACTIVATE
#define WM_NCACTIVATE 0x0086
#endif
#ifndef WM_GETDLGCODE
// The answer is a set of DLGC_ bits that tells the dialog manager which keys the control keeps for
// itself.
#define WM_GETDLGCODE 0x0087
#endif
#ifndef WM_NCMOUSEMOVE
// Each non-client mouse message is its client counterpart minus 0x160. For example, WM_LBUTTONDOWN
// 0x0201 minus 0x160 gives WM_NCLBUTTONDOWN 0x00A1, and this holds from 0x00A0 through 0x00A9. The
// point in lParam is in screen coordinates, and wParam is the hit-test code.
#define WM_NCMOUSEMOVE 0x00A0
#endif
#ifndef WM_NCLBUTTONDOWN
#define WM_NCLBUTTONDOWN 0x00A1
#endif
#ifndef WM_NCLBUTTONUP
#define WM_NCLBUTTONUP 0x00A2
#endif
#ifndef WM_NCLBUTTONDBLCLK
#define WM_NCLBUTTONDBLCLK 0x00A3
#endif
#ifndef WM_NCRBUTTONDOWN
#define WM_NCRBUTTONDOWN 0x00A4
#endif
#ifndef WM_NCRBUTTONUP
#define WM_NCRBUTTONUP 0x00A5
#endif
#ifndef WM_NCRBUTTONDBLCLK
#define WM_NCRBUTTONDBLCLK 0x00A6
#endif
#ifndef WM_NCMBUTTONDOWN
#define WM_NCMBUTTONDOWN 0x00A7
#endif
#ifndef WM_NCMBUTTONUP
#define WM_NCMBUTTONUP 0x00A8
#endif
#ifndef WM_NCMBUTTONDBLCLK
#define WM_NCMBUTTONDBLCLK 0x00A9
#endif
#ifndef WM_KEYFIRST
// The keyboard range starts at the same value as WM_KEYDOWN, so a check of the form first <= msg
// <= last includes it.
#define WM_KEYFIRST 0x0100
#endif
#ifndef WM_KEYDOWN
#define WM_KEYDOWN 0x0100
#endif
#ifndef WM_KEYUP
#define WM_KEYUP 0x0101
#endif
#ifndef WM_CHAR
// Produced by TranslateMessage from WM_KEYDOWN. wParam is the character, not a virtual key.
#define WM_CHAR 0x0102
#endif
#ifndef WM_DEADCHAR
#define WM_DEADCHAR 0x0103
#endif
#ifndef WM_SYSKEYDOWN
#define WM_SYSKEYDOWN 0x0104
#endif
#ifndef WM_SYSKEYUP
#define WM_SYSKEYUP 0x0105
#endif
#ifndef WM_SYSCHAR
#define WM_SYSCHAR 0x0106
#endif
#ifndef WM_SYSDEADCHAR
#define WM_SYSDEADCHAR 0x0107
#endif
#ifndef WM_KEYLAST
// The upper bound 0x0109 equals WM_UNICHAR, defined further down, so a keyboard-range test also
// catches that message. The value 0x0108 inside the range has no name here.
#define WM_KEYLAST 0x0109
#endif
#ifndef WM_INITDIALOG
#define WM_INITDIALOG 0x0110
#endif
#ifndef WM_COMMAND
#define WM_COMMAND 0x0111
#endif
#ifndef WM_SYSCOMMAND
// The system uses the low four bits of wParam itself, so wParam & 0xFFF0 is what gets compared
// with the SC_ values.
#define WM_SYSCOMMAND 0x0112
#endif
#ifndef WM_TIMER
#define WM_TIMER 0x0113
#endif
#ifndef WM_HSCROLL
// The low word of wParam is an SB_ code, and the high word is the thumb position for
// SB_THUMBPOSITION and SB_THUMBTRACK. lParam is the scroll-bar control, or null for a window's own
// bar.
#define WM_HSCROLL 0x0114
#endif
#ifndef WM_VSCROLL
#define WM_VSCROLL 0x0115
#endif
#ifndef WM_INITMENU
#define WM_INITMENU 0x0116
#endif
#ifndef WM_INITMENUPOPUP
#define WM_INITMENUPOPUP 0x0117
#endif
#ifndef WM_MENUSELECT
#define WM_MENUSELECT 0x011F
#endif
#ifndef WM_MENUCHAR
#define WM_MENUCHAR 0x0120
#endif
#ifndef WM_ENTERIDLE
#define WM_ENTERIDLE 0x0121
#endif
#ifndef WM_UNINITMENUPOPUP
#define WM_UNINITMENUPOPUP 0x0125
#endif
#ifndef WM_CTLCOLORMSGBOX
// The seven WM_CTLCOLOR messages run consecutively from 0x0132 to 0x0138. Each is sent to the
// parent with the control's DC in wParam and the control in lParam, and the brush it returns
// paints the control's background.
#define WM_CTLCOLORMSGBOX 0x0132
#endif
#ifndef WM_CTLCOLOREDIT
#define WM_CTLCOLOREDIT 0x0133
#endif
#ifndef WM_CTLCOLORLISTBOX
#define WM_CTLCOLORLISTBOX 0x0134
#endif
#ifndef WM_CTLCOLORBTN
#define WM_CTLCOLORBTN 0x0135
#endif
#ifndef WM_CTLCOLORDLG
#define WM_CTLCOLORDLG 0x0136
#endif
#ifndef WM_CTLCOLORSCROLLBAR
#define WM_CTLCOLORSCROLLBAR 0x0137
#endif
#ifndef WM_CTLCOLORSTATIC
#define WM_CTLCOLORSTATIC 0x0138
#endif
#ifndef WM_MOUSEFIRST
// The mouse range starts at the same value as WM_MOUSEMOVE, for first <= msg <= last checks.
#define WM_MOUSEFIRST 0x0200
#endif
#ifndef WM_MOUSEMOVE
#define WM_MOUSEMOVE 0x0200
#endif
#ifndef WM_LBUTTONDOWN
#define WM_LBUTTONDOWN 0x0201
#endif
#ifndef WM_LBUTTONUP
#define WM_LBUTTONUP 0x0202
#endif
#ifndef WM_LBUTTONDBLCLK
#define WM_LBUTTONDBLCLK 0x0203
#endif
#ifndef WM_RBUTTONDOWN
#define WM_RBUTTONDOWN 0x0204
#endif
#ifndef WM_RBUTTONUP
#define WM_RBUTTONUP 0x0205
#endif
#ifndef WM_RBUTTONDBLCLK
#define WM_RBUTTONDBLCLK 0x0206
#endif
#ifndef WM_MBUTTONDOWN
#define WM_MBUTTONDOWN 0x0207
#endif
#ifndef WM_MBUTTONUP
#define WM_MBUTTONUP 0x0208
#endif
#ifndef WM_MBUTTONDBLCLK
#define WM_MBUTTONDBLCLK 0x0209
#endif
#ifndef WM_MOUSEWHEEL
// The high word of wParam is a signed multiple or fraction of WHEEL_DELTA. Unlike the other client
// mouse messages, lParam holds screen coordinates.
#define WM_MOUSEWHEEL 0x020A
#endif
#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif
#ifndef WM_MOUSELAST
// The upper bound equals WM_MOUSEHWHEEL, so the range also covers 0x020B to 0x020D, which have no
// names here.
#define WM_MOUSELAST 0x020E
#endif
#ifndef WM_PARENTNOTIFY
#define WM_PARENTNOTIFY 0x0210
#endif
#ifndef WM_ENTERMENULOOP
#define WM_ENTERMENULOOP 0x0211
#endif
#ifndef WM_EXITMENULOOP
#define WM_EXITMENULOOP 0x0212
#endif
#ifndef WM_SIZING
#define WM_SIZING 0x0214
#endif
#ifndef WM_CAPTURECHANGED
#define WM_CAPTURECHANGED 0x0215
#endif
#ifndef WM_MOVING
#define WM_MOVING 0x0216
#endif
#ifndef WM_ENTERSIZEMOVE
#define WM_ENTERSIZEMOVE 0x0231
#endif
#ifndef WM_EXITSIZEMOVE
#define WM_EXITSIZEMOVE 0x0232
#endif
#ifndef WM_NCMOUSEHOVER
#define WM_NCMOUSEHOVER 0x02A0
#endif
#ifndef WM_MOUSEHOVER
#define WM_MOUSEHOVER 0x02A1
#endif
#ifndef WM_NCMOUSELEAVE
#define WM_NCMOUSELEAVE 0x02A2
#endif
#ifndef WM_MOUSELEAVE
#define WM_MOUSELEAVE 0x02A3
#endif
#ifndef WM_CUT
#define WM_CUT 0x0300
#endif
#ifndef WM_COPY
#define WM_COPY 0x0301
#endif
#ifndef WM_PASTE
#define WM_PASTE 0x0302
#endif
#ifndef WM_CLEAR
#define WM_CLEAR 0x0303
#endif
#ifndef WM_UNDO
#define WM_UNDO 0x0304
#endif
#ifndef WM_PRINT
// lParam holds PRF_ bits that choose which parts the window draws into the DC given in wParam.
#define WM_PRINT 0x0317
#endif
#ifndef WM_PRINTCLIENT
#define WM_PRINTCLIENT 0x0318
#endif
#ifndef WM_USER
// Messages from WM_USER up to 0x7FFF are private to a window class. The TTM_ messages defined
// further down are offsets from this value.
#define WM_USER 0x0400
#endif
#ifndef WM_APP
// Messages from WM_APP up to 0xBFFF are free for an application's own use across its window
// classes.
#define WM_APP 0x8000
#endif

// Window styles.
#ifndef WS_OVERLAPPED
#define WS_OVERLAPPED 0x00000000L
#endif
#ifndef WS_POPUP
// The L suffix makes this a long wherever long can hold 2147483648, so on 64-bit-long platforms
// the value is positive. Storing it into a 32-bit unsigned style keeps the high bit.
#define WS_POPUP 0x80000000L
#endif
#ifndef WS_CHILD
#define WS_CHILD 0x40000000L
#endif
#ifndef WS_MINIMIZE
#define WS_MINIMIZE 0x20000000L
#endif
#ifndef WS_VISIBLE
#define WS_VISIBLE 0x10000000L
#endif
#ifndef WS_DISABLED
#define WS_DISABLED 0x08000000L
#endif
#ifndef WS_CLIPSIBLINGS
#define WS_CLIPSIBLINGS 0x04000000L
#endif
#ifndef WS_CLIPCHILDREN
#define WS_CLIPCHILDREN 0x02000000L
#endif
#ifndef WS_MAXIMIZE
#define WS_MAXIMIZE 0x01000000L
#endif
#ifndef WS_CAPTION
// This is WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). (style & WS_CAPTION) is nonzero if
// either bit alone is set, so testing for a caption needs (style & WS_CAPTION) == WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#endif
#ifndef WS_BORDER
#define WS_BORDER 0x00800000L
#endif
#ifndef WS_DLGFRAME
#define WS_DLGFRAME 0x00400000L
#endif
#ifndef WS_VSCROLL
#define WS_VSCROLL 0x00200000L
#endif
#ifndef WS_HSCROLL
#define WS_HSCROLL 0x00100000L
#endif
#ifndef WS_SYSMENU
#define WS_SYSMENU 0x00080000L
#endif
#ifndef WS_THICKFRAME
#define WS_THICKFRAME 0x00040000L
#endif
#ifndef WS_GROUP
// This shares its bit with WS_MINIMIZEBOX. The bit means a group start on a dialog control and a
// minimize box on a window with a system menu.
#define WS_GROUP 0x00020000L
#endif
#ifndef WS_TABSTOP
#define WS_TABSTOP 0x00010000L
#endif
#ifndef WS_MINIMIZEBOX
// Same bit as WS_GROUP, and WS_MAXIMIZEBOX below shares WS_TABSTOP's bit, so what the bit means
// depends on the kind of window.
#define WS_MINIMIZEBOX 0x00020000L
#endif
#ifndef WS_MAXIMIZEBOX
#define WS_MAXIMIZEBOX 0x00010000L
#endif
#ifndef WS_TILED
#define WS_TILED WS_OVERLAPPED
#endif
#ifndef WS_ICONIC
#define WS_ICONIC WS_MINIMIZE
#endif
#ifndef WS_SIZEBOX
#define WS_SIZEBOX WS_THICKFRAME
#endif
#ifndef WS_OVERLAPPEDWINDOW
// Worked out: 0 | 0x00C00000 | 0x00080000 | 0x00040000 | 0x00020000 | 0x00010000 = 0x00CF0000.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#endif
#ifndef WS_TILEDWINDOW
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#endif
#ifndef WS_POPUPWINDOW
// Worked out: 0x80000000 | 0x00800000 | 0x00080000 = 0x80880000. It has no WS_CAPTION, so it is a
// bordered popup with a system menu and no title bar.
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#endif
#ifndef WS_CHILDWINDOW
#define WS_CHILDWINDOW WS_CHILD
#endif
#ifndef WS_EX_DLGMODALFRAME
#define WS_EX_DLGMODALFRAME 0x00000001L
#endif
#ifndef WS_EX_NOPARENTNOTIFY
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#endif
#ifndef WS_EX_TOPMOST
#define WS_EX_TOPMOST 0x00000008L
#endif
#ifndef WS_EX_ACCEPTFILES
#define WS_EX_ACCEPTFILES 0x00000010L
#endif
#ifndef WS_EX_TRANSPARENT
#define WS_EX_TRANSPARENT 0x00000020L
#endif
#ifndef WS_EX_MDICHILD
#define WS_EX_MDICHILD 0x00000040L
#endif
#ifndef WS_EX_TOOLWINDOW
#define WS_EX_TOOLWINDOW 0x00000080L
#endif
#ifndef WS_EX_WINDOWEDGE
#define WS_EX_WINDOWEDGE 0x00000100L
#endif
#ifndef WS_EX_CLIENTEDGE
#define WS_EX_CLIENTEDGE 0x00000200L
#endif
#ifndef WS_EX_CONTEXTHELP
#define WS_EX_CONTEXTHELP 0x00000400L
#endif
#ifndef WS_EX_RIGHT
#define WS_EX_RIGHT 0x00001000L
#endif
#ifndef WS_EX_LEFT
// WS_EX_LEFT, WS_EX_LTRREADING and WS_EX_RIGHTSCROLLBAR are zero. They name the defaults and
// cannot be detected with a bit test; only the absence of their opposite flag shows them.
#define WS_EX_LEFT 0x00000000L
#endif
#ifndef WS_EX_RTLREADING
#define WS_EX_RTLREADING 0x00002000L
#endif
#ifndef WS_EX_LTRREADING
#define WS_EX_LTRREADING 0x00000000L
#endif
#ifndef WS_EX_LEFTSCROLLBAR
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#endif
#ifndef WS_EX_RIGHTSCROLLBAR
#define WS_EX_RIGHTSCROLLBAR 0x00000000L
#endif
#ifndef WS_EX_CONTROLPARENT
#define WS_EX_CONTROLPARENT 0x00010000L
#endif
#ifndef WS_EX_STATICEDGE
#define WS_EX_STATICEDGE 0x00020000L
#endif
#ifndef WS_EX_APPWINDOW
#define WS_EX_APPWINDOW 0x00040000L
#endif
#ifndef WS_EX_LAYERED
// A layered window shows nothing until SetLayeredWindowAttributes (using the LWA_ flags defined
// further down) or UpdateLayeredWindow supplies its content.
#define WS_EX_LAYERED 0x00080000L
#endif
#ifndef WS_EX_NOINHERITLAYOUT
#define WS_EX_NOINHERITLAYOUT 0x00100000L
#endif
#ifndef WS_EX_LAYOUTRTL
#define WS_EX_LAYOUTRTL 0x00400000L
#endif
#ifndef WS_EX_COMPOSITED
#define WS_EX_COMPOSITED 0x02000000L
#endif
#ifndef WS_EX_NOACTIVATE
#define WS_EX_NOACTIVATE 0x08000000L
#endif
#ifndef WS_EX_OVERLAPPEDWINDOW
// Worked out: 0x00000100 | 0x00000200 = 0x00000300.
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#endif
#ifndef WS_EX_PALETTEWINDOW
// Worked out: 0x00000100 | 0x00000080 | 0x00000008 = 0x00000188.
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)
#endif
#ifndef CW_USEDEFAULT
// Converting 0x80000000 to a 32-bit two's-complement int gives INT_MIN, -2147483648. CreateWindow
// compares its x or width argument with this value to pick a default position or size.
#define CW_USEDEFAULT ((int)0x80000000)
#endif

// Class styles.
#ifndef CS_VREDRAW
#define CS_VREDRAW 0x0001
#endif
#ifndef CS_HREDRAW
// Together with CS_VREDRAW (0x0003 in all), a resize in either direction invalidates the whole
// client area rather than only the newly exposed strip.
#define CS_HREDRAW 0x0002
#endif
#ifndef CS_DBLCLKS
// Without this class style, a second quick click arrives as another WM_LBUTTONDOWN instead of
// WM_LBUTTONDBLCLK.
#define CS_DBLCLKS 0x0008
#endif
#ifndef CS_OWNDC
// Each window of the class keeps one private DC across GetDC calls. CS_CLASSDC below shares a
// single DC among all windows of the class instead.
#define CS_OWNDC 0x0020
#endif
#ifndef CS_CLASSDC
#define CS_CLASSDC 0x0040
#endif
#ifndef CS_PARENTDC
#define CS_PARENTDC 0x0080
#endif
#ifndef CS_NOCLOSE
#define CS_NOCLOSE 0x0200
#endif
#ifndef CS_SAVEBITS
#define CS_SAVEBITS 0x0800
#endif
#ifndef CS_BYTEALIGNCLIENT
#define CS_BYTEALIGNCLIENT 0x1000
#endif
#ifndef CS_BYTEALIGNWINDOW
#define CS_BYTEALIGNWINDOW 0x2000
#endif
#ifndef CS_GLOBALCLASS
#define CS_GLOBALCLASS 0x4000
#endif
#ifndef CS_DROPSHADOW
// This is the only class style here above the low 16 bits.
#define CS_DROPSHADOW 0x00020000
#endif

// ShowWindow commands.
#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#ifndef SW_SHOWNORMAL
// SW_SHOWNORMAL and SW_NORMAL are one value, as are SW_SHOWMAXIMIZED and SW_MAXIMIZE (3), so a
// switch over these commands can hold each value only once.
#define SW_SHOWNORMAL 1
#endif
#ifndef SW_NORMAL
#define SW_NORMAL 1
#endif
#ifndef SW_SHOWMINIMIZED
#define SW_SHOWMINIMIZED 2
#endif
#ifndef SW_SHOWMAXIMIZED
#define SW_SHOWMAXIMIZED 3
#endif
#ifndef SW_MAXIMIZE
#define SW_MAXIMIZE 3
#endif
#ifndef SW_SHOWNOACTIVATE
#define SW_SHOWNOACTIVATE 4
#endif
#ifndef SW_SHOW
#define SW_SHOW 5
#endif
#ifndef SW_MINIMIZE
#define SW_MINIMIZE 6
#endif
#ifndef SW_SHOWMINNOACTIVE
#define SW_SHOWMINNOACTIVE 7
#endif
#ifndef SW_SHOWNA
// Shows the window in its current state without activating it, unlike SW_SHOW (5), which activates
// it.
#define SW_SHOWNA 8
#endif
#ifndef SW_RESTORE
#define SW_RESTORE 9
#endif
#ifndef SW_SHOWDEFAULT
#define SW_SHOWDEFAULT 10
#endif
#ifndef SW_FORCEMINIMIZE
#define SW_FORCEMINIMIZE 11
#endif
#ifndef SIZE_RESTORED
// These are the wParam values of WM_SIZE. SIZE_MAXSHOW and SIZE_MAXHIDE go to the other top-level
// windows when one of them is restored or maximized.
#define SIZE_RESTORED 0
#endif
#ifndef SIZE_MINIMIZED
#define SIZE_MINIMIZED 1
#endif
#ifndef SIZE_MAXIMIZED
#define SIZE_MAXIMIZED 2
#endif
#ifndef SIZE_MAXSHOW
#define SIZE_MAXSHOW 3
#endif
#ifndef SIZE_MAXHIDE
#define SIZE_MAXHIDE 4
#endif

// SetWindowPos.
#ifndef SWP_NOSIZE
#define SWP_NOSIZE 0x0001
#endif
#ifndef SWP_NOMOVE
#define SWP_NOMOVE 0x0002
#endif
#ifndef SWP_NOZORDER
#define SWP_NOZORDER 0x0004
#endif
#ifndef SWP_NOREDRAW
#define SWP_NOREDRAW 0x0008
#endif
#ifndef SWP_NOACTIVATE
#define SWP_NOACTIVATE 0x0010
#endif
#ifndef SWP_FRAMECHANGED
#define SWP_FRAMECHANGED 0x0020
#endif
#ifndef SWP_SHOWWINDOW
#define SWP_SHOWWINDOW 0x0040
#endif
#ifndef SWP_HIDEWINDOW
#define SWP_HIDEWINDOW 0x0080
#endif
#ifndef SWP_NOCOPYBITS
#define SWP_NOCOPYBITS 0x0100
#endif
#ifndef SWP_NOOWNERZORDER
#define SWP_NOOWNERZORDER 0x0200
#endif
#ifndef SWP_NOSENDCHANGING
// With this flag, the move skips WM_WINDOWPOSCHANGING, so a window cannot adjust or veto it.
#define SWP_NOSENDCHANGING 0x0400
#endif
#ifndef SWP_DRAWFRAME
// This is an alias of SWP_FRAMECHANGED, and SWP_NOREPOSITION below is an alias of
// SWP_NOOWNERZORDER. Flag tests see no difference between the names of each pair.
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#endif
#ifndef SWP_NOREPOSITION
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#endif
#ifndef SWP_DEFERERASE
#define SWP_DEFERERASE 0x2000
#endif
#ifndef SWP_ASYNCWINDOWPOS
#define SWP_ASYNCWINDOWPOS 0x4000
#endif
#ifndef HWND_TOP
// HWND_TOP and HWND_DESKTOP are both null. These HWND_ values are not real windows: the z-order
// ones are insert-after arguments of SetWindowPos and have to be recognised before any handle
// lookup.
#define HWND_TOP ((HWND)0)
#endif
#ifndef HWND_BOTTOM
#define HWND_BOTTOM ((HWND)1)
#endif
#ifndef HWND_TOPMOST
// -1 and -2 place the window in or out of the topmost band. After the cast they compare as handle
// values, not integers.
#define HWND_TOPMOST ((HWND)-1)
#endif
#ifndef HWND_NOTOPMOST
#define HWND_NOTOPMOST ((HWND)-2)
#endif
#ifndef HWND_MESSAGE
// Given as a parent, this creates a message-only window that is never shown and is not enumerated
// with the top-level windows.
#define HWND_MESSAGE ((HWND)-3)
#endif
#ifndef HWND_DESKTOP
#define HWND_DESKTOP ((HWND)0)
#endif
#ifndef HWND_BROADCAST
// As the target of SendMessage or PostMessage, this value addresses every top-level window rather
// than one window.
#define HWND_BROADCAST ((HWND)0xffff)
#endif

// Hit-test codes.
#ifndef HTERROR
#define HTERROR (-2)
#endif
#ifndef HTTRANSPARENT
// HTTRANSPARENT makes the mouse message go to the window beneath in the same thread. HTERROR acts
// like HTNOWHERE, except that DefWindowProc beeps on a button press.
#define HTTRANSPARENT (-1)
#endif
#ifndef HTNOWHERE
#define HTNOWHERE 0
#endif
#ifndef HTCLIENT
#define HTCLIENT 1
#endif
#ifndef HTCAPTION
#define HTCAPTION 2
#endif
#ifndef HTSYSMENU
#define HTSYSMENU 3
#endif
#ifndef HTGROWBOX
#define HTGROWBOX 4
#endif
#ifndef HTSIZE
#define HTSIZE HTGROWBOX
#endif
#ifndef HTMENU
#define HTMENU 5
#endif
#ifndef HTHSCROLL
#define HTHSCROLL 6
#endif
#ifndef HTVSCROLL
#define HTVSCROLL 7
#endif
#ifndef HTMINBUTTON
#define HTMINBUTTON 8
#endif
#ifndef HTMAXBUTTON
#define HTMAXBUTTON 9
#endif
#ifndef HTLEFT
// The eight sizing borders run without gaps from HTLEFT 10 to HTBOTTOMRIGHT 17, so 10 <= code <=
// 17 selects a resize edge or corner.
#define HTLEFT 10
#endif
#ifndef HTRIGHT
#define HTRIGHT 11
#endif
#ifndef HTTOP
#define HTTOP 12
#endif
#ifndef HTTOPLEFT
#define HTTOPLEFT 13
#endif
#ifndef HTTOPRIGHT
#define HTTOPRIGHT 14
#endif
#ifndef HTBOTTOM
#define HTBOTTOM 15
#endif
#ifndef HTBOTTOMLEFT
#define HTBOTTOMLEFT 16
#endif
#ifndef HTBOTTOMRIGHT
#define HTBOTTOMRIGHT 17
#endif
#ifndef HTBORDER
#define HTBORDER 18
#endif
#ifndef HTREDUCE
// HTREDUCE and HTZOOM (and HTSIZE above) are aliases and add no new hit-test result.
#define HTREDUCE HTMINBUTTON
#endif
#ifndef HTZOOM
#define HTZOOM HTMAXBUTTON
#endif
#ifndef HTOBJECT
#define HTOBJECT 19
#endif
#ifndef HTCLOSE
#define HTCLOSE 20
#endif
#ifndef HTHELP
#define HTHELP 21
#endif

// Mouse and activation.
#ifndef MK_LBUTTON
#define MK_LBUTTON 0x0001
#endif
#ifndef MK_RBUTTON
// The MK_ bits are the low word of wParam in client mouse messages and give the button and key
// state at the time of the event.
#define MK_RBUTTON 0x0002
#endif
#ifndef MK_SHIFT
#define MK_SHIFT 0x0004
#endif
#ifndef MK_CONTROL
#define MK_CONTROL 0x0008
#endif
#ifndef MK_MBUTTON
#define MK_MBUTTON 0x0010
#endif
#ifndef MK_XBUTTON1
#define MK_XBUTTON1 0x0020
#endif
#ifndef MK_XBUTTON2
#define MK_XBUTTON2 0x0040
#endif
#ifndef WHEEL_DELTA
// One notch of the wheel. A delta of -360 means three notches toward the user. Smaller deltas from
// fine-grained wheels are meant to accumulate until they reach 120.
#define WHEEL_DELTA 120
#endif
#ifndef MA_ACTIVATE
#define MA_ACTIVATE 1
#endif
#ifndef MA_ACTIVATEANDEAT
// Activates the window and discards the click that caused it. MA_NOACTIVATEANDEAT discards the
// click without activating.
#define MA_ACTIVATEANDEAT 2
#endif
#ifndef MA_NOACTIVATE
#define MA_NOACTIVATE 3
#endif
#ifndef MA_NOACTIVATEANDEAT
#define MA_NOACTIVATEANDEAT 4
#endif
#ifndef WA_INACTIVE
// The low word of WM_ACTIVATE's wParam. WA_CLICKACTIVE differs from WA_ACTIVE only in that a mouse
// click caused the activation.
#define WA_INACTIVE 0
#endif
#ifndef WA_ACTIVE
#define WA_ACTIVE 1
#endif
#ifndef WA_CLICKACTIVE
#define WA_CLICKACTIVE 2
#endif
#ifndef TME_HOVER
#define TME_HOVER 0x00000001
#endif
#ifndef TME_LEAVE
#define TME_LEAVE 0x00000002
#endif
#ifndef TME_NONCLIENT
#define TME_NONCLIENT 0x00000010
#endif
#ifndef TME_QUERY
// TME_QUERY fills the caller's TRACKMOUSEEVENT with the tracking currently in place instead of
// changing it.
#define TME_QUERY 0x40000000
#endif
#ifndef TME_CANCEL
// Without the L suffix this literal is an unsigned int. TME_CANCEL removes the tracking named by
// the other bits.
#define TME_CANCEL 0x80000000
#endif
#ifndef HOVER_DEFAULT
// As a hover time, this asks for the system's default, the value SPI_GETMOUSEHOVERTIME reports.
#define HOVER_DEFAULT 0xFFFFFFFF
#endif

// Virtual keys.
#ifndef VK_LBUTTON
#define VK_LBUTTON 0x01
#endif
#ifndef VK_RBUTTON
#define VK_RBUTTON 0x02
#endif
#ifndef VK_CANCEL
#define VK_CANCEL 0x03
#endif
#ifndef VK_MBUTTON
#define VK_MBUTTON 0x04
#endif
#ifndef VK_BACK
#define VK_BACK 0x08
#endif
#ifndef VK_TAB
#define VK_TAB 0x09
#endif
#ifndef VK_CLEAR
#define VK_CLEAR 0x0C
#endif
#ifndef VK_RETURN
#define VK_RETURN 0x0D
#endif
#ifndef VK_SHIFT
// VK_SHIFT, VK_CONTROL and VK_MENU (the Alt key) do not tell the sides apart; the side-specific
// codes are VK_LSHIFT to VK_RMENU further down. Digits and letters use their ASCII codes and have
// no names here.
#define VK_SHIFT 0x10
#endif
#ifndef VK_CONTROL
#define VK_CONTROL 0x11
#endif
#ifndef VK_MENU
#define VK_MENU 0x12
#endif
#ifndef VK_PAUSE
#define VK_PAUSE 0x13
#endif
#ifndef VK_CAPITAL
#define VK_CAPITAL 0x14
#endif
#ifndef VK_ESCAPE
#define VK_ESCAPE 0x1B
#endif
#ifndef VK_SPACE
#define VK_SPACE 0x20
#endif
#ifndef VK_PRIOR
#define VK_PRIOR 0x21
#endif
#ifndef VK_NEXT
#define VK_NEXT 0x22
#endif
#ifndef VK_END
#define VK_END 0x23
#endif
#ifndef VK_HOME
#define VK_HOME 0x24
#endif
#ifndef VK_LEFT
#define VK_LEFT 0x25
#endif
#ifndef VK_UP
#define VK_UP 0x26
#endif
#ifndef VK_RIGHT
#define VK_RIGHT 0x27
#endif
#ifndef VK_DOWN
#define VK_DOWN 0x28
#endif
#ifndef VK_SELECT
#define VK_SELECT 0x29
#endif
#ifndef VK_PRINT
#define VK_PRINT 0x2A
#endif
#ifndef VK_EXECUTE
#define VK_EXECUTE 0x2B
#endif
#ifndef VK_SNAPSHOT
#define VK_SNAPSHOT 0x2C
#endif
#ifndef VK_INSERT
#define VK_INSERT 0x2D
#endif
#ifndef VK_DELETE
#define VK_DELETE 0x2E
#endif
#ifndef VK_HELP
#define VK_HELP 0x2F
#endif
#ifndef VK_LWIN
#define VK_LWIN 0x5B
#endif
#ifndef VK_RWIN
#define VK_RWIN 0x5C
#endif
#ifndef VK_APPS
#define VK_APPS 0x5D
#endif
#ifndef VK_NUMPAD0
// The keypad digits are consecutive, so VK_NUMPAD0 + n is digit n. For example, VK_NUMPAD7 is 0x60
// + 7 = 0x67.
#define VK_NUMPAD0 0x60
#endif
#ifndef VK_NUMPAD1
#define VK_NUMPAD1 0x61
#endif
#ifndef VK_NUMPAD2
#define VK_NUMPAD2 0x62
#endif
#ifndef VK_NUMPAD3
#define VK_NUMPAD3 0x63
#endif
#ifndef VK_NUMPAD4
#define VK_NUMPAD4 0x64
#endif
#ifndef VK_NUMPAD5
#define VK_NUMPAD5 0x65
#endif
#ifndef VK_NUMPAD6
#define VK_NUMPAD6 0x66
#endif
#ifndef VK_NUMPAD7
#define VK_NUMPAD7 0x67
#endif
#ifndef VK_NUMPAD8
#define VK_NUMPAD8 0x68
#endif
#ifndef VK_NUMPAD9
#define VK_NUMPAD9 0x69
#endif
#ifndef VK_MULTIPLY
#define VK_MULTIPLY 0x6A
#endif
#ifndef VK_ADD
#define VK_ADD 0x6B
#endif
#ifndef VK_SEPARATOR
#define VK_SEPARATOR 0x6C
#endif
#ifndef VK_SUBTRACT
#define VK_SUBTRACT 0x6D
#endif
#ifndef VK_DECIMAL
#define VK_DECIMAL 0x6E
#endif
#ifndef VK_DIVIDE
#define VK_DIVIDE 0x6F
#endif
#ifndef VK_F1
// The function keys are consecutive, so Fn is VK_F1 + (n - 1). For example, F5 is 0x70 + 4 = 0x74.
#define VK_F1 0x70
#endif
#ifndef VK_F2
#define VK_F2 0x71
#endif
#ifndef VK_F3
#define VK_F3 0x72
#endif
#ifndef VK_F4
#define VK_F4 0x73
#endif
#ifndef VK_F5
#define VK_F5 0x74
#endif
#ifndef VK_F6
#define VK_F6 0x75
#endif
#ifndef VK_F7
#define VK_F7 0x76
#endif
#ifndef VK_F8
#define VK_F8 0x77
#endif
#ifndef VK_F9
#define VK_F9 0x78
#endif
#ifndef VK_F10
#define VK_F10 0x79
#endif
#ifndef VK_F11
#define VK_F11 0x7A
#endif
#ifndef VK_F12
#define VK_F12 0x7B
#endif
#ifndef VK_NUMLOCK
#define VK_NUMLOCK 0x90
#endif
#ifndef VK_SCROLL
#define VK_SCROLL 0x91
#endif
#ifndef VK_LSHIFT
// The side-specific codes follow each other in left-then-right pairs from 0xA0 to 0xA5.
#define VK_LSHIFT 0xA0
#endif
#ifndef VK_RSHIFT
#define VK_RSHIFT 0xA1
#endif
#ifndef VK_LCONTROL
#define VK_LCONTROL 0xA2
#endif
#ifndef VK_RCONTROL
#define VK_RCONTROL 0xA3
#endif
#ifndef VK_LMENU
#define VK_LMENU 0xA4
#endif
#ifndef VK_RMENU
#define VK_RMENU 0xA5
#endif
#ifndef VK_OEM_1
// The VK_OEM_ codes name physical keys whose characters depend on the keyboard layout.
// VK_OEM_PLUS, COMMA, MINUS and PERIOD are the exceptions, fixed to those characters.
#define VK_OEM_1 0xBA
#endif
#ifndef VK_OEM_PLUS
#define VK_OEM_PLUS 0xBB
#endif
#ifndef VK_OEM_COMMA
#define VK_OEM_COMMA 0xBC
#endif
#ifndef VK_OEM_MINUS
#define VK_OEM_MINUS 0xBD
#endif
#ifndef VK_OEM_PERIOD
#define VK_OEM_PERIOD 0xBE
#endif
#ifndef VK_OEM_2
#define VK_OEM_2 0xBF
#endif
#ifndef VK_OEM_3
#define VK_OEM_3 0xC0
#endif
#ifndef VK_OEM_4
#define VK_OEM_4 0xDB
#endif
#ifndef VK_OEM_5
#define VK_OEM_5 0xDC
#endif
#ifndef VK_OEM_6
#define VK_OEM_6 0xDD
#endif
#ifndef VK_OEM_7
#define VK_OEM_7 0xDE
#endif
#ifndef VK_OEM_102
#define VK_OEM_102 0xE2
#endif

// System commands.
#ifndef SC_SIZE
#define SC_SIZE 0xF000
#endif
#ifndef SC_MOVE
// The SC_ codes are multiples of 0x10, matching the wParam & 0xFFF0 comparison used with
// WM_SYSCOMMAND.
#define SC_MOVE 0xF010
#endif
#ifndef SC_MINIMIZE
#define SC_MINIMIZE 0xF020
#endif
#ifndef SC_MAXIMIZE
#define SC_MAXIMIZE 0xF030
#endif
#ifndef SC_NEXTWINDOW
#define SC_NEXTWINDOW 0xF040
#endif
#ifndef SC_PREVWINDOW
#define SC_PREVWINDOW 0xF050
#endif
#ifndef SC_CLOSE
#define SC_CLOSE 0xF060
#endif
#ifndef SC_VSCROLL
#define SC_VSCROLL 0xF070
#endif
#ifndef SC_HSCROLL
#define SC_HSCROLL 0xF080
#endif
#ifndef SC_MOUSEMENU
#define SC_MOUSEMENU 0xF090
#endif
#ifndef SC_KEYMENU
#define SC_KEYMENU 0xF100
#endif
#ifndef SC_RESTORE
#define SC_RESTORE 0xF120
#endif
#ifndef SC_TASKLIST
#define SC_TASKLIST 0xF130
#endif
#ifndef SC_SCREENSAVE
#define SC_SCREENSAVE 0xF140
#endif
#ifndef SC_HOTKEY
#define SC_HOTKEY 0xF150
#endif
#ifndef SC_DEFAULT
#define SC_DEFAULT 0xF160
#endif
#ifndef SC_ICON
// SC_ICON and SC_ZOOM are the same values as SC_MINIMIZE and SC_MAXIMIZE.
#define SC_ICON SC_MINIMIZE
#endif
#ifndef SC_ZOOM
#define SC_ZOOM SC_MAXIMIZE
#endif

// Window longs, class longs and relations.
#ifndef GWL_WNDPROC
#define GWL_WNDPROC (-4)
#endif
#ifndef GWL_HINSTANCE
// The negative indexes pick the built-in window fields. Zero and positive indexes address the
// class's extra window bytes, up to cbWndExtra.
#define GWL_HINSTANCE (-6)
#endif
#ifndef GWL_HWNDPARENT
// For a top-level window this field is the owner, not a parent.
#define GWL_HWNDPARENT (-8)
#endif
#ifndef GWL_ID
#define GWL_ID (-12)
#endif
#ifndef GWL_STYLE
#define GWL_STYLE (-16)
#endif
#ifndef GWL_EXSTYLE
#define GWL_EXSTYLE (-20)
#endif
#ifndef GWL_USERDATA
#define GWL_USERDATA (-21)
#endif
#ifndef GWLP_WNDPROC
// The GWLP_ indexes have the same values as their GWL_ counterparts and are used with the
// pointer-sized Get/SetWindowLongPtr.
#define GWLP_WNDPROC (-4)
#endif
#ifndef GWLP_HINSTANCE
#define GWLP_HINSTANCE (-6)
#endif
#ifndef GWLP_HWNDPARENT
#define GWLP_HWNDPARENT (-8)
#endif
#ifndef GWLP_ID
#define GWLP_ID (-12)
#endif
#ifndef GWLP_USERDATA
#define GWLP_USERDATA (-21)
#endif
#ifndef GCLP_MENUNAME
// The GCL and GCLP indexes are all negative and even, from -8 to -34, and address the class's
// built-in fields. Positive indexes address its cbClsExtra bytes.
#define GCLP_MENUNAME (-8)
#endif
#ifndef GCLP_HBRBACKGROUND
#define GCLP_HBRBACKGROUND (-10)
#endif
#ifndef GCLP_HCURSOR
#define GCLP_HCURSOR (-12)
#endif
#ifndef GCLP_HICON
#define GCLP_HICON (-14)
#endif
#ifndef GCLP_HMODULE
#define GCLP_HMODULE (-16)
#endif
#ifndef GCL_CBWNDEXTRA
#define GCL_CBWNDEXTRA (-18)
#endif
#ifndef GCL_CBCLSEXTRA
#define GCL_CBCLSEXTRA (-20)
#endif
#ifndef GCLP_WNDPROC
#define GCLP_WNDPROC (-24)
#endif
#ifndef GCL_STYLE
#define GCL_STYLE (-26)
#endif
#ifndef GCLP_HICONSM
#define GCLP_HICONSM (-34)
#endif
#ifndef GW_HWNDFIRST
// Relation codes of GetWindow. FIRST, LAST, NEXT and PREV walk the z-order among siblings, and
// GW_CHILD gives the topmost child.
#define GW_HWNDFIRST 0
#endif
#ifndef GW_HWNDLAST
#define GW_HWNDLAST 1
#endif
#ifndef GW_HWNDNEXT
#define GW_HWNDNEXT 2
#endif
#ifndef GW_HWNDPREV
#define GW_HWNDPREV 3
#endif
#ifndef GW_OWNER
#define GW_OWNER 4
#endif
#ifndef GW_CHILD
#define GW_CHILD 5
#endif
#ifndef GW_ENABLEDPOPUP
#define GW_ENABLEDPOPUP 6
#endif
#ifndef GA_PARENT
#define GA_PARENT 1
#endif
#ifndef GA_ROOT
// GA_ROOT climbs parents only, while GA_ROOTOWNER also climbs owners from that root.
#define GA_ROOT 2
#endif
#ifndef GA_ROOTOWNER
#define GA_ROOTOWNER 3
#endif

// Message retrieval, painting and printing.
#ifndef PM_NOREMOVE
#define PM_NOREMOVE 0x0000
#endif
#ifndef PM_REMOVE
// Without this flag, PeekMessage leaves the message in the queue, and the next GetMessage returns
// it again.
#define PM_REMOVE 0x0001
#endif
#ifndef PM_NOYIELD
#define PM_NOYIELD 0x0002
#endif
#ifndef RDW_INVALIDATE
// The RDW_ flags come in opposing pairs (INVALIDATE/VALIDATE, INTERNALPAINT/NOINTERNALPAINT,
// ERASE/NOERASE, ALLCHILDREN/NOCHILDREN, FRAME/NOFRAME). ALLCHILDREN reaches children even when
// their parent has WS_CLIPCHILDREN.
#define RDW_INVALIDATE 0x0001
#endif
#ifndef RDW_INTERNALPAINT
#define RDW_INTERNALPAINT 0x0002
#endif
#ifndef RDW_ERASE
#define RDW_ERASE 0x0004
#endif
#ifndef RDW_VALIDATE
#define RDW_VALIDATE 0x0008
#endif
#ifndef RDW_NOINTERNALPAINT
#define RDW_NOINTERNALPAINT 0x0010
#endif
#ifndef RDW_NOERASE
#define RDW_NOERASE 0x0020
#endif
#ifndef RDW_NOCHILDREN
#define RDW_NOCHILDREN 0x0040
#endif
#ifndef RDW_ALLCHILDREN
#define RDW_ALLCHILDREN 0x0080
#endif
#ifndef RDW_UPDATENOW
// RDW_UPDATENOW sends WM_PAINT before RedrawWindow returns. RDW_ERASENOW only forces the pending
// WM_NCPAINT and WM_ERASEBKGND.
#define RDW_UPDATENOW 0x0100
#endif
#ifndef RDW_ERASENOW
#define RDW_ERASENOW 0x0200
#endif
#ifndef RDW_FRAME
#define RDW_FRAME 0x0400
#endif
#ifndef RDW_NOFRAME
#define RDW_NOFRAME 0x0800
#endif
#ifndef PRF_CHECKVISIBLE
// These bits go in lParam of WM_PRINT and WM_PRINTCLIENT.
#define PRF_CHECKVISIBLE 0x00000001L
#endif
#ifndef PRF_NONCLIENT
#define PRF_NONCLIENT 0x00000002L
#endif
#ifndef PRF_CLIENT
#define PRF_CLIENT 0x00000004L
#endif
#ifndef PRF_ERASEBKGND
#define PRF_ERASEBKGND 0x00000008L
#endif
#ifndef PRF_CHILDREN
#define PRF_CHILDREN 0x00000010L
#endif
#ifndef PRF_OWNED
#define PRF_OWNED 0x00000020L
#endif
#ifndef ICON_SMALL
// The wParam of WM_SETICON and WM_GETICON, which picks the caption icon or the Alt+Tab icon.
#define ICON_SMALL 0
#endif
#ifndef ICON_BIG
#define ICON_BIG 1
#endif
#ifndef DLGC_WANTARROWS
#define DLGC_WANTARROWS 0x0001
#endif
#ifndef DLGC_WANTTAB
#define DLGC_WANTTAB 0x0002
#endif
#ifndef DLGC_WANTALLKEYS
// DLGC_WANTALLKEYS and DLGC_WANTMESSAGE are one bit, so a control cannot ask for one without the
// other.
#define DLGC_WANTALLKEYS 0x0004
#endif
#ifndef DLGC_WANTMESSAGE
#define DLGC_WANTMESSAGE 0x0004
#endif
#ifndef DLGC_HASSETSEL
#define DLGC_HASSETSEL 0x0008
#endif
#ifndef DLGC_WANTCHARS
#define DLGC_WANTCHARS 0x0080
#endif

// Cursors, icons and resources.
#ifndef IDC_ARROW
#define IDC_ARROW MAKEINTRESOURCE(32512)
#endif
#ifndef IDC_IBEAM
// MAKEINTRESOURCE turns the number into a pointer-typed value whose upper bits are zero. Code that
// looks up a resource name has to check for this before reading it as a string.
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#endif
#ifndef IDC_WAIT
#define IDC_WAIT MAKEINTRESOURCE(32514)
#endif
#ifndef IDC_CROSS
#define IDC_CROSS MAKEINTRESOURCE(32515)
#endif
#ifndef IDC_UPARROW
// IDC_ and IDI_ numbers overlap: IDC_ARROW and IDI_APPLICATION are both 32512, and IDC_UPARROW and
// IDI_ASTERISK are both 32516. Only the function called (LoadCursor or LoadIcon) tells them apart.
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#endif
#ifndef IDC_SIZE
#define IDC_SIZE MAKEINTRESOURCE(32640)
#endif
#ifndef IDC_ICON
#define IDC_ICON MAKEINTRESOURCE(32641)
#endif
#ifndef IDC_SIZENWSE
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#endif
#ifndef IDC_SIZENESW
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#endif
#ifndef IDC_SIZEWE
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#endif
#ifndef IDC_SIZENS
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#endif
#ifndef IDC_SIZEALL
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#endif
#ifndef IDC_NO
#define IDC_NO MAKEINTRESOURCE(32648)
#endif
#ifndef IDC_HAND
#define IDC_HAND MAKEINTRESOURCE(32649)
#endif
#ifndef IDC_APPSTARTING
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#endif
#ifndef IDC_HELP
#define IDC_HELP MAKEINTRESOURCE(32651)
#endif
#ifndef IDI_APPLICATION
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#endif
#ifndef IDI_HAND
#define IDI_HAND MAKEINTRESOURCE(32513)
#endif
#ifndef IDI_QUESTION
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#endif
#ifndef IDI_EXCLAMATION
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#endif
#ifndef IDI_ASTERISK
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#endif
#ifndef IDI_WINLOGO
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#endif
#ifndef RT_CURSOR
#define RT_CURSOR MAKEINTRESOURCE(1)
#endif
#ifndef RT_BITMAP
#define RT_BITMAP MAKEINTRESOURCE(2)
#endif
#ifndef RT_ICON
#define RT_ICON MAKEINTRESOURCE(3)
#endif
#ifndef RT_MENU
#define RT_MENU MAKEINTRESOURCE(4)
#endif
#ifndef RT_DIALOG
#define RT_DIALOG MAKEINTRESOURCE(5)
#endif
#ifndef RT_STRING
#define RT_STRING MAKEINTRESOURCE(6)
#endif
#ifndef RT_FONTDIR
#define RT_FONTDIR MAKEINTRESOURCE(7)
#endif
#ifndef RT_FONT
#define RT_FONT MAKEINTRESOURCE(8)
#endif
#ifndef RT_ACCELERATOR
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#endif
#ifndef RT_RCDATA
#define RT_RCDATA MAKEINTRESOURCE(10)
#endif
#ifndef RT_MESSAGETABLE
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#endif
#ifndef RT_GROUP_CURSOR
// Each group type is its image type plus 11: RT_CURSOR 1 + 11 = 12 and RT_ICON 3 + 11 = 14. A
// group lists the sizes, and the images are stored as separate resources.
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#endif
#ifndef RT_GROUP_ICON
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#endif
#ifndef RT_VERSION
#define RT_VERSION MAKEINTRESOURCE(16)
#endif
#ifndef RT_HTML
#define RT_HTML MAKEINTRESOURCE(23)
#endif
#ifndef RT_MANIFEST
#define RT_MANIFEST MAKEINTRESOURCE(24)
#endif
#ifndef IMAGE_BITMAP
#define IMAGE_BITMAP 0
#endif
#ifndef IMAGE_ICON
#define IMAGE_ICON 1
#endif
#ifndef IMAGE_CURSOR
#define IMAGE_CURSOR 2
#endif
#ifndef LR_DEFAULTCOLOR
#define LR_DEFAULTCOLOR 0x00000000
#endif
#ifndef LR_LOADFROMFILE
// With this flag, the name given to LoadImage is a file path rather than a resource name.
#define LR_LOADFROMFILE 0x00000010
#endif
#ifndef LR_DEFAULTSIZE
#define LR_DEFAULTSIZE 0x00000040
#endif
#ifndef LR_CREATEDIBSECTION
#define LR_CREATEDIBSECTION 0x00002000
#endif
#ifndef LR_SHARED
// A shared image is handed out again on later loads of the same resource and is not destroyed by
// its user.
#define LR_SHARED 0x00008000
#endif

// System colours ((HBRUSH)(COLOR_xxx + 1) is the colour's brush).
#ifndef COLOR_WINDOW
#define COLOR_WINDOW 5
#endif

// System metrics and parameters.
#ifndef SM_CXSCREEN
#define SM_CXSCREEN 0
#endif
#ifndef SM_CYSCREEN
#define SM_CYSCREEN 1
#endif
#ifndef SM_CXVSCROLL
#define SM_CXVSCROLL 2
#endif
#ifndef SM_CYHSCROLL
#define SM_CYHSCROLL 3
#endif
#ifndef SM_CYCAPTION
#define SM_CYCAPTION 4
#endif
#ifndef SM_CXBORDER
#define SM_CXBORDER 5
#endif
#ifndef SM_CYBORDER
#define SM_CYBORDER 6
#endif
#ifndef SM_CXDLGFRAME
#define SM_CXDLGFRAME 7
#endif
#ifndef SM_CXFIXEDFRAME
// SM_CXDLGFRAME and SM_CXFIXEDFRAME are one index, and so are the Y pair and the FRAME/SIZEFRAME
// pairs below. A table keyed by index holds each value once.
#define SM_CXFIXEDFRAME 7
#endif
#ifndef SM_CYDLGFRAME
#define SM_CYDLGFRAME 8
#endif
#ifndef SM_CYFIXEDFRAME
#define SM_CYFIXEDFRAME 8
#endif
#ifndef SM_CYVTHUMB
#define SM_CYVTHUMB 9
#endif
#ifndef SM_CXHTHUMB
#define SM_CXHTHUMB 10
#endif
#ifndef SM_CXICON
#define SM_CXICON 11
#endif
#ifndef SM_CYICON
#define SM_CYICON 12
#endif
#ifndef SM_CXCURSOR
#define SM_CXCURSOR 13
#endif
#ifndef SM_CYCURSOR
#define SM_CYCURSOR 14
#endif
#ifndef SM_CYMENU
#define SM_CYMENU 15
#endif
#ifndef SM_CXFULLSCREEN
// This is the client width of a maximized window, while SM_CXSCREEN is the full width of the
// primary screen.
#define SM_CXFULLSCREEN 16
#endif
#ifndef SM_CYFULLSCREEN
#define SM_CYFULLSCREEN 17
#endif
#ifndef SM_MOUSEPRESENT
#define SM_MOUSEPRESENT 19
#endif
#ifndef SM_CYVSCROLL
#define SM_CYVSCROLL 20
#endif
#ifndef SM_CXHSCROLL
#define SM_CXHSCROLL 21
#endif
#ifndef SM_SWAPBUTTON
#define SM_SWAPBUTTON 23
#endif
#ifndef SM_CXMIN
#define SM_CXMIN 28
#endif
#ifndef SM_CYMIN
#define SM_CYMIN 29
#endif
#ifndef SM_CXSIZE
#define SM_CXSIZE 30
#endif
#ifndef SM_CYSIZE
#define SM_CYSIZE 31
#endif
#ifndef SM_CXFRAME
#define SM_CXFRAME 32
#endif
#ifndef SM_CXSIZEFRAME
#define SM_CXSIZEFRAME 32
#endif
#ifndef SM_CYFRAME
#define SM_CYFRAME 33
#endif
#ifndef SM_CYSIZEFRAME
#define SM_CYSIZEFRAME 33
#endif
#ifndef SM_CXMINTRACK
#define SM_CXMINTRACK 34
#endif
#ifndef SM_CYMINTRACK
#define SM_CYMINTRACK 35
#endif
#ifndef SM_CXDOUBLECLK
// A second click counts as a double click only inside a rectangle this size around the first
// click.
#define SM_CXDOUBLECLK 36
#endif
#ifndef SM_CYDOUBLECLK
#define SM_CYDOUBLECLK 37
#endif
#ifndef SM_CXICONSPACING
#define SM_CXICONSPACING 38
#endif
#ifndef SM_CYICONSPACING
#define SM_CYICONSPACING 39
#endif
#ifndef SM_CMOUSEBUTTONS
#define SM_CMOUSEBUTTONS 43
#endif
#ifndef SM_CXEDGE
#define SM_CXEDGE 45
#endif
#ifndef SM_CYEDGE
#define SM_CYEDGE 46
#endif
#ifndef SM_CXSMICON
#define SM_CXSMICON 49
#endif
#ifndef SM_CYSMICON
#define SM_CYSMICON 50
#endif
#ifndef SM_CYSMCAPTION
#define SM_CYSMCAPTION 51
#endif
#ifndef SM_CXMAXTRACK
#define SM_CXMAXTRACK 59
#endif
#ifndef SM_CYMAXTRACK
#define SM_CYMAXTRACK 60
#endif
#ifndef SM_CXMAXIMIZED
#define SM_CXMAXIMIZED 61
#endif
#ifndef SM_CYMAXIMIZED
#define SM_CYMAXIMIZED 62
#endif
#ifndef SM_CXDRAG
#define SM_CXDRAG 68
#endif
#ifndef SM_CYDRAG
#define SM_CYDRAG 69
#endif
#ifndef SM_XVIRTUALSCREEN
// The virtual screen spans all monitors, so its origin is negative when a monitor lies left of or
// above the primary one.
#define SM_XVIRTUALSCREEN 76
#endif
#ifndef SM_YVIRTUALSCREEN
#define SM_YVIRTUALSCREEN 77
#endif
#ifndef SM_CXVIRTUALSCREEN
#define SM_CXVIRTUALSCREEN 78
#endif
#ifndef SM_CYVIRTUALSCREEN
#define SM_CYVIRTUALSCREEN 79
#endif
#ifndef SM_CMONITORS
#define SM_CMONITORS 80
#endif
#ifndef SM_REMOTESESSION
// Far above the consecutive indexes, so a lookup by metric cannot be a plain array indexed up to
// SM_CMONITORS.
#define SM_REMOTESESSION 0x1000
#endif
#ifndef SPI_GETNONCLIENTMETRICS
#define SPI_GETNONCLIENTMETRICS 0x0029
#endif
#ifndef SPI_SETWORKAREA
#define SPI_SETWORKAREA 0x002F
#endif
#ifndef SPI_GETWORKAREA
// pvParam points at a RECT in screen coordinates: the primary monitor minus the taskbar and other
// docked bars.
#define SPI_GETWORKAREA 0x0030
#endif
#ifndef SPI_GETMOUSEHOVERWIDTH
#define SPI_GETMOUSEHOVERWIDTH 0x0062
#endif
#ifndef SPI_GETMOUSEHOVERHEIGHT
#define SPI_GETMOUSEHOVERHEIGHT 0x0064
#endif
#ifndef SPI_GETMOUSEHOVERTIME
#define SPI_GETMOUSEHOVERTIME 0x0066
#endif
#ifndef SPI_GETWHEELSCROLLLINES
#define SPI_GETWHEELSCROLLLINES 0x0068
#endif
#ifndef MONITOR_DEFAULTTONULL
// MonitorFromWindow and MonitorFromPoint return null with this flag when nothing is on a monitor;
// the two flags below pick the primary or the nearest monitor instead.
#define MONITOR_DEFAULTTONULL 0x00000000
#endif
#ifndef MONITOR_DEFAULTTOPRIMARY
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#endif
#ifndef MONITOR_DEFAULTTONEAREST
#define MONITOR_DEFAULTTONEAREST 0x00000002
#endif
#ifndef MONITORINFOF_PRIMARY
#define MONITORINFOF_PRIMARY 0x00000001
#endif

// Layered windows.
#ifndef LWA_COLORKEY
#define LWA_COLORKEY 0x00000001
#endif
#ifndef LWA_ALPHA
// LWA_COLORKEY makes pixels of one colour transparent, and LWA_ALPHA applies a constant alpha from
// 0 to 255. Both may be given together.
#define LWA_ALPHA 0x00000002
#endif

// Error codes of the window system.
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_INVALID_HANDLE
// These are the values GetLastError returns after a call of the window system fails.
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8L
#endif
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122L
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif
#ifndef ERROR_INVALID_CURSOR_HANDLE
#define ERROR_INVALID_CURSOR_HANDLE 1402L
#endif
#ifndef ERROR_INVALID_MENU_HANDLE
// 1401 is listed between 1402 and 1406 here, not in numeric order.
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
// Set when a window with WS_CHILD is created without a parent.
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_WINDOW_OF_OTHER_THREAD
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
#ifndef ERROR_CLASS_DOES_NOT_EXIST
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#endif
#ifndef ERROR_CLASS_HAS_WINDOWS
// UnregisterClass fails with this while any window of the class still exists.
#define ERROR_CLASS_HAS_WINDOWS 1412L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif
#ifndef ERROR_NO_SYSTEM_RESOURCES
#define ERROR_NO_SYSTEM_RESOURCES 1450L
#endif
#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

// Tooltip window class and its messages.
#ifndef TOOLTIPS_CLASSA
#define TOOLTIPS_CLASSA "tooltips_class32"
#endif
#ifndef TTS_ALWAYSTIP
#define TTS_ALWAYSTIP 0x01
#endif
#ifndef TTS_NOPREFIX
#define TTS_NOPREFIX 0x02
#endif
#ifndef TTF_IDISHWND
#define TTF_IDISHWND 0x0001
#endif
#ifndef TTDT_INITIAL
#define TTDT_INITIAL 3
#endif
#ifndef TTM_ADDTOOLA
// WM_USER + 4 = 0x0404. The generic name sits inside the same guard, so it is defined only when
// this header also defines the A form.
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_ADDTOOL TTM_ADDTOOLA
#endif
#ifndef TTM_SETTOOLINFOA
#define TTM_SETTOOLINFOA (WM_USER + 9)
#define TTM_SETTOOLINFO TTM_SETTOOLINFOA
#endif
#ifndef TTM_TRACKACTIVATE
// WM_USER + 17 = 0x0411. wParam TRUE or FALSE starts or stops a tracking tooltip for the tool
// described by the TOOLINFO in lParam.
#define TTM_TRACKACTIVATE (WM_USER + 17)
#endif
#ifndef TTM_GETDELAYTIME
// WM_USER + 21 = 0x0415. wParam is a TTDT_ value such as TTDT_INITIAL, and the delay comes back in
// milliseconds.
#define TTM_GETDELAYTIME (WM_USER + 21)
#endif

// Edit controls: styles, notifications and messages.
#ifndef ES_LEFT
#define ES_LEFT 0x0000L
#endif
#ifndef ES_CENTER
// Alignment is a two-bit field with ES_LEFT as zero, so (style & 3) reads it: 0 left, 1 centre, 2
// right.
#define ES_CENTER 0x0001L
#endif
#ifndef ES_RIGHT
#define ES_RIGHT 0x0002L
#endif
#ifndef ES_MULTILINE
#define ES_MULTILINE 0x0004L
#endif
#ifndef ES_UPPERCASE
#define ES_UPPERCASE 0x0008L
#endif
#ifndef ES_LOWERCASE
#define ES_LOWERCASE 0x0010L
#endif
#ifndef ES_PASSWORD
// Password masking applies to single-line edit controls.
#define ES_PASSWORD 0x0020L
#endif
#ifndef ES_AUTOVSCROLL
#define ES_AUTOVSCROLL 0x0040L
#endif
#ifndef ES_AUTOHSCROLL
#define ES_AUTOHSCROLL 0x0080L
#endif
#ifndef ES_NOHIDESEL
#define ES_NOHIDESEL 0x0100L
#endif
#ifndef ES_READONLY
#define ES_READONLY 0x0800L
#endif
#ifndef ES_WANTRETURN
#define ES_WANTRETURN 0x1000L
#endif
#ifndef ES_NUMBER
#define ES_NUMBER 0x2000L
#endif
#ifndef EN_SETFOCUS
// Edit notifications come in the high word of WM_COMMAND's wParam, with the control ID in the low
// word and the control in lParam.
#define EN_SETFOCUS 0x0100
#endif
#ifndef EN_KILLFOCUS
#define EN_KILLFOCUS 0x0200
#endif
#ifndef EN_CHANGE
#define EN_CHANGE 0x0300
#endif
#ifndef EN_UPDATE
#define EN_UPDATE 0x0400
#endif
#ifndef EN_MAXTEXT
#define EN_MAXTEXT 0x0501
#endif
#ifndef EN_HSCROLL
#define EN_HSCROLL 0x0601
#endif
#ifndef EN_VSCROLL
#define EN_VSCROLL 0x0602
#endif
#ifndef EM_GETSEL
// The start and end of the selection come back in the low and high words of the result, and also
// through the DWORD pointers in wParam and lParam when those are not null.
#define EM_GETSEL 0x00B0
#endif
#ifndef EM_SETSEL
#define EM_SETSEL 0x00B1
#endif
#ifndef EM_SCROLLCARET
#define EM_SCROLLCARET 0x00B7
#endif
#ifndef EM_GETMODIFY
#define EM_GETMODIFY 0x00B8
#endif
#ifndef EM_SETMODIFY
#define EM_SETMODIFY 0x00B9
#endif
#ifndef EM_GETLINECOUNT
#define EM_GETLINECOUNT 0x00BA
#endif
#ifndef EM_LINEINDEX
#define EM_LINEINDEX 0x00BB
#endif
#ifndef EM_LINELENGTH
#define EM_LINELENGTH 0x00C1
#endif
#ifndef EM_REPLACESEL
#define EM_REPLACESEL 0x00C2
#endif
#ifndef EM_GETLINE
#define EM_GETLINE 0x00C4
#endif
#ifndef EM_LIMITTEXT
#define EM_LIMITTEXT 0x00C5
#endif
#ifndef EM_SETLIMITTEXT
// EM_SETLIMITTEXT is the same message as EM_LIMITTEXT.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#endif
#ifndef EM_CANUNDO
#define EM_CANUNDO 0x00C6
#endif
#ifndef EM_UNDO
#define EM_UNDO 0x00C7
#endif
#ifndef EM_LINEFROMCHAR
#define EM_LINEFROMCHAR 0x00C9
#endif
#ifndef EM_SETPASSWORDCHAR
#define EM_SETPASSWORDCHAR 0x00CC
#endif
#ifndef EM_EMPTYUNDOBUFFER
#define EM_EMPTYUNDOBUFFER 0x00CD
#endif
#ifndef EM_SETREADONLY
#define EM_SETREADONLY 0x00CF
#endif
#ifndef EM_GETPASSWORDCHAR
#define EM_GETPASSWORDCHAR 0x00D2
#endif
#ifndef EM_SETMARGINS
// wParam holds EC_ bits that choose which margins to set; the low word of lParam is the left
// margin and the high word the right.
#define EM_SETMARGINS 0x00D3
#endif
#ifndef EM_GETMARGINS
#define EM_GETMARGINS 0x00D4
#endif
#ifndef EM_GETLIMITTEXT
#define EM_GETLIMITTEXT 0x00D5
#endif
#ifndef EM_POSFROMCHAR
#define EM_POSFROMCHAR 0x00D6
#endif
#ifndef EM_CHARFROMPOS
#define EM_CHARFROMPOS 0x00D7
#endif
#ifndef EC_LEFTMARGIN
#define EC_LEFTMARGIN 0x0001
#endif
#ifndef EC_RIGHTMARGIN
#define EC_RIGHTMARGIN 0x0002
#endif
#ifndef EC_USEFONTINFO
// Given as the margins, this asks the control to work them out from its current font.
#define EC_USEFONTINFO 0xFFFF
#endif
// A character outside the ANSI code page (TranslateMessage sends it instead of WM_CHAR).
#ifndef WM_UNICHAR
#define WM_UNICHAR 0x0109
#endif
#ifndef UNICODE_NOCHAR
// A WM_UNICHAR whose wParam is this value only asks whether the window handles WM_UNICHAR;
// answering TRUE means it does.
#define UNICODE_NOCHAR 0xFFFF
#endif
#ifndef WM_IME_CHAR
#define WM_IME_CHAR 0x0286
#endif

// Scroll bars.
#ifndef SB_HORZ
#define SB_HORZ 0
#endif
#ifndef SB_VERT
// Bar selectors of the scroll-bar functions. SB_BOTH, 3, covers both of a window's own bars.
#define SB_VERT 1
#endif
#ifndef SB_CTL
#define SB_CTL 2
#endif
#ifndef SB_BOTH
#define SB_BOTH 3
#endif
#ifndef SB_LINEUP
// The vertical and horizontal names of each scroll code are the same number, so a WM_VSCROLL or
// WM_HSCROLL handler reads the direction from the message, not from the code.
#define SB_LINEUP 0
#endif
#ifndef SB_LINELEFT
#define SB_LINELEFT 0
#endif
#ifndef SB_LINEDOWN
#define SB_LINEDOWN 1
#endif
#ifndef SB_LINERIGHT
#define SB_LINERIGHT 1
#endif
#ifndef SB_PAGEUP
#define SB_PAGEUP 2
#endif
#ifndef SB_PAGELEFT
#define SB_PAGELEFT 2
#endif
#ifndef SB_PAGEDOWN
#define SB_PAGEDOWN 3
#endif
#ifndef SB_PAGERIGHT
#define SB_PAGERIGHT 3
#endif
#ifndef SB_THUMBPOSITION
// SB_THUMBTRACK repeats while the thumb is dragged, and SB_THUMBPOSITION comes once on release.
// Both carry the position in a 16-bit word.
#define SB_THUMBPOSITION 4
#endif
#ifndef SB_THUMBTRACK
#define SB_THUMBTRACK 5
#endif
#ifndef SB_TOP
#define SB_TOP 6
#endif
#ifndef SB_LEFT
#define SB_LEFT 6
#endif
#ifndef SB_BOTTOM
#define SB_BOTTOM 7
#endif
#ifndef SB_RIGHT
#define SB_RIGHT 7
#endif
#ifndef SB_ENDSCROLL
#define SB_ENDSCROLL 8
#endif
#ifndef ESB_ENABLE_BOTH
#define ESB_ENABLE_BOTH 0x0000
#endif
#ifndef ESB_DISABLE_BOTH
// Disables both arrows; it is the two one-arrow bits 1 and 2 together.
#define ESB_DISABLE_BOTH 0x0003
#endif

// System colours read with GetSysColor.
#ifndef COLOR_WINDOWTEXT
#define COLOR_WINDOWTEXT 8
#endif
#ifndef COLOR_HIGHLIGHT
// These are indexes for GetSysColor and GetSysColorBrush, not colours themselves.
#define COLOR_HIGHLIGHT 13
#endif
#ifndef COLOR_HIGHLIGHTTEXT
#define COLOR_HIGHLIGHTTEXT 14
#endif
#ifndef COLOR_BTNFACE
#define COLOR_BTNFACE 15
#endif
#ifndef COLOR_BTNSHADOW
#define COLOR_BTNSHADOW 16
#endif
#ifndef COLOR_GRAYTEXT
#define COLOR_GRAYTEXT 17
#endif

// COM result codes.
#ifndef S_OK
#define S_OK ((HRESULT)0L)
// S_FALSE is defined only alongside S_OK in this guard. It is a success code, so a test against
// zero alone treats it as failure, while a test for non-negative treats it as success.
#define S_FALSE ((HRESULT)1L)
#endif
#ifndef E_POINTER
// The high bit marks an HRESULT as a failure. E_POINTER and E_FAIL have facility zero.
#define E_POINTER ((HRESULT)0x80004003L)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005L)
#endif
#ifndef E_OUTOFMEMORY
// Facility 7 holds a wrapped system error in the low 16 bits: 0x000E is 14, the out-of-memory
// error code.
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#endif
#ifndef E_INVALIDARG
// The low 16 bits are 0x0057 = 87, which is ERROR_INVALID_PARAMETER defined above in its wrapped
// form.
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif
// DirectShow: the filter is not in the state the call needs (no sample buffered yet, graph not built).
#ifndef VFW_E_WRONG_STATE
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227L)
#endif

// Message boxes: buttons, icons, default button, and the answers.
#ifndef MB_OK
#define MB_OK 0x00000000L
// The type is the low nibble: (flags & MB_TYPEMASK) is 0 for MB_OK through 5 for MB_RETRYCANCEL.
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
// Icons occupy the second nibble (MB_ICONMASK). The four ERROR, WARNING and INFORMATION-style
// aliases below reuse the same values.
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
// Worked out: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 = 0x124. Masking gives type 4, icon 0x20
// and default button 0x100.
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#endif
#ifndef IDOK
// The IDs returned by MessageBox and by dialogs, one for each button the MB_ types offer.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#endif

// Menus.
#ifndef MF_STRING
#define MF_STRING 0x00000000L
// MF_STRING, MF_ENABLED and MF_BYCOMMAND are zero, so they are the defaults and cannot be found by
// a bit test.
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
// Marks the last item of a popup in a menu template, so a template parser uses it to end each
// level.
#define MF_END 0x00000080L
#define MF_BYCOMMAND 0x00000000L
// With this flag, the item argument is a zero-based position rather than a command ID.
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_DEFAULT 0x00001000L
// MFS_DEFAULT and MF_DEFAULT are one bit.
#define MFS_DEFAULT MF_DEFAULT
#endif
#ifndef TPM_LEFTBUTTON
#define TPM_LEFTBUTTON 0x0000L
// Horizontal alignment is bits 0x0004 and 0x0008 and vertical alignment bits 0x0010 and 0x0020.
// The zero values are left and top.
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
// With TPM_RETURNCMD, TrackPopupMenu returns the chosen command ID, or zero, instead of posting
// WM_COMMAND to the owner.
#define TPM_RETURNCMD 0x0100L
#endif
#ifndef GMDI_USEDISABLED
// GMDI_USEDISABLED lets GetMenuDefaultItem return a disabled default item. GMDI_GOINTOPOPUPS
// continues the search into the default item's submenu.
#define GMDI_USEDISABLED 0x0001L
#define GMDI_GOINTOPOPUPS 0x0002L
#endif

// Notification-area icons.
#ifndef NIM_ADD
#define NIM_ADD 0x00000000
// The NIM_ codes are Shell_NotifyIcon actions. NIM_SETVERSION applies the uVersion set in
// NOTIFYICONDATA, such as NOTIFYICON_VERSION below.
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIM_SETFOCUS 0x00000003
#define NIM_SETVERSION 0x00000004
// The NIF_ bits say which fields of NOTIFYICONDATA hold valid values for the call.
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_STATE 0x00000008
#define NIF_INFO 0x00000010
// The balloon icon kind, read only when NIF_INFO is set.
#define NIIF_NONE 0x00000000
#define NIIF_INFO 0x00000001
#define NIIF_WARNING 0x00000002
#define NIIF_ERROR 0x00000003
#define NOTIFYICON_VERSION 3
#endif

// Shell execution errors (results of 32 or less).
#ifndef SE_ERR_ACCESSDENIED
#define SE_ERR_FNF 2
// ShellExecute returns a value above 32 on success. SE_ERR_FNF 2 and SE_ERR_ACCESSDENIED 5 match
// the system error codes for a missing file and denied access.
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
#endif

// Font dialog.
#ifndef CF_SCREENFONTS
#define CF_SCREENFONTS 0x00000001L
// The font dialog starts from the LOGFONT the caller passes in rather than from blank fields.
#define CF_INITTOLOGFONTSTRUCT 0x00000040L
#define CF_EFFECTS 0x00000100L
// Hides the script selection of the font dialog.
#define CF_NOSCRIPTSEL 0x00800000L
#endif
