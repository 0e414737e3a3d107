/*
 * Offers our text on the X CLIPBOARD selection and reads another program's text from it, both
 * through one hidden window. Offer stores the text and claims ownership. The event pump then
 * passes events to Handle, which clears owned_ when the selection is lost and sends requests to
 * Answer. Answer writes the text onto the requestor's window and replies with SelectionNotify.
 * Read asks the current owner for UTF8_STRING into a property on our own window, waits at most
 * kWaitMs for the reply, then reads and deletes that property.
 */
#include "backend/x11_clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>

#include <time.h>

#include "plat/codepage.h"

namespace plat {
namespace {

constexpr int kWaitMs = 1000;            // an owner that does not answer within this is taken as none
// Counted in 32-bit units, because that is how XGetWindowProperty takes its length: 4 × 1024 ×
// 1024 units × 4 bytes.
constexpr long kMaxLongs = 4 * 1024 * 1024;  // 16 MiB of text at most

// The real clock: the wait is for another program, whatever clock the tests run.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Milliseconds: 5 s and 250000000 ns give 5250.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Bytes below 0x80 pass through unchanged; every other byte becomes two bytes, so 0xE9 becomes
// 0xC3 0xA9.
std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLatin1(const std::string& s) {
  std::u16string u = Utf8ToUtf16(s);
  std::string out;
  // Each UTF-16 unit above 0xFF becomes '?', so the result has one byte per unit.
  for (char16_t c : u) out += c < 0x100 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

X11Clipboard::X11Clipboard(Display* dpy, Window root) : dpy_(dpy) {
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  // The window is never mapped here; it only owns the selection and receives the owner's reply
  // property.
  win_ = XCreateWindow(dpy_, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attrs);
  const char* names[] = {"CLIPBOARD", "UTF8_STRING", "TARGETS", "TEXT", "TESSALY_SELECTION", "INCR"};
  Atom atoms[6];
  // All six atoms are fetched in one round trip; False creates any that do not exist yet.
  XInternAtoms(dpy_, const_cast<char**>(names), 6, False, atoms);
  clipboard_ = atoms[0];
  utf8_ = atoms[1];
  targets_ = atoms[2];
  text_ = atoms[3];
  property_ = atoms[4];
  incr_ = atoms[5];
}

X11Clipboard::~X11Clipboard() { XDestroyWindow(dpy_, win_); }

void X11Clipboard::Offer(const std::string& utf8) {
  offered_ = utf8;
  XSetSelectionOwner(dpy_, clipboard_, win_, CurrentTime);
  // Setting the owner gets no reply, so the server is asked back to learn whether the claim took.
  owned_ = XGetSelectionOwner(dpy_, clipboard_) == win_;
  XFlush(dpy_);
}

int X11Clipboard::Read(std::string& utf8) {
  // Our own request would go unanswered, because the loop below does not run Handle, and Read
  // would wait out the full second.
  if (owned_) return -1;
  if (XGetSelectionOwner(dpy_, clipboard_) == None) return 0;
  // Clears anything left in the property before the new transfer writes to it.
  XDeleteProperty(dpy_, win_, property_);
  XConvertSelection(dpy_, clipboard_, utf8_, property_, win_, CurrentTime);
  XFlush(dpy_);
  XEvent ev;
  const int64_t deadline = NowMs() + kWaitMs;
  // Only the answer is taken from the event queue; everything else waits there for the next pump.
  while (!XCheckTypedWindowEvent(dpy_, win_, SelectionNotify, &ev)) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return 0;
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    // Waits at most 20 ms at a time and then checks the queue again; with 35 ms left it waits 20.
    poll(&fd, 1, static_cast<int>(std::min<int64_t>(left, 20)));
  }
  // The owner could not convert to UTF8_STRING.
  if (ev.xselection.property == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // With delete set to True, the property is removed once it has been read.
  const bool got = XGetWindowProperty(dpy_, win_, property_, 0, kMaxLongs, True, AnyPropertyType, &type, &format,
                                      &n, &after, &data) == Success;
  int result = 0;
  // Incremental transfers (texts of hundreds of kilobytes) are not read.
  if (got && data && format == 8 && type != incr_) {
    const std::string bytes(reinterpret_cast<const char*>(data), n);
    // STRING is Latin-1 and gets converted; any other 8-bit type is taken as UTF-8 as it stands.
    utf8 = type == XA_STRING ? Latin1ToUtf8(bytes) : bytes;
    result = 1;
  }
  if (data) XFree(data);
  return result;
}

bool X11Clipboard::Handle(const XEvent& ev) {
  if (ev.type == SelectionClear && ev.xselectionclear.window == win_) {
    // A SelectionClear for another selection is still consumed, but it leaves owned_ alone.
    if (ev.xselectionclear.selection == clipboard_) owned_ = false;
    return true;
  }
  if (ev.type == SelectionRequest && ev.xselectionrequest.owner == win_) {
    Answer(ev.xselectionrequest);
    return true;
  }
  return false;
}

void X11Clipboard::Answer(const XSelectionRequestEvent& req) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.time = req.time;
  // Old clients name no property: the target is the property then.
  const Atom property = req.property == None ? req.target : req.property;
  reply.xselection.property = property;
  // Refused when we have lost the selection or it is not CLIPBOARD.
  if (req.selection != clipboard_ || !owned_) {
    reply.xselection.property = None;
  } else if (req.target == targets_) {
    // Four atoms written in format 32.
    const Atom list[] = {targets_, utf8_, text_, XA_STRING};
    XChangeProperty(dpy_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list), 4);
  } else if (req.target == utf8_ || req.target == text_) {
    XChangeProperty(dpy_, req.requestor, property, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered_.data()), static_cast<int>(offered_.size()));
  } else if (req.target == XA_STRING) {
    const std::string latin1 = Utf8ToLatin1(offered_);
    XChangeProperty(dpy_, req.requestor, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
  } else {
    reply.xselection.property = None;
  }
  // An event mask of 0 sends the reply to the client that created the requestor window.
  XSendEvent(dpy_, req.requestor, False, 0, &reply);
  XFlush(dpy_);
}

}  // namespace plat
