// Texts between the system (CP1252) and the dialog program (UTF-8 arguments and answers).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plat/wintypes.h"

namespace plat::dialogs {

std::string ToDialogText(std::string_view cp1252);
// False when the answer holds a character CP1252 lacks (the path could not be opened again from CP1252).
bool FromDialogText(std::string_view utf8, std::string& cp1252);
// The process's current folder as the file system names it; empty when it cannot be read.
std::string CurrentFolder();
// The answer's lines, without their line ends.
std::vector<std::string> Lines(const std::string& output);
// What CommDlgExtendedError answers on the calling thread until its next dialog.
void SetDialogError(DWORD error);

}  // namespace plat::dialogs
