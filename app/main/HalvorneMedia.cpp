// The media lists of the image, video and audio pages and the busy animations (on the UI thread), the browse that
// fills them and the diagram files (on workers).
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "app/main/FileProblems.h"
#include "app/main/HalvorneFrameWnd.h"
#include "app/main/MediaRows.h"
#include "appcontrols/browser/FindFile.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/lists/FriendsUI.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewUI.h"

namespace SkyvaneLib {

namespace {

const char* ListName(int kind) {
  return kind == 5 ? "list_file_i" : kind == 6 ? "list_file_v" : kind == 11 ? "list_file_a" : nullptr;
}

const char* RecentName(int kind) {
  return kind == 5 ? "recent_file_i" : kind == 6 ? "recent_file_v" : kind == 11 ? "recent_file_a" : nullptr;
}

std::vector<FriendListItemInfo>* RecordsOf(CPreviewUI* preview, int kind) {
  if (!preview) return nullptr;
  if (kind == 5) return preview->_GetFriendListImagePointeur();
  if (kind == 6) return preview->_GetFriendListVideoPointeur();
  if (kind == 11) return preview->_GetFriendListAudioPointeur();
  return nullptr;
}

// The node of a record's own row.
Node* OwnNode(const FriendListItemInfo& record) { return record.folder ? record.folder_node : record.item_node; }

bool InTree(Node* root, const Node* node) {
  if (!root) return false;
  if (root == node) return true;
  for (int i = 0; i < root->num_children(); ++i)
    if (InTree(root->child(i), node)) return true;
  return false;
}

CStdString RecentText(int count) {
  CStdString text;
  text.Format("{p}{c #2F6F95}{b}Fichier recent : (%d) {/b}{/c}{y 20}{n}{/p}", count);
  return text;
}

}  // namespace

CPreviewUI* CHalvorneFrameWnd::WorkerPreview() const { return m_pWorkerPreview.load(); }

bool CHalvorneFrameWnd::RecordAt(int kind, int index, FriendListItemInfo& record) {
  std::lock_guard<std::mutex> lock(m_recordsLock);
  std::vector<FriendListItemInfo>* records = RecordsOf(m_pWorkerPreview.load(), kind);
  if (!records || index < 0 || index >= static_cast<int>(records->size())) return false;
  record = (*records)[index];
  return true;
}

CFriendsUI* CHalvorneFrameWnd::MediaList(int kind) {
  const char* name = ListName(kind);
  return name ? FindAs<CFriendsUI>(name) : nullptr;
}

CFriendsUI* CHalvorneFrameWnd::MediaListOfRow(CControlUI* row, int& kind) {
  for (const int k : {5, 6, 11}) {
    CFriendsUI* list = MediaList(k);
    if (list && list->GetItemIndex(row) >= 0) {
      kind = k;
      return list;
    }
  }
  return nullptr;
}

void CHalvorneFrameWnd::ShowFlashProcess(int kind, bool show) {
  const char* name = nullptr;
  int* counter = nullptr;
  switch (kind) {
    case 2: name = "flash_process_device_video"; break;
    case 4: name = "flash_process_robot"; break;
    case 10: name = "flash_process_device_audio"; break;
    case 5: name = "flash_process_image"; counter = &m_nBusyImage; break;
    case 6: name = "flash_process_video"; counter = &m_nBusyVideo; break;
    case 11: name = "flash_process_audio"; counter = &m_nBusyAudio; break;
    default: {
      UITraceFunc scope("CHalvorneFrameWnd::ShowFlashProcess");
      UITraceFunc::__Trace("Cas impossible");
      return;
    }
  }
  CControlUI* control = m_pm.FindControl(name);
  if (!control) return;
  if (!counter) {
    control->SetVisible(show);
  } else if (show) {
    if (++*counter == 1) control->SetVisible(true);
  } else if (*counter > 0) {
    if (--*counter == 0) control->SetVisible(false);
  }
}

CHalvorneFrameWnd::BusyUntilThrow::BusyUntilThrow(CHalvorneFrameWnd& window, int kind)
    : m_window(window), m_kind(kind), m_exceptions(std::uncaught_exceptions()) {}

CHalvorneFrameWnd::BusyUntilThrow::~BusyUntilThrow() {
  if (std::uncaught_exceptions() <= m_exceptions) return;
  const int kind = m_kind;
  try {
    m_window.PostToUi([kind](CHalvorneFrameWnd& w) { w.ShowFlashProcess(kind, false); });
  } catch (const std::bad_alloc&) {
    // Nothing more can be done on the way out: the animation stays.
  }
}

void CHalvorneFrameWnd::ShowMediaList(int kind) {
  if (const char* name = ListName(kind)) ShowControl(name, true);
}

void CHalvorneFrameWnd::SetRecentLabel(int kind) {
  int files = 0;
  {
    std::lock_guard<std::mutex> lock(m_recordsLock);
    if (std::vector<FriendListItemInfo>* records = RecordsOf(CurrentPreview(), kind))
      for (const FriendListItemInfo& r : *records) files += r.folder ? 0 : 1;
  }
  if (const char* name = RecentName(kind)) SetControlText(name, RecentText(files));
}

Node* CHalvorneFrameWnd::AddMediaItem(int kind, bool folder, const CStdString& name, const CStdString& ext,
                                      const CStdString& path, const Metadata& metadata, Node* parent, int index) {
  CPreviewUI* preview = CurrentPreview();
  CFriendsUI* list = MediaList(kind);
  if (!preview || !list || metadata.valid != 1) return nullptr;
  FriendListItemInfo item;
  item.nick_name = name;
  Node* result = nullptr;
  if (folder) {
    item.id.Format("%d", index);
    item.folder = true;
    item.path = path;
    result = list->AddNode(item, nullptr);
    item.folder_node = result;
  } else {
    item.id.Format("%d", index + 100);
    MediaLogo(kind, ext, item.logo, item.format);
    item.description = MediaDescription(kind, metadata);
    item.path = path;
    item.width = metadata.width;
    item.height = metadata.height;
    item.duration = metadata.duration;
    item.size = metadata.size;
    item.bit_rate = metadata.bit_rate;
    item.folder_node = parent;
    item.item_node = list->AddNode(item, parent);
  }
  {
    // Record i stands for row i: a file goes after the last file of its folder, as its row does.
    std::lock_guard<std::mutex> lock(m_recordsLock);
    std::vector<FriendListItemInfo>& records = *RecordsOf(preview, kind);
    auto at = records.end();
    if (!folder && parent) {
      auto heading = std::find_if(records.begin(), records.end(),
                                  [parent](const FriendListItemInfo& r) { return r.folder && r.folder_node == parent; });
      if (heading != records.end()) {
        at = std::next(heading);
        while (at != records.end() && !at->folder) ++at;
      }
    }
    records.insert(at, item);
  }
  SetRecentLabel(kind);
  return result;
}

Node* CHalvorneFrameWnd::FolderHeading(int kind, const CStdString& folder) {
  CFriendsUI* list = MediaList(kind);
  if (!list || folder.IsEmpty()) return nullptr;
  std::lock_guard<std::mutex> lock(m_recordsLock);
  if (std::vector<FriendListItemInfo>* records = RecordsOf(CurrentPreview(), kind)) {
    for (const FriendListItemInfo& r : *records)
      if (r.folder && r.path == folder && InTree(list->GetRoot(), r.folder_node)) return r.folder_node;
  }
  return nullptr;
}

void CHalvorneFrameWnd::RequestListAction(int action, int kind, RowRemoval row) {
  const int number = ++m_nLastListStep;
  m_listSteps[number] = ListStep{action, kind, std::move(row)};
  ProcessThread(action, number, kind);
}

void CHalvorneFrameWnd::RequestListAction(int action, int kind) { RequestListAction(action, kind, RowRemoval{}); }

// A worker's post: the steps asked for up to its own, in order (a slot change's emptying before its rebuild).
void CHalvorneFrameWnd::ListAction(const ActionSlot& s) {
  while (!m_listSteps.empty() && m_listSteps.begin()->first <= s.arg1) {
    const ListStep step = m_listSteps.begin()->second;
    m_listSteps.erase(m_listSteps.begin());
    RunListStep(step);
  }
}

// The list actions, whole on the UI thread: remove one row, empty a list, rebuild it from the records.
void CHalvorneFrameWnd::RunListStep(const ListStep& step) {
  const int kind = step.kind;
  if (step.action == SUP_ITEM_LIST) {
    RemoveRow(kind, step.row);
    return;
  }
  CPreviewUI* preview = CurrentPreview();
  CFriendsUI* list = MediaList(kind);
  if (step.action == SUP_ALL_ITEM_LIST) {
    if (list) list->RemoveAll();
    if (const char* recent = RecentName(kind)) SetControlText(recent, RecentText(0));
    return;
  }
  if (!preview || !list) return;
  std::vector<FriendListItemInfo>* records = RecordsOf(preview, kind);
  // Rebuild: a folder record is a top-level row, a file record a row under the last folder.
  std::lock_guard<std::mutex> lock(m_recordsLock);
  Node* folder = nullptr;
  for (FriendListItemInfo& record : *records) {
    if (record.folder) {
      folder = list->AddNode(record, nullptr);
      record.folder_node = folder;
      record.item_node = nullptr;
    } else {
      record.folder_node = folder;
      record.item_node = list->AddNode(record, folder);
    }
  }
  int files = 0;
  for (const FriendListItemInfo& r : *records) files += r.folder ? 0 : 1;
  if (const char* recent = RecentName(kind)) SetControlText(recent, RecentText(files));
}

CHalvorneFrameWnd::RowRemoval CHalvorneFrameWnd::RowToRemove(int kind, Node* node) {
  RowRemoval row;
  if (!node) return row;
  row.node = node;
  row.folder = node->data().folder_;
  row.name = node->data().text_;
  row.id = node->data().value;
  std::lock_guard<std::mutex> lock(m_recordsLock);
  if (std::vector<FriendListItemInfo>* records = RecordsOf(CurrentPreview(), kind)) {
    for (const FriendListItemInfo& r : *records) {
      if (r.folder == row.folder && OwnNode(r) == node) {
        row.path = r.path;
        break;
      }
    }
  }
  return row;
}

void CHalvorneFrameWnd::RemoveRow(int kind, const RowRemoval& row) {
  CFriendsUI* list = MediaList(kind);
  std::vector<FriendListItemInfo>* records = RecordsOf(CurrentPreview(), kind);
  if (!list || !records || !row.node) return;
  // The row's record: the one of the same node, else the same item's (the list was rebuilt since).
  Node* node = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_recordsLock);
    auto same = [&row](const FriendListItemInfo& r) {
      return r.folder == row.folder && r.nick_name == row.name && r.id == row.id && r.path == row.path;
    };
    for (const FriendListItemInfo& r : *records) {
      if (same(r) && OwnNode(r) == row.node) {
        node = row.node;
        break;
      }
    }
    for (auto it = records->begin(); !node && it != records->end(); ++it)
      if (same(*it)) node = OwnNode(*it);
  }
  // A list emptied and not rebuilt yet holds no row for it.
  if (!node || !InTree(list->GetRoot(), node)) return;
  // A removal puts nothing on air: a selected row that goes loses the selection first, so the list has no
  // selection to repair by selecting (and so loading) a neighbour.
  if (CControlUI* selected = list->GetItemAt(list->GetCurSel())) {
    if (InTree(node, reinterpret_cast<Node*>(selected->GetTag()))) {
      list->SelectItem(-1);
      // Nothing is left to replay: a looping clip's replay asked for already yields, and the clip ends.
      CPreviewUI* preview = CurrentPreview();
      if (preview && kind == 6) preview->CancelReplays();
      if (preview && kind == 11) preview->EndSoundLoop();
    }
  }
  list->RemoveNode(node);
  {
    // Rows and records stay in step: a folder's records go with it, those of its files too.
    std::lock_guard<std::mutex> lock(m_recordsLock);
    std::erase_if(*records, [node](const FriendListItemInfo& r) {
      return OwnNode(r) == node || (!r.folder && r.folder_node == node);
    });
  }
  SetRecentLabel(kind);
}

