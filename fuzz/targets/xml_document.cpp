// XML documents (web-service replies, calendar events, diagram files): load, then read every node the way the
// callers do.
#include <cstdint>
#include <vector>

#include "foundation/XMLFile.h"
#include "target.h"

using namespace SkyvaneLib;

// Tokens the fuzzer splices into inputs: the declaration, tags, comment marks, entity forms and
// number lists for the value readers.
FUZZ_DICTIONARY("<?xml version=\"1.0\"?>", "<a>", "</a>", "<text>", "</text>", "=\"", "='", "<!--", "-->", "&amp;",
                "&#x41;", "&#65;", "&lt;", "1,2,3,4", "-1,-1,-1", " ")

namespace {

// Depth-first over an explicit stack, so deeply nested input does not deepen the call stack;
// siblings are visited last first.
void Walk(CXMLElement* root) {
  std::vector<CXMLElement*> pending{root};
  while (!pending.empty()) {
    CXMLElement* element = pending.back();
    pending.pop_back();
    element->GetElementName();
    element->GetIntValue();
    element->GetDoubleValue();
    element->GetRectValue();
    element->GetColorValue();
    element->FindParam("name");
    // Each element's child list is read to its end before another element is popped.
    for (CXMLElement* child = element->GetFirstChildXml(); child; child = element->GetNextChild())
      pending.push_back(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CXMLFile file;
  // Whatever the load returns, the walk runs whenever a root exists.
  file.LoadFromStream(data, static_cast<unsigned long>(size));
  if (file.GetRoot()) Walk(file.GetRoot());
  return 0;
}
