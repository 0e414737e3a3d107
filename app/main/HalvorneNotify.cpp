// The main window's notifications other than the clicks: the dispatch (the routes are NotifyRoutes'), the
// calendars, the busy animations, the text overlay, the sliders, the combos and the option groups.
#include <cstdio>
#include <cstring>

#include "app/main/HalvorneFrameWnd.h"
#include "app/main/OutputFormats.h"
#include "app/shell/EventFrameWnd.h"
#include "app/shell/FontChooser.h"
#include "app/shell/SystemTray.h"
#include "app/shell/WindowFrame.h"
#include "appcontrols/calendar/Calandar.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/lists/TreeList.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewUI.h"
#include "media/sources/UICaptureScreen.h"
#include "plat/shell.h"
#include "ui/controls/button/UIOption.h"
#include "ui/controls/combo/UICombo.h"
#include "ui/controls/containers/UITabLayout.h"
#include "ui/controls/label/UIText.h"
#include "ui/controls/progress/UIProgress.h"
#include "ui/controls/richedit/UIRichEdit.h"

namespace SkyvaneLib {

namespace {

using R = NotifyRoute;

// Reads a slider's position. Any sender that is not a progress control reads as 0, so routes that
// ignore the value are not affected by it.
int ValueOf(CControlUI* control) {
  auto* progress = dynamic_cast<CProgressUI*>(control);
  return progress ? progress->GetValue() : 0;
}


}  // namespace

// RouteNotify turns the message type and the sender's name into a route, and the switch hands it
// on. A message with no sender is dropped before routing.
void CHalvorneFrameWnd::Notify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const NotifyTarget target = RouteNotify(msg.sType, msg.pSender->GetName());
  switch (target.route) {
    case R::None: break;
    case R::WindowInit: OnWindowInit(); break;
    case R::TrayIcon:
      if (m_pTray) m_pTray->OnTrayNotification(msg.wParam, msg.lParam);
      break;
    case R::ShowActiveX: StartBusyAnimation(msg.pSender, kBusyMovie); break;
    case R::RichChange: OnRichChange(); break;
    case R::DblClickGeneral:
    case R::DblClickMini:
    case R::ReturnGeneral:
    case R::ReturnMini:
    case R::CalChanged: OnCalendar(target.route); break;
    case R::ClickDate:
    case R::ClickText:
    case R::ClickSource: OnClickPreview(target.route); break;
    case R::LinkSite: OnLink(msg); break;
    case R::Click: OnClick(msg); break;
    case R::SelectChat:
    case R::SelectSettings:
    case R::SelectSource:
    case R::SelectDate:
    case R::SelectTime:
    case R::SelectDateSize: OnSelectChanged(target); break;
    // Entering a time slider marks it as held. The matching value-changed route in OnValueChanged
    // clears the mark when the slider is released.
    case R::EnterAudioTime: m_bAudioSliderHeld = true; break;
    case R::EnterVideoTime: m_bVideoSliderHeld = true; break;
    case R::ItemClickSup: OnItemClickSup(msg); break;
    case R::ItemClick: OnItemClick(msg); break;
    default:
      // Relies on the order of the NotifyRoute values: every route from ItemDevice to ItemIgnored
      // is an item choice. Any other route left over goes to OnValueChanged, which ignores routes
      // it does not know.
      if (target.route >= R::ItemDevice && target.route <= R::ItemIgnored) {
        OnItemSelect(target, msg);
      } else {
        OnValueChanged(target, msg);
      }
      break;
  }
}

// Copies the overlay's text into the preview, line by line. The preview is told the line count
// first, then each line is set at its own index.
void CHalvorneFrameWnd::OnRichChange() {
  auto* edit = FindAs<CRichEditUI>("text_over");
  CPreviewUI* preview = CurrentPreview();
  if (!edit || !preview) return;
  const int lines = edit->GetLineCount();
  preview->SetLigneText(lines);
  for (int i = 0; i < lines; ++i) preview->SetText(i, edit->GetLine(i, 100));
}