// On a worker: the dialog and the folder scan with every file's metadata; the rows are added on the UI thread,
// one post per file, so the list grows while the scan goes on.
void CHalvorneFrameWnd::ActionBrowse(const ActionSlot& s) {
  const int kind = s.arg2;
  const bool folderSearch = s.action == FIND_FILE_FOLDER;
  CFindFile finder;
  const CStdString chosen = finder.OpenBroswer(m_hWnd, folderSearch ? SEARCH_FOLDER : SEARCH_OPEN_FILES,
                                               static_cast<EEnumTypeOnglet>(kind), nullptr);
  if (!chosen.IsEmpty()) {
    const char* label = kind == 5 ? "file_image" : kind == 6 ? "file_video" : kind == 11 ? "file_audio" : nullptr;
    if (label) PostToUi([label, chosen](CHalvorneFrameWnd& w) { w.SetControlText(label, chosen); });
  }
  UITraceFunc scope(folderSearch ? "FIND_FILE_FOLDER" : "FIND_FILE");
  UITraceFunc::__Trace(OngletName(kind));
  const int count = finder.GetNumFile();
  UITraceFunc::TraceLine("Nombre fichier : ", count);
  // What the operator chose and the studio cannot use: named in one box once the rows are in.
  std::vector<LeftOutFile> leftOut;
  bool stopped = false;
  if (count > 0) {
    PostToUi([kind](CHalvorneFrameWnd& w) {
      w.ShowFlashProcess(kind, true);
      w.ShowMediaList(kind);
    });
    const BusyUntilThrow busy(*this, kind);
    for (int m = 0; m < count; ++m) {
      if (m_pool->Stopping()) {
        if (folderSearch) UITraceFunc::__Trace("Process : Quit");
        stopped = true;
        break;
      }
      const CStdString path = finder.GetFile(m), name = finder.GetFileName(m), ext = finder.GetFileExt(m);
      const CStdString dir = finder.GetFileDir(m);
      const Metadata metadata = finder.GetInfoMetadata(static_cast<EEnumTypeOnglet>(kind), m);
      // An image whose header tells no picture size reads as valid, yet shows nothing: it is damaged too.
      const bool pictureless = kind == 5 && (metadata.width <= 0 || metadata.height <= 0);
      if (metadata.valid != 1 || pictureless) {
        leftOut.push_back({ShownName(path, chosen), ProblemOnDisk(path.GetData())});
        continue;
      }
      const CStdString label = folderSearch ? ShortFolderLabel(dir, chosen) : dir;
      const CStdString bare = ext.GetLength() < name.GetLength() ? name.Left(name.GetLength() - ext.GetLength() - 1) : name;
      PostToUi([=](CHalvorneFrameWnd& w) {
        // One heading per folder: a file of a folder listed already goes under its heading.
        Node* heading = w.FolderHeading(kind, dir);
        if (!heading) heading = w.AddMediaItem(kind, true, label, "", dir, metadata, nullptr, m);
        if (heading) w.AddMediaItem(kind, false, bare, ext, path, metadata, heading, m);
      });
    }
    PostToUi([kind](CHalvorneFrameWnd& w) { w.ShowFlashProcess(kind, false); });
  }
  for (const CStdString& path : finder.GetUnspeltFiles())
    leftOut.push_back({ShownName(path, chosen), FileProblem::NameNotSpelt});
  finder.CloseBroswer();
  if (!leftOut.empty() && !stopped) ShowFileBox(LeftOutText(leftOut), MB_ICONWARNING);
}

