// The clicks of the main window: its frame buttons and page tabs, the live switch, the menus, the device,
// colour-bank and robot sources; then the pages' buttons. (Without the page switch "switch" in the skin no click
// is handled.)
#include <strings.h>

#include <cstring>
#include <string>

#include "app/main/HalvorneFrameWnd.h"
#include "app/main/MediaRows.h"
#include "appcontrols/browser/FindFile.h"
#include "app/shell/FontChooser.h"
#include "app/shell/MenuWindow.h"
#include "app/shell/SystemTray.h"
#include "media/preview/PreviewUI.h"
#include "ui/controls/combo/UICombo.h"
#include "ui/controls/containers/UITabLayout.h"
#include "ui/controls/progress/UIProgress.h"

namespace SkyvaneLib {

namespace {

// Places of the frame controls that Init found.
enum FrameControl { F_CLOSE, F_MAX, F_RESTORE, F_MIN, F_SKYVANE, F_CALANDAR, F_AUTOMATE, F_SETTINGS, F_HOME, F_SOCIAL };

// Compares the control's name without regard to case, so a skin name such as "Play_Btn" still
// matches "play_btn".
bool Named(CControlUI* control, const char* name) { return strcasecmp(control->GetName(), name) == 0; }

}  // namespace

// Frame buttons are matched by pointer against m_pFrame before any name is compared, so a named
// control only reaches the name checks if it is not one of them. A click that no branch here
// claims goes to OnPageClick and then to OnPatternClick.
void CHalvorneFrameWnd::OnClick(TNotifyUI& msg) {
  auto* pages = FindAs<CTabLayoutUI>("switch");
  if (!pages) return;
  CControlUI* sender = msg.pSender;
  // If no tray icon is shown, the close button does nothing at all: this click never destroys the
  // window.
  if (sender == m_pFrame[F_CLOSE]) {
    if (TrayShown()) HideToTray(m_hWnd);
    return;
  }
  if (sender == m_pFrame[F_MIN] || sender == m_pFrame[F_MAX] || sender == m_pFrame[F_RESTORE]) {
    // Sending WM_SYSCOMMAND has the system carry out the same step as the caption menu. For
    // example, the F_MAX button sends SC_MAXIMIZE.
    const WPARAM command = sender == m_pFrame[F_MIN] ? SC_MINIMIZE : sender == m_pFrame[F_MAX] ? SC_MAXIMIZE : SC_RESTORE;
    SendMessage(WM_SYSCOMMAND, command, 0);
    return;
  }
  // Maps each frame tab button to its page in "switch". The table order differs from the enum
  // order: F_CALANDAR, for example, selects page 3.
  const struct {
    FrameControl control;
    int page;
  } tabs[] = {{F_SKYVANE, 0}, {F_HOME, 1}, {F_SOCIAL, 2}, {F_CALANDAR, 3}, {F_AUTOMATE, 4}, {F_SETTINGS, 5}};
  for (const auto& tab : tabs) {
    if (sender == m_pFrame[tab.control]) {
      pages->SelectItem(tab.page);
      return;
    }
  }

  // Looked up once for every named branch below and may be null, so each branch that uses it
  // checks it first.
  CPreviewUI* preview = CurrentPreview();
  // Play and pause are one slot: the sender hides and its partner shows, so only one is visible at
  // a time. Nothing changes if the partner is missing. Without a preview the buttons still swap
  // but the stream is not toggled.
  if (Named(sender, "play_btn") || Named(sender, "pause_btn")) {
    const char* other = Named(sender, "play_btn") ? "pause_btn" : "play_btn";
    if (CControlUI* button = m_pm.FindControl(other)) {
      sender->SetVisible(false);
      button->SetVisible(true);
      if (preview) preview->ToggleStreamLive();
    }
  } else if (Named(sender, "snapshot")) {
    TakeSnapshot();
  } else if (Named(sender, "menubtn")) {
    RECT anchor;
    ::GetWindowRect(m_hWnd, &anchor);
    // The sender's bottom is in client coordinates. Adding it to the window's top opens the menu
    // below the button row, while the left edge stays at the window's left.
    anchor.top += sender->GetPos().bottom;
    MenuWindow::Open(m_hWnd, anchor);
  } else if (Named(sender, "sel_file_i_btn") || Named(sender, "sel_file_v_btn") || Named(sender, "sel_file_a_btn")) {
    // Image, video and audio pickers pass 5, 6 and 11 unchanged as the kind. TakeSnapshot uses the
    // same 5 for the image list.
    const int kind = Named(sender, "sel_file_i_btn") ? 5 : Named(sender, "sel_file_v_btn") ? 6 : 11;
    // The button's client rectangle is shifted by the window's top-left corner before it is used
    // as the anchor.
    RECT window, anchor = sender->GetPos();
    ::GetWindowRect(m_hWnd, &window);
    ::OffsetRect(&anchor, window.left, window.top);
    MenuSearchFile::Open(m_hWnd, anchor, kind);
  } else if (Named(sender, "appbtn") || Named(sender, "appbtn_a")) {
    const bool audio = Named(sender, "appbtn_a");
    auto* combo = FindAs<CComboUI>(audio ? "device_a" : "device");
    if (!combo || !preview) return;
    // The item's own device, whatever its place in the list.
    const int device = DeviceOfItem(combo, combo->GetCurSel());
    // A negative device ends the click without connecting or disconnecting anything.
    if (device < 0) return;
    const int active = audio ? preview->GetDeviceAudio() : preview->GetDeviceVideo();
    // The button toggles. If the active video device is 2 and the chosen item's device is 2, the
    // device is disconnected; if the chosen device is 3, device 3 is connected instead.
    if (device == active) {
      ProcessThread(audio ? DISCONNECT_DEVICE_AUDIO : DISCONNECT_DEVICE_VIDEO, 0, 0);
    } else {
      ProcessThread(audio ? CONNECT_DEVICE_AUDIO : CONNECT_DEVICE_VIDEO, device, 0);
    }
  } else if (Named(sender, "app_bankbtn")) {
    if (!preview) return;
    // The source is replaced before the colour is read, so if any slider is missing the bank keeps
    // its previous colour. The R slider is passed as is, while G and B are divided by 100: values
    // 120, 50 and 50 become HslToRgb(colour, 120, 0.5, 0.5).
    ReplaceSource(preview, TYPE_MEDIA_BANK, 0, nullptr, 0, 0);
    auto* r = FindAs<CProgressUI>("AdjustColorSliderR_b");
    auto* g = FindAs<CProgressUI>("AdjustColorSliderG_b");
    auto* b = FindAs<CProgressUI>("AdjustColorSliderB_b");
    if (r && g && b) {
      COLORREF colour = 0;
      HslToRgb(colour, static_cast<float>(r->GetValue()), g->GetValue() / 100.0f, b->GetValue() / 100.0f);
      preview->SetBackgroundColorBank(colour);
    }
  } else if (Named(sender, "app_robotbtn")) {
    if (preview) ReplaceSource(preview, TYPE_MEDIA_ROBOT, 0, m_pRobot, 0, 0);
  } else if (Named(sender, "connect_robotbtn")) {
    ProcessThread(CONNECT_ROBOT, 0, 0);
  } else if (Named(sender, "deconnect_robotbtn")) {
    ProcessThread(DECONNECT_ROBOT, 0, 0);
  } else if (!OnPageClick(sender, preview)) {
    OnPatternClick(sender, preview);
  }
}

// The picture as it is now into snapshot/<n>.bmp, n the first number from the counter whose file does not exist
// (earlier runs' snapshots stay), and a row for it in the image list.
void CHalvorneFrameWnd::TakeSnapshot() {
  CPreviewUI* preview = CurrentPreview();
  if (!preview) return;
  // The image list is shown before the capture, so it stays shown even when the snapshot fails.
  ShowControl("list_file_i", true);
  const CStdString folder = CPaintManagerUI::GetInstancePath() + "snapshot";
  const CStdString file = CPreviewUI::NextSnapshotFile((folder + "/").GetData(), m_nSnapshot);
  std::string path(file.GetData());
  // On failure, no row is added.
  if (!preview->SnapShot(path.data())) return;
  CFindFile finder;
  finder.AddFile(new CStdString(file));
  const Metadata metadata = finder.GetInfoMetadata(FILE_IMAGE, 0);
  const CStdString name = finder.GetFileName(0), ext = finder.GetFileExt(0);
  // A folder row is made first and the file row is put under it; if the folder row fails, no file
  // row is added. The label drops the extension and its dot: "12.bmp" with "bmp" gives
  // Left(6-3-1), which is "12".
  Node* node = AddMediaItem(5, true, ShortFolderLabel(finder.GetFileDir(0), folder), "", "", metadata, nullptr, 0);
  if (node) AddMediaItem(5, false, name.Left(name.GetLength() - ext.GetLength() - 1), ext, file, metadata, node, 0);
  finder.CloseBroswer();
}

}  // namespace SkyvaneLib