// A change on the mini calendar moves the general one to the mini's date. A double click on a
// selected cell of the general calendar opens the event window. The return routes and a double
// click without a selected cell show a box.
void CHalvorneFrameWnd::OnCalendar(NotifyRoute route) {
  auto* general = FindAs<CCalandarUI>("cal_general");
  auto* mini = FindAs<CCalandarUI>("cal_mini");
  if (route == R::CalChanged) {
    if (general && mini) general->Goto(mini->GetOleDateChanged(), false);
    return;
  }
  if (route == R::DblClickGeneral) {
    if (general && general->GetSelectCell()) {
      // The event window posts on its worker and says how the post ended: the live picture never waits for it.
      const CCalandarUI::EventTarget target = general->GetEventTarget();
      CEventFrameWnd::Open(m_hWnd, [target](CSslConnection& connection) {
        return CCalandarUI::SetEvent(target, connection);
      });
    } else {
      ::MessageBoxA(m_hWnd, "DBL_CLICK\nDate: Header click", "Info Calandar General", MB_OK);
    }
    return;
  }
  // Only ReturnGeneral uses the general calendar. Every other route that reaches this point uses
  // the mini one.
  CCalandarUI* calendar = route == R::ReturnGeneral ? general : mini;
  CStdString text = "DBL_CLICK\nDate: Header click";
  if (calendar && calendar->GetSelectCell()) {
    // Gives the weekday, day number, month name and year of the selected cell. With no selected
    // cell, the header text stays.
    const std::string day = calendar->GetSelectCell()->date.Format("%A, %d %B, %Y");
    text.Format("DBL_CLICK\nDate: %s", day.c_str());
  }
  ::MessageBoxA(m_hWnd, text, route == R::ReturnGeneral ? "Info Calandar General" : "Info Calandar Mini", MB_OK);
}

// The date and text clicks open pages 7 and 6 and select the matching option. A source click opens
// the page of the preview's capture type less one: a type of 3 selects page 2 and option_2. A type
// of 0 or less selects nothing, but the refresh still runs.
void CHalvorneFrameWnd::OnClickPreview(NotifyRoute route) {
  CPreviewUI* preview = CurrentPreview();
  if (!preview) return;
  if (route == R::ClickDate || route == R::ClickText) {
    const int page = route == R::ClickDate ? 7 : 6;
    if (auto* tab = FindAs<CTabLayoutUI>("select_source")) tab->SelectItem(page);
    SelectOption(route == R::ClickDate ? "option_7" : "option_6");
    return;
  }
  const int k = preview->GetTypeCaptureArray() - 1;
  if (k >= 0) {
    if (auto* tab = FindAs<CTabLayoutUI>("select_source")) tab->SelectItem(k);
    // 32 bytes hold "option_" followed by any int.
    char name[32];
    std::snprintf(name, sizeof name, "option_%d", k);
    SelectOption(name);
  }
  SlotChangeRefresh();
}

// wParam gives the index of the clicked link within the text control.
void CHalvorneFrameWnd::OnLink(TNotifyUI& msg) {
  auto* text = dynamic_cast<CTextUI*>(msg.pSender);
  if (!text) return;
  // The shell opens web addresses only (http and https), as one argument.
  if (CStdString* target = text->GetLinkContent(static_cast<int>(msg.wParam)))
    ::ShellExecuteA(m_hWnd, "open", *target, nullptr, nullptr, SW_SHOWNORMAL);
}

void CHalvorneFrameWnd::SelectOption(const char* name) {
  if (auto* option = FindAs<COptionUI>(name)) option->Selected(true);
}

// Only switches when the wanted page differs from the current one, so the page already shown is
// not selected again.
void CHalvorneFrameWnd::SelectTab(const char* name, int page) {
  auto* tab = FindAs<CTabLayoutUI>(name);
  if (tab && tab->GetCurSel() != page) tab->SelectItem(page);
}

