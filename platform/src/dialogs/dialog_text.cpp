/*
 * Holds the common dialogs' thread-local last error, converts text between CP1252 and UTF-8 in
 * both directions, reads the working folder and splits a program's output into lines.
 */
#include "dialogs/dialog_text.h"

#include <unistd.h>

#include "plat/codepage.h"
#include "plat/commdlg.h"

namespace {

thread_local DWORD t_lastError = 0;

}  // namespace

DWORD CommDlgExtendedError() { return t_lastError; }

namespace plat::dialogs {

void SetDialogError(DWORD error) { t_lastError = error; }

std::string ToDialogText(std::string_view cp1252) { return Cp1252ToUtf8(cp1252); }

// True only when converting back gives the input again, so any character CP1252 cannot hold makes
// it false.
bool FromDialogText(std::string_view utf8, std::string& cp1252) {
  cp1252 = Utf8ToCp1252(utf8);
  return Cp1252ToUtf8(cp1252) == utf8;
}

std::string CurrentFolder() {
  std::string folder(4096, '\0');
  if (getcwd(folder.data(), folder.size()) == nullptr) return std::string();
  folder.resize(folder.find('\0'));
  return folder;
}

// Splits on '\n' and drops one trailing '\r': "a\r\n\nb\n" gives "a", "", "b", with no empty entry
// after the final newline.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace plat::dialogs
