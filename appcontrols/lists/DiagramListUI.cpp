#include "appcontrols/lists/DiagramListUI.h"

namespace SkyvaneLib {

namespace {

const CTreeListUI::Look kDiagramListLook = {
    5,                         // row padding base
    "<i list_icon_m.png>",     // expanded folder
    "<i list_icon_p.png>",     // collapsed folder
    "diagram_list_item.xml",   // row template
    80,                        // folder name width
    32,                        // selected command row height
    true,                      // folder names in bold blue
    nullptr,                   // no delete button
    false,                     // a node goes with its row in any case
};

}  // namespace

CDiagramListUI::CDiagramListUI(CPaintManagerUI* pManager) : CTreeListUI(pManager, kDiagramListLook) {}

}  // namespace SkyvaneLib
