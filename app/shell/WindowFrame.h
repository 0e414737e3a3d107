// The frame behaviour the program's borderless windows share: the rounded corners of their skin, the caption
// band that drags the window while its buttons stay clickable, the maximised size, and the busy animation of a
// hosted player.
#pragma once

#include <initializer_list>

#include "plat/wintypes.h"

namespace SkyvaneLib {

class CControlUI;
class CPaintManagerUI;

// On WM_SIZE while the window is not minimised: a rounded-rectangle window region of the skin's corner size
// (nothing when the skin has none).
void ApplyRoundCorner(HWND hwnd, CPaintManagerUI& pm);

// On WM_NCHITTEST: HTCAPTION inside the skin's caption band over a control whose class is none of `clickable`
// ("ButtonUI", ...); HTCLIENT elsewhere, and over no control.
LRESULT CaptionHitTest(HWND hwnd, CPaintManagerUI& pm, LPARAM lParam, std::initializer_list<const char*> clickable);

// On WM_GETMINMAXINFO: the maximised position and size are the work area of the window's monitor.
void MaximiseToWorkArea(HWND hwnd, LPARAM lParam);

// When the ActiveX host `control` holds a player: transparent mode, the movie `movie` (relative to the program's
// folder), local security off, script access "always", and the greeting call. Nothing for anything else.
void StartBusyAnimation(CControlUI* control, const char* movie);

constexpr const char* kBusyMovie = "skin/TessalyRes/process.swf";
constexpr const char* kProgressMovie = "skin/TessalyRes/progress_bar.swf";

}  // namespace SkyvaneLib
