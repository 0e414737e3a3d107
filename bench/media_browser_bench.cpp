// The media file browser and the media tree list on a folder tree of 10,000 pictures made at start (100
// folders of 100 PNG and BMP files): the recursive scan alone, the scan with each picture's metadata read by
// probing its first bytes, and the media list filled with the files (a folder row then its file rows, as the
// main window rebuilds a library) up to the first paint of its window, folders closed and then opened.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "appcontrols/browser/FindFile.h"
#include "appcontrols/lists/FriendsUI.h"
#include "bench/ui_bench_window.h"
#include "plat/commdlg.h"
#include "plat/testing.h"
#include "support/Images.h"
#include "support/TempDir.h"

using namespace SkyvaneLib;

namespace {

const int kFolders = 100, kFilesPerFolder = 100, kFiles = kFolders * kFilesPerFolder;

const char kRowTemplate[] =
    "<Window><ListContainerElement><HorizontalLayout>"
    "<HorizontalLayout name=\"logo_container\" width=\"30\"><Button name=\"logo\" /></HorizontalLayout>"
    "<VerticalLayout><Label name=\"nickname\" height=\"16\" /><Label name=\"description\" height=\"16\" />"
    "<HorizontalLayout name=\"operation\" visible=\"false\" height=\"18\"><Button name=\"play\" /></HorizontalLayout>"
    "</VerticalLayout><Button name=\"lst_sup\" width=\"20\" /></HorizontalLayout></ListContainerElement></Window>";

struct Library {
  Library() {
    const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(64, 48, 0x336699FF));
    const std::vector<unsigned char> bmp = testsupport::BmpBytes(testsupport::Rgba(32, 24, 0x993366FF));
    char name[64];
    for (int f = 0; f < kFolders; f++) {
      for (int i = 0; i < kFilesPerFolder; i++) {
        const bool asBmp = i % 4 == 3;
        std::snprintf(name, sizeof name, "media/folder%03d/picture%03d.%s", f, i, asBmp ? "bmp" : "png");
        dir.Write(name, asBmp ? bmp : png);
      }
    }
    dir.Write("skin/friend_list_item.xml", kRowTemplate);
    const std::string folder = dir.File("media") + "\n";
    plat::SetDialogProgram([folder](const std::vector<std::string>&) { return plat::DialogAnswer{0, folder}; });
  }
  testsupport::TempDir dir{"media-bench"};
};

Library& TheLibrary() {
  static Library library;
  return library;
}

void BM_ScanFolderTree(benchmark::State& state) {
  TheLibrary();
  for (auto _ : state) {
    CFindFile browser;
    browser.OpenBroswer(nullptr, SEARCH_FOLDER, FILE_IMAGE);
    if (browser.GetNumFile() != kFiles) state.SkipWithError("files missing");
    browser.CloseBroswer();
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ScanFolderTree)->Unit(benchmark::kMillisecond);

void BM_ScanAndProbeFolderTree(benchmark::State& state) {
  TheLibrary();
  for (auto _ : state) {
    CFindFile browser;
    browser.OpenBroswer(nullptr, SEARCH_FOLDER, FILE_IMAGE);
    int sized = 0;
    for (int i = 0; i < browser.GetNumFile(); i++) sized += browser.GetInfoMetadata(FILE_IMAGE, i).width > 0;
    if (sized != kFiles) state.SkipWithError("pictures without a size");
    browser.CloseBroswer();
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ScanAndProbeFolderTree)->Unit(benchmark::kMillisecond);

// The window, the list and its rows for the scanned files, up to the first paint.
void FillList(benchmark::State& state, bool open) {
  Library& library = TheLibrary();
  plat::testing::UseHeadless();
  CPaintManagerUI::SetResourcePath(library.dir.File("skin").c_str());
  CFindFile browser;
  browser.OpenBroswer(nullptr, SEARCH_FOLDER, FILE_IMAGE);
  for (auto _ : state) {
    UiBenchWindow window;
    window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 572);
    auto* list = new CFriendsUI(&window.pm);
    list->SetAttribute("vscrollbar", "true");
    window.pm.AttachDialog(list);
    Node* folder = nullptr;
    CStdString lastDir;
    for (int i = 0; i < browser.GetNumFile(); i++) {
      const CStdString dir = browser.GetFileDir(i);
      if (folder == nullptr || dir != lastDir) {
        FriendListItemInfo heading;
        heading.folder = true;
        heading.nick_name = dir;
        folder = list->AddNode(heading);
        if (open) list->SetChildVisible(folder, true);
        lastDir = dir;
      }
      FriendListItemInfo item;
      item.nick_name = browser.GetFileName(i);
      item.path = browser.GetFile(i);
      item.description = "64 x 48";
      list->AddNode(item, folder);
    }
    ::UpdateWindow(window.GetHWND());
    state.PauseTiming();
    if (list->GetCount() != kFiles + kFolders) state.SkipWithError("rows missing");
    ::DestroyWindow(window.GetHWND());
    delete list;
    state.ResumeTiming();
  }
  browser.CloseBroswer();
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_MediaListFillAndFirstPaint(benchmark::State& state) { FillList(state, false); }
BENCHMARK(BM_MediaListFillAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_MediaListFillOpenFoldersAndFirstPaint(benchmark::State& state) { FillList(state, true); }
BENCHMARK(BM_MediaListFillOpenFoldersAndFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
