// The open and save file dialogs over the dialog program: the record's title, filters, initial name and flags
// become zenity's arguments, and the chosen paths come back into the record as the Windows dialogs leave them.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialog_text.h"
#include "plat/commdlg.h"

namespace {

// What the calling thread's last file dialog answered but could not hand over.
thread_local std::vector<std::string> t_refused;

BOOL Fail(DWORD error) {
  plat::dialogs::SetDialogError(error);
  return FALSE;
}

// Windows matches filter patterns without case; the dialog program matches them exactly, so each letter of a
// pattern becomes a class of its two cases.
std::string AnyCasePattern(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) && u < 0x80) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// "name | pattern pattern" for each "name\0p1;p2\0" pair, the chosen (1-based) filter first.
std::vector<std::string> FilterArguments(LPCSTR filter, DWORD index) {
  std::vector<std::string> out;
  for (const char* p = filter; p != nullptr && *p != '\0';) {
    const std::string name = p;
    p += name.size() + 1;
    const std::string patterns = p;
    p += patterns.size() + 1;
    std::string arg = "--file-filter=" + plat::dialogs::ToDialogText(name) + " |";
    size_t start = 0;
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      if (end > start) arg += " " + AnyCasePattern(plat::dialogs::ToDialogText(patterns.substr(start, end - start)));
      start = end + 1;
    }
    out.push_back(std::move(arg));
  }
  if (index > 1 && index <= out.size()) std::rotate(out.begin(), out.begin() + (index - 1), out.begin() + index);
  return out;
}

// Where the dialog opens: the initial name (joined to the initial folder when relative), else the folder.
std::string StartArgument(const OPENFILENAMEA& ofn) {
  std::string folder = ofn.lpstrInitialDir != nullptr && *ofn.lpstrInitialDir != '\0'
                           ? plat::dialogs::ToDialogText(ofn.lpstrInitialDir)
                           : plat::dialogs::CurrentFolder();
  if (folder.empty() || folder.back() != '/') folder += '/';
  // The initial name is read within the buffer the record gives, ended or not.
  const std::string name = plat::dialogs::ToDialogText(std::string(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile)));
  if (name.empty()) return "--filename=" + folder;
  return "--filename=" + (name[0] == '/' ? name : folder + name);
}

std::vector<std::string> Arguments(const OPENFILENAMEA& ofn, bool save) {
  std::vector<std::string> argv = {"zenity", "--file-selection"};
  const char* title = ofn.lpstrTitle != nullptr ? ofn.lpstrTitle : (save ? "Enregistrer sous" : "Ouvrir");
  argv.push_back("--title=" + plat::dialogs::ToDialogText(title));
  if (save) {
    argv.push_back("--save");
    if ((ofn.Flags & OFN_OVERWRITEPROMPT) != 0) argv.push_back("--confirm-overwrite");
  } else if ((ofn.Flags & OFN_ALLOWMULTISELECT) != 0) {
    argv.push_back("--multiple");
    argv.push_back("--separator=\n");
  }
  argv.push_back(StartArgument(ofn));
  for (std::string& filter : FilterArguments(ofn.lpstrFilter, ofn.nFilterIndex)) argv.push_back(std::move(filter));
  return argv;
}

// The folder all the paths share (without its last "/"); each path's remainder goes to names.
std::string CommonFolder(const std::vector<std::string>& paths, std::vector<std::string>& names) {
  std::string folder = paths[0].substr(0, paths[0].rfind('/'));
  for (const std::string& path : paths) {
    while (!folder.empty() && path.compare(0, folder.size() + 1, folder + "/") != 0)
      folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
  }
  for (const std::string& path : paths) names.push_back(path.substr(folder.size() + 1));
  return folder;
}

void SetOffsets(OPENFILENAMEA& ofn, size_t nameOffset) {
  ofn.nFileOffset = static_cast<WORD>(nameOffset);
  const char* name = ofn.lpstrFile + nameOffset;
  const char* dot = std::strrchr(name, '.');
  ofn.nFileExtension = dot != nullptr ? static_cast<WORD>(dot + 1 - ofn.lpstrFile) : 0;
  if (ofn.lpstrFileTitle != nullptr && ofn.nMaxFileTitle > 0) {
    std::strncpy(ofn.lpstrFileTitle, name, ofn.nMaxFileTitle - 1);
    ofn.lpstrFileTitle[ofn.nMaxFileTitle - 1] = '\0';
  }
}

BOOL StoreChoice(OPENFILENAMEA& ofn, const std::vector<std::string>& paths) {
  std::string text;
  size_t nameOffset = 0;
  if (paths.size() == 1) {
    text = paths[0];
    text += '\0';
    nameOffset = paths[0].rfind('/') + 1;
  } else {
    std::vector<std::string> names;
    const std::string folder = CommonFolder(paths, names);
    text = (folder.empty() ? "/" : folder) + '\0';
    nameOffset = text.size();
    for (const std::string& name : names) text += name + '\0';
  }
  if ((ofn.Flags & OFN_ALLOWMULTISELECT) != 0) text += '\0';
  if (text.size() > ofn.nMaxFile || nameOffset > 0xFFFF) return Fail(FNERR_BUFFERTOOSMALL);
  std::memcpy(ofn.lpstrFile, text.data(), text.size());
  SetOffsets(ofn, nameOffset);
  return TRUE;
}

BOOL RunFileDialog(LPOPENFILENAMEA ofn, bool save) {
  plat::dialogs::SetDialogError(0);
  t_refused.clear();
  if (ofn == nullptr || ofn->lStructSize != sizeof(OPENFILENAMEA)) return Fail(CDERR_STRUCTSIZE);
  if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) return Fail(CDERR_INITIALIZATION);
  const plat::DialogAnswer answer = plat::RunDialogProgram(Arguments(*ofn, save), ofn->hwndOwner);
  if (answer.exitCode == 1) return FALSE;
  if (answer.exitCode != 0) return Fail(CDERR_DIALOGFAILURE);
  std::vector<std::string> paths;
  bool refused = false;
  for (const std::string& line : plat::dialogs::Lines(answer.output)) {
    std::string path;
    if (line.empty() || line[0] != '/') continue;
    if (plat::dialogs::FromDialogText(line, path)) {
      paths.push_back(std::move(path));
    } else {
      refused = true;
      t_refused.push_back(line);
    }
  }
  if (!save && (ofn->Flags & OFN_ALLOWMULTISELECT) == 0 && paths.size() > 1) paths.resize(1);
  if (paths.empty()) return refused ? Fail(FNERR_INVALIDFILENAME) : FALSE;
  return StoreChoice(*ofn, paths);
}

}  // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, true); }

std::vector<std::string> plat::RefusedDialogPaths() { return t_refused; }
