// The clipboard's text: kept in process, and shared with other programs through the backend (the X CLIPBOARD
// selection) when there is a display.
#include <mutex>

#include "backend/backend.h"
#include "plat/codepage.h"
#include "plat/user.h"

namespace plat {
namespace {

std::mutex g_clipMutex;  // guards g_clip
struct Clip {
  bool has = false;
  std::u16string text;
} g_clip;

}  // namespace

bool SetClipboardText(const std::u16string& text) {
  {
    std::lock_guard<std::mutex> lock(g_clipMutex);
    g_clip.has = true;
    g_clip.text = text;
  }
  CurrentBackend().OfferClipboard(Utf16ToUtf8(text));
  return true;
}

bool GetClipboardText(std::u16string& text) {
  std::string utf8;
  const int r = CurrentBackend().ReadClipboard(utf8);
  if (r > 0) {
    text = Utf8ToUtf16(utf8);
    return true;
  }
  if (r == 0) return false;
  std::lock_guard<std::mutex> lock(g_clipMutex);
  if (!g_clip.has) return false;
  text = g_clip.text;
  return true;
}

}  // namespace plat