// target.value is the page or enum value that RouteNotify chose for the sender.
void CHalvorneFrameWnd::OnSelectChanged(const NotifyTarget& target) {
  CPreviewUI* preview = CurrentPreview();
  switch (target.route) {
    case R::SelectChat: SelectTab("switch_chat", target.value); break;
    case R::SelectSettings: SelectTab("switch_settings", target.value); break;
    case R::SelectSource: SelectTab("select_source", target.value); break;
    case R::SelectDate:
      if (preview) preview->SetTypeDate(static_cast<EEnumTypeDate>(target.value));
      break;
    case R::SelectTime:
      if (preview) preview->SetTypeTime(static_cast<EEnumTypeTime>(target.value));
      break;
    case R::SelectDateSize:
      if (preview) preview->SetTypeDateTimeSize(static_cast<EEnumTypeDataTimeSize>(target.value));
      break;
    default: break;
  }
}

void CHalvorneFrameWnd::OnValueChanged(const NotifyTarget& target, TNotifyUI& msg) {
  CPreviewUI* preview = CurrentPreview();
  const int value = ValueOf(msg.pSender);
  // Reads the three sliders named with the suffix as hue, saturation and lightness, in that order.
  // The last two are percentages: values 200, 50 and 25 give HslToRgb(out, 200.0, 0.5, 0.25). If
  // any slider is missing, it returns false and leaves the colour unset.
  auto colour = [&](const char* suffix, COLORREF& out) {
    CProgressUI* sliders[3];
    const char* names[3] = {"AdjustColorSliderR", "AdjustColorSliderG", "AdjustColorSliderB"};
    for (int i = 0; i < 3; ++i) {
      sliders[i] = FindAs<CProgressUI>((CStdString(names[i]) + suffix).GetData());
      if (!sliders[i]) return false;
    }
    HslToRgb(out, static_cast<float>(ValueOf(sliders[0])), ValueOf(sliders[1]) / 100.0f, ValueOf(sliders[2]) / 100.0f);
    return true;
  };
  COLORREF c = 0;
  switch (target.route) {
    case R::ValueDateColour:
      if (colour("", c) && preview) preview->SetBackgroundColorDate(c);
      break;
    case R::ValueBankColour:
      if (colour("_b", c) && preview) preview->SetBackgroundColorBank(c);
      break;
    case R::ValueTextColour:
      if (colour("_t", c) && preview) preview->SetBackgroundColorText(c);
      break;
    case R::ValueScreenRefresh:
      // The rate is kept even when no preview is shown. It is applied to the screen capture only
      // when the preview has one.
      m_dScreenRefresh = value;
      if (preview) {
        if (auto* screen = static_cast<UICaptureScreen*>(preview->GetCaptureVideo(TYPE_MEDIA_SCREEN)))
          screen->SetFrameRate(m_dScreenRefresh);
      }
      break;
    // Releasing the audio slider seeks the audio to the slider's value. Releasing the video slider
    // only clears its held mark.
    case R::ValueAudioTime:
      if (preview) preview->SetTimeAudio(TYPE_MEDIA_AUDIO, value);
      m_bAudioSliderHeld = false;
      break;
    case R::ValueVideoTime: m_bVideoSliderHeld = false; break;
    case R::ValueMixer:
      if (preview) preview->MixerControlChange(static_cast<EEnumTypeMedia>(target.value), value, 0);
      break;
    case R::ValueBrightness: if (preview) preview->SetBrightness(value); break;
    case R::ValueContrast: if (preview) preview->SetContrast(value); break;
    case R::ValueSaturation: if (preview) preview->SetSature(value); break;
    case R::ValueBlue: if (preview) preview->SetBlue(value); break;
    case R::ValueRed: if (preview) preview->SetRed(value); break;
    case R::ValueGreen: if (preview) preview->SetGreen(value); break;
    default: break;
  }
}

