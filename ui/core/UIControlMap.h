// Where each named control of a window stands, for tools that drive the program from outside (the end-to-end
// runs click controls by name). Off unless TESSALY_CONTROL_MAP names a folder.
#pragma once

namespace SkyvaneLib {

class CPaintManagerUI;

// Writes <folder>/<window class>.map, one "name left top right bottom" line (client coordinates) per visible
// named control, replacing the file at once. Does nothing when the variable is not set.
void WriteControlMap(CPaintManagerUI& manager);

}  // namespace SkyvaneLib
