// The PDF printer pointed at a scratch folder: its print dialog answers with diagram.pdf there (or is cancelled),
// and a print goes through the editor as the host's print command sends it; the boxes it shows are kept.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "plat/print.h"
#include "plat/testing.h"
#include "support/TempDir.h"

namespace editor_test {

class PrintFixture {
 public:
  PrintFixture() {
    plat::SetPrintFileChooser([this](HWND, std::string& path) {
      ++asked;
      if (cancel) return false;
      path = pdfPath;
      return true;
    });
  }
  ~PrintFixture() { plat::SetPrintFileChooser(nullptr); }
  PrintFixture(const PrintFixture&) = delete;
  PrintFixture& operator=(const PrintFixture&) = delete;

  void Print(SkyvaneLib::CDiagramEditorUI& editor, RECT margins = RECT{250, 500, 250, 500}) {
    std::remove(pdfPath.c_str());
    DOCINFOA document{};
    document.cbSize = sizeof document;
    const char* name = editor.GetFileNamePrint();
    document.lpszDocName = name && *name ? name : "Sans nom";
    PRINTDLGA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_DISABLEPRINTTOFILE;
    asked = 0;
    plat::testing::RecordMessageBoxes(IDOK);
    editor.OnPrintUI(margins, &document, &dialog);
    boxes = plat::testing::RecordedMessageBoxes();
    plat::testing::StopRecordingMessageBoxes();
  }
  std::string Pdf() const { return testsupport::ReadFile(pdfPath); }
  bool PdfExists() const { return access(pdfPath.c_str(), F_OK) == 0; }
  // Files in the folder other than the PDF.
  int Leftovers() const {
    int count = 0;
    if (DIR* d = opendir(dir.path().c_str())) {
      while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != "diagram.pdf") ++count;
      }
      closedir(d);
    }
    return count;
  }

  testsupport::TempDir dir{"diagram-print"};
  std::string pdfPath = dir.File("diagram.pdf");
  bool cancel = false;
  int asked = 0;  // times the file name was asked for by the last print
  std::vector<plat::testing::RecordedMessageBox> boxes;  // of the last print
};

}  // namespace editor_test