void CHalvorneFrameWnd::OnItemSelect(const NotifyTarget& target, TNotifyUI& msg) {
  CPreviewUI* preview = CurrentPreview();
  // wParam is the index of the chosen combo or list item.
  const int item = static_cast<int>(msg.wParam);
  switch (target.route) {
    case R::ItemDevice:
      OnDeviceSelected("device", "appbtn", preview ? preview->GetDeviceVideo() : -1);
      break;
    case R::ItemDeviceAudio:
      OnDeviceSelected("device_a", "appbtn_a", preview ? preview->GetDeviceAudio() : -1);
      break;
    case R::ItemResolution: {
      m_nResolution = item;
      int width = 0, height = 0;
      if (preview && OutputResolution(item, width, height)) {
        preview->SetWidthOut(width);
        preview->SetHeightOut(height);
      }
      break;
    }
    case R::ItemSoundOutput:
      // The stored output is the item index less one: item 0 gives -1 and item 2 gives 1.
      m_nSoundOutput = item - 1;
      if (preview) preview->SetOutPutAudio(m_nSoundOutput);
      break;
    case R::ItemFrameRate: {
      m_nFrameRate = item;
      const int rate = OutputFrameRate(item);
      // A rate of 0 or less from OutputFrameRate leaves the preview's output rate as it was.
      if (preview && rate > 0) preview->SetFrameRateOut(rate);
      break;
    }
    case R::ItemImage:
      if (preview) {
        const std::vector<FriendListItemInfo>* images = preview->_GetFriendListImagePointeur();
        // Image record i stands for row i, so the index is checked against the records. A folder
        // heading loads nothing. The row index goes to the LOAD_IMAGE request as its first
        // argument.
        if (item >= 0 && images && item < static_cast<int>(images->size()) && !(*images)[item].folder) {
          ActionSlot request = Request(LOAD_IMAGE, item, 0);
          request.slideshow = m_bSlideshowPicking;
          StartAction(request);
        }
      }
      break;
    case R::ItemPreviewShown: ChoosePreview(item); break;
    case R::ItemDiagramTool: OnDiagramTool(item); break;
    default: break;
  }
}

// A device combo's choice: its button offers to activate the chosen device, or to stop it when it is the one
// the preview shows. Items stand for devices by identity, not by place (virtual devices are left out).
void CHalvorneFrameWnd::OnDeviceSelected(const char* comboName, const char* buttonName, int activeDevice) {
  auto* combo = FindAs<CComboUI>(comboName);
  CControlUI* button = m_pm.FindControl(buttonName);
  if (!combo || !button) return;
  // DeviceOfItem gives a negative value when the chosen item has no device. The button is then
  // disabled and shows "...".
  const int device = DeviceOfItem(combo, combo->GetCurSel());
  if (device < 0) {
    button->SetText("...");
    button->SetEnabled(false);
    return;
  }
  button->SetEnabled(true);
  button->SetText(device == activeDevice ? "Desactiver" : "Activer");
}

void CHalvorneFrameWnd::ChoosePreview(int item) {
  static const char* const kPreviews[] = {"live", "preview", "preview_0", "preview_1"};
  // An index outside 0 to 3 keeps the previous name. All four previews are still hidden and the
  // kept one shown again.
  if (item >= 0 && item < 4) m_sPreviewName = kPreviews[item];
  for (const char* name : kPreviews) ShowControl(name, false);
  ShowControl(m_sPreviewName, true);
  CPreviewUI* preview = CurrentPreview();
  // Workers read the preview through m_pWorkerPreview (WorkerPreview, RecordAt), so setting it
  // here makes their lookups follow the preview now shown.
  m_pWorkerPreview = preview;
  WatchVideoSound(preview);
  CControlUI* play = m_pm.FindControl("play_btn");
  CControlUI* pause = m_pm.FindControl("pause_btn");
  // Play and pause work only for the live preview (item 0). For the other previews they are
  // disabled and their visibility is left unchanged.
  if (play && pause) {
    play->SetEnabled(item == 0);
    pause->SetEnabled(item == 0);
    if (item == 0) {
      const bool live = preview && preview->_GetStreamLive();
      pause->SetVisible(live);
      play->SetVisible(!live);
    }
  }
  SelectOption(preview && preview->_GetVisibleSmallRect() ? "pnp_btn" : "single_btn");
  SlotChangeRefresh();
}