void CHalvorneFrameWnd::ShowFileBox(const CStdString& text, UINT icon) {
  // The studio window's own box: it keeps the studio from clicks while it waits, and the live picture goes on.
  // Once the studio ends nobody is there to read it: it would hold the end until answered.
  PostToUi([text, icon](CHalvorneFrameWnd& w) {
    if (!w.m_pool->Stopping()) ::MessageBoxA(w.m_hWnd, text.GetData(), "Tessaly", MB_OK | icon);
  });
}

// On a worker: the file dialogs and the writing of a save's file. Reading the diagram and making it into bytes
// happen on the UI thread, which owns the editor; the disk is waited for here, never there.
void CHalvorneFrameWnd::ActionDiagram(const ActionSlot& s) {
  const int kind = s.arg2;
  if (s.action == SAVE_FILE_AUTOMATE) {
    if (!s.diagramSave) return;
    UITraceFunc scope("SAVE_FILE_AUTOMATE");
    UITraceFunc::__Trace(OngletName(kind));
    const bool written = WriteDiagramSave(*s.diagramSave);
    PostToUi([written](CHalvorneFrameWnd& w) { w.DiagramSaved(written); });
    return;
  }
  CFindFile finder;
  const bool open = s.action == FIND_FILE_AUTOMATE;
  char proposed[4096] = {};
  if (!open) {
    std::lock_guard<std::mutex> lock(m_recordsLock);
    std::snprintf(proposed, sizeof proposed, "%s", m_sProposedDiagram.GetData());
  }
  finder.OpenBroswer(m_hWnd, open ? SEARCH_OPEN_FILES : SEARCH_SAVE_AS, static_cast<EEnumTypeOnglet>(kind),
                     open ? nullptr : proposed);
  UITraceFunc scope(open ? "FIND_FILE_AUTOMATE" : "SAVE_AS_FILE_AUTOMATE");
  UITraceFunc::__Trace(OngletName(kind));
  UITraceFunc::TraceLine("Nombre fichier : ", finder.GetNumFile());
  if (finder.GetNumFile() > 0) {
    const CStdString name = finder.GetFileName(0), dir = finder.GetFileDir(0);
    PostToUi([open, name, dir, kind](CHalvorneFrameWnd& w) {
      CDiagramEditorUI* editor = w.DiagramEditor();
      if (!editor) return;
      const CStdString heldName = editor->GetFileName(), heldDir = editor->GetDirFile();
      editor->SetFileName(name);
      editor->SetDirFile(dir);
      if (!open) {
        w.StartDiagramWrite(kind);
        return;
      }
      // A file that does not open leaves the diagram, and the file it belongs to, as they were.
      if (!editor->OnOpenEditor()) {
        editor->SetFileName(heldName);
        editor->SetDirFile(heldDir);
        ::MessageBoxA(w.m_hWnd, "Impossible d'ouvrir le fichier, /n ce fichier n'est pas compatible.", "Tessaly",
                      MB_OK | MB_ICONERROR);
      }
      editor->Redraw();
    });
  }
  finder.CloseBroswer();
}

