// The print dialog of the PDF printer: a save dialog of the dialog program that names the PDF file.
#include <string>

#include "plat/commdlg.h"
#include "plat/wintypes.h"

namespace plat {

bool ChoosePdfFile(HWND owner, std::string& path) {
  const DialogAnswer answer = RunDialogProgram({"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                                "--title=Imprimer", "--file-filter=PDF | *.pdf"},
                                               owner);
  if (answer.exitCode != 0) return false;
  std::string text = answer.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  path = text;
  return !path.empty();
}

}  // namespace plat
