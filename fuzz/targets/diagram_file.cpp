// Diagram files: any bytes loaded into the editor as a file, then what a user does next with what loaded:
// painted at its zoom and at the zoom limits, the selection moved and resized by the keys, undone, and saved.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "plat/gdi.h"
#include "plat/user.h"
#include "target.h"

using namespace SkyvaneLib;

FUZZ_DICTIONARY("<?xml version=\"1.0\"?>", "<MainEditor", "</MainEditor>", "<Objects>", "</Objects>", "<Links>",
                "</Links>", " Grid=\"1\"", " gcx=\"8\"", " gcy=\"8\"", " mcx=\"8\"", " mcy=\"8\"", " Snap=\"1\"",
                " Zoom=\"7.9\"", " Width=\"16\"", " Heigth=\"16\"", " Color=\"-1,-1,-1\"", " Type=\"7\"",
                " Identifiant=\"1\"", " Titre=\"", " Rectangle=\"0,0,128,64\"", " t_link=\"32\"", "<FROM", "</FROM>",
                "<TO", "</TO>", "ID_BOX_1", "ID_LINKABLE_LINE_SEGMENT_1", "2147483647", "-2147483648", "&quot;", " >")

namespace {

// Set once by LLVMFuzzerInitialize and kept for the whole run; every input reuses the one editor
// and device context.
std::string g_dir;
CDiagramEditorUI* g_editor = nullptr;
HDC g_dc = nullptr;

void RemoveScratch() {
  std::remove((g_dir + "/in.aut").c_str());
  std::remove((g_dir + "/out.aut").c_str());
  ::rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Shared memory is tried first, then /tmp when no directory can be made there, since the editor
  // reads and writes a file for every input.
  char dir[] = "/dev/shm/tessaly-fuzz-diagram-XXXXXX";
  char fallback[] = "/tmp/tessaly-fuzz-diagram-XXXXXX";
  const char* made = mkdtemp(dir);
  if (!made) made = mkdtemp(fallback);
  if (!made) return 0;
  g_dir = made;
  // Registered only once a directory exists, so RemoveScratch deletes in.aut, out.aut and the
  // directory at exit.
  std::atexit(RemoveScratch);
  g_editor = new CDiagramEditorUI(nullptr);
  g_dc = CreateCompatibleDC(nullptr);
  // The 320 by 240 bitmap matches the view rectangle painted in LLVMFuzzerTestOneInput.
  SelectObject(g_dc, CreateCompatibleBitmap(nullptr, 320, 240));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The editor loads from a folder and a file name, so the input goes to disk first.
  FILE* f = std::fopen((g_dir + "/in.aut").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CDiagramEditorUI& editor = *g_editor;
  // Clears what the previous input left in the shared editor before the next load.
  editor.ClearUI();
  editor.SetDirFile(g_dir.c_str());
  editor.SetFileName("in.aut");
  // Inputs the editor refuses end here.
  if (!editor.OnLoadEditor()) return 0;
  const RECT view{0, 0, 320, 240};
  editor.OnPaintUI(g_dc, view);
  editor.SelectAll();
  editor.OnKeyDown(VK_RIGHT, 0);
  editor.OnKeyDown(VK_DOWN, MK_SHIFT);
  for (double zoom : {7.9, 0.0}) {
    editor.SetZoom(zoom);
    editor.OnPaintUI(g_dc, view);
  }
  editor.Undo();
  // Saving under another name keeps in.aut exactly as it was written for this input.
  editor.SetFileName("out.aut");
  editor.OnSaveEditor();
  return 0;
}
