// The media tree list: the libraries of image, video and audio files of the main window, folder headings with
// media files under them. Every row's delete button reports "itemclicksup" from its row.
#pragma once

#include "appcontrols/lists/TreeList.h"

namespace SkyvaneLib {

class CFriendsUI : public CTreeListUI {
 public:
  explicit CFriendsUI(CPaintManagerUI* pManager);

  // Bound to a row's delete button: a button-down goes to the row in the button's tag as an item-delete event.
  // True for every event.
  static bool OnSupButtonEvent(void* param);
};

}  // namespace SkyvaneLib
