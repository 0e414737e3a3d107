// The diagram list: the automation page's toolbar of diagram editor commands, grouped under folder headings
// written in bold blue. The selected command keeps its row height.
#pragma once

#include "appcontrols/lists/TreeList.h"

namespace SkyvaneLib {

class CDiagramListUI : public CTreeListUI {
 public:
  explicit CDiagramListUI(CPaintManagerUI* pManager);
};

}  // namespace SkyvaneLib
