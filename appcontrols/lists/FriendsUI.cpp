#include "appcontrols/lists/FriendsUI.h"

namespace SkyvaneLib {

namespace {

const CTreeListUI::Look kFriendsLook = {
    10,                       // row padding base
    "<i list_icon_b.png>",    // expanded folder
    "<i list_icon_a.png>",    // collapsed folder
    "friend_list_item.xml",   // row template
    350,                      // folder name width
    50,                       // selected file row height
    false,                    // folder names as they are
    &CFriendsUI::OnSupButtonEvent,
    true,                     // a node whose row stays keeps its place in the tree
};

}  // namespace

CFriendsUI::CFriendsUI(CPaintManagerUI* pManager) : CTreeListUI(pManager, kFriendsLook) {}

bool CFriendsUI::OnSupButtonEvent(void* param) { return ForwardPressToRow(param, UIEVENT_ITEMDELETE); }

}  // namespace SkyvaneLib
