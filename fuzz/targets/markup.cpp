// The skin parser: a document in any of its encodings (the first byte picks it), then every question the
// dialog builder asks of each element.
#include <cstdint>
#include <vector>

#include "target.h"
#include "ui/core/UIMarkup.h"

using namespace SkyvaneLib;

FUZZ_DICTIONARY("<Window", "</Window>", "<Button", " />", "/>", "=\"", "\"", "<!--", "-->", "<?xml", "?>", "&amp;",
                "&lt;", "&gt;", "&quot;", "&apos;", "</", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF")

namespace {

void Inspect(CMarkupNode node) {
  char value[16];
  node.GetName();
  node.GetValue();
  const int count = node.GetAttributeCount();
  for (int i = 0; i < count; i++) {
    node.GetAttributeName(i);
    node.GetAttributeValue(i);
    node.GetAttributeValue(i, value, sizeof(value));
  }
  node.HasAttribute("name");
  node.GetAttributeValue("text", value, sizeof(value));
  node.GetChild("Button");
}

void Walk(CMarkupNode root) {
  // Depth first without recursion: the parser already limits the depth, the walk need not rely on it.
  std::vector<CMarkupNode> pending{root};
  while (!pending.empty()) {
    CMarkupNode node = pending.back();
    pending.pop_back();
    if (!node.IsValid()) continue;
    Inspect(node);
    if (node.HasSiblings()) pending.push_back(node.GetSibling());
    if (node.HasChildren()) pending.push_back(node.GetChild());
  }
}

// Every input is read as it stands (as the dialog builder reads a resource), as UTF-8 (skin files), and as
// UTF-16 when it starts with a byte-order mark.
void LoadAndWalk(const std::vector<BYTE>& bytes, int encoding, bool preserveWhitespace) {
  std::vector<BYTE> copy(bytes);
  CMarkup xml;
  xml.SetPreserveWhitespace(preserveWhitespace);
  if (xml.LoadFromMem(copy.data(), static_cast<DWORD>(copy.size()), encoding)) Walk(xml.GetRoot());
  char message[100];
  xml.GetLastErrorMessage(message, sizeof(message));
  xml.GetLastErrorLocation(message, sizeof(message));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<BYTE> bytes(data, data + size);
  const bool preserve = size & 1;
  LoadAndWalk(bytes, 2, preserve);
  LoadAndWalk(bytes, 0, !preserve);
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)))
    LoadAndWalk(bytes, 1, preserve);
  return 0;
}