// The image (5) and video (6) lists are emptied, then rebuilt from the shown preview's records.
// Each request gets the next step number, and ListAction runs steps in number order, so each
// emptying runs before its rebuild. The audio list is not refreshed here.
void CHalvorneFrameWnd::SlotChangeRefresh() {
  RefreshAdjustControls();
  ShowChosenVideo();
  RequestListAction(SUP_ALL_ITEM_LIST, 5);
  RequestListAction(ADD_ALL_ITEM_LIST, 5);
  RequestListAction(SUP_ALL_ITEM_LIST, 6);
  RequestListAction(ADD_ALL_ITEM_LIST, 6);
}

void CHalvorneFrameWnd::OnItemClickSup(TNotifyUI& msg) {
  int kind = 0;
  if (!MediaListOfRow(msg.pSender, kind)) return;
  // Only a row element of a media list counts. Clicks on a row's inner controls are ignored.
  if (strcasecmp(msg.pSender->GetClass(), "ListContainerElementUI") != 0) return;
  // What identifies the row is kept with the step: the row is looked for again when it runs.
  RequestListAction(SUP_ITEM_LIST, kind, RowToRemove(kind, reinterpret_cast<Node*>(msg.pSender->GetTag())));
}

// Acts on the first listed tree list that holds the sender, and only for a row element. A row that
// can expand has its children shown or hidden in turn.
void CHalvorneFrameWnd::OnItemClick(TNotifyUI& msg) {
  for (const char* name : {"list_file_v", "list_file_i", "list_file_a", "list_btn_diagram"}) {
    auto* list = FindAs<CTreeListUI>(name);
    if (!list || list->GetItemIndex(msg.pSender) == -1) continue;
    if (strcasecmp(msg.pSender->GetClass(), "ListContainerElementUI") != 0) continue;
    Node* node = reinterpret_cast<Node*>(msg.pSender->GetTag());
    if (node && list->CanExpand(node)) list->SetChildVisible(node, !node->data().child_visible_);
    // A tool acts when its row becomes selected; pressed again, its row is selected already and no selection
    // follows the press, so the press itself acts.
    const int row = list->GetItemIndex(msg.pSender);
    if (std::strcmp(name, "list_btn_diagram") == 0 && row == list->GetCurSel()) OnDiagramTool(row);
    return;
  }
}

// Zeroes and enables every adjustment. RefreshAdjustControls then applies the preview's values,
// and with no preview the controls stay at zero.
void CHalvorneFrameWnd::ResetAdjustControls() {
  SetControlText("gray_btn", "Echelle de gris");
  for (const char* name : {"btn_sat", "btn_blue", "btn_red", "btn_green"}) EnableControl(name, true);
  for (const char* name : {"slider_lum", "slider_contrast", "slider_sat", "slider_blue", "slider_red", "slider_green"}) {
    if (auto* slider = FindAs<CProgressUI>(name)) {
      slider->SetEnabled(true);
      slider->SetValue(0);
    }
  }
}

// The grey button's text and the colour adjustments that grey leaves without effect.
void CHalvorneFrameWnd::ShowGrayState(bool gray) {
  SetControlText("gray_btn", gray ? "Echelle de couleur" : "Echelle de gris");
  for (const char* name : {"btn_sat", "btn_blue", "btn_red", "btn_green", "slider_sat", "slider_blue", "slider_red",
                           "slider_green"})
    EnableControl(name, !gray);
}

// The reset comes first, so the grey state can then disable the colour controls that grey leaves
// without effect. The six sliders then take the preview's current values.
void CHalvorneFrameWnd::RefreshAdjustControls() {
  ResetAdjustControls();
  CPreviewUI* preview = CurrentPreview();
  if (!preview) return;
  ShowGrayState(preview->GetGray());
  const struct {
    const char* name;
    long value;
  } values[] = {{"slider_lum", preview->GetBrightness()}, {"slider_contrast", preview->GetContrast()},
                {"slider_sat", preview->GetSature()},     {"slider_blue", preview->GetBlue()},
                {"slider_red", preview->GetRed()},        {"slider_green", preview->GetGreen()}};
  for (const auto& v : values) {
    if (auto* slider = FindAs<CProgressUI>(v.name)) slider->SetValue(static_cast<int>(v.value));
  }
}

}  // namespace SkyvaneLib