CDiagramEditorUI* CHalvorneFrameWnd::DiagramEditor() {
  return FindAs<CDiagramEditorUI>("uiDiagramEditor");
}

// The diagram as it stands goes to its (new) file: its bytes are made here, a worker writes them.
void CHalvorneFrameWnd::StartDiagramWrite(int kind) {
  CDiagramEditorUI* editor = DiagramEditor();
  if (!editor) return;
  auto save = std::make_shared<DiagramSave>();
  if (!editor->MakeSave(*save)) {
    DiagramSaved(false);
    return;
  }
  ActionSlot request = Request(SAVE_FILE_AUTOMATE, 0, kind);
  request.diagramSave = save;
  // Once the studio stops no worker starts: the file is written here, as the last thing before the end.
  if (m_pool->StartAction(std::move(request)) == CActionPool::StartResult::Refused) DiagramSaved(WriteDiagramSave(*save));
}

void CHalvorneFrameWnd::DiagramSaved(bool written) {
  CDiagramEditorUI* editor = DiagramEditor();
  if (!written) {
    if (editor) editor->SetModified(true);
    ::MessageBoxA(m_hWnd, "Impossible de sauvegarder le fichier.", "Tessaly", MB_OK | MB_ICONERROR);
  }
  if (editor) editor->Redraw();
}

}  // namespace SkyvaneLib
