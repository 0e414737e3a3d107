// The X CLIPBOARD selection: our text offered as UTF8_STRING (and STRING, TEXT, TARGETS) from a hidden window,
// and another program's text read as UTF8_STRING with a bounded wait.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace plat {

class X11Clipboard {
 public:
  X11Clipboard(Display* dpy, Window root);
  ~X11Clipboard();
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  void Offer(const std::string& utf8);
  // 1 with text, 0 without, -1 while the selection is ours (the caller's own copy holds).
  int Read(std::string& utf8);
  // Serves selection requests and notices a lost ownership; false for events of other windows.
  bool Handle(const XEvent& ev);

 private:
  void Answer(const XSelectionRequestEvent& req);

  Display* dpy_;
  Window win_;
  Atom clipboard_, utf8_, targets_, text_, property_, incr_;
  std::string offered_;
  bool owned_ = false;
};

}  // namespace plat
