// The buttons of the pages: the players of the image, video and audio pages, the overlays, the screen area, the
// mutes, the picture's adjustments, the colour swatches and the robot's motion buttons.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "app/main/ClickSteps.h"
#include "app/main/HalvorneFrameWnd.h"
#include "app/shell/FontChooser.h"
#include "appcontrols/lists/FriendsUI.h"
#include "foundation/Time.h"
#include "media/preview/PreviewUI.h"
#include "media/robot/UIRobot.h"
#include "media/sources/UICaptureScreen.h"
#include "ui/controls/button/UIButton.h"
#include "ui/controls/button/UIOption.h"
#include "ui/controls/progress/UIProgress.h"

namespace SkyvaneLib {

namespace {

// Names are compared without regard to case, so a skin that spells "PLAY_I_BTN" still reaches the
// "play_i_btn" branch.
bool Is(CControlUI* control, const char* name) { return strcasecmp(control->GetName(), name) == 0; }

// Formats one integer with a printf-style format; for example, Number(40, "%d %%") gives "40 %".
CStdString Number(int value, const char* format = "%d") {
  CStdString text;
  text.Format(format, value);
  return text;
}

// Only kinds 5, 6 and 11 have record lists (image, video and audio); any other kind gives null,
// and callers must check for it.
std::vector<FriendListItemInfo>* RecordsOf(CPreviewUI* preview, int kind) {
  if (kind == 5) return preview->_GetFriendListImagePointeur();
  if (kind == 6) return preview->_GetFriendListVideoPointeur();
  if (kind == 11) return preview->_GetFriendListAudioPointeur();
  return nullptr;
}

}  // namespace

// Copies the record while the lock is held, so the caller works on its own copy after the lock is
// released. It returns false when there is no preview, the kind is unknown or the index is outside
// the list; with 3 records, index 3 fails.
bool CHalvorneFrameWnd::CurrentRecordAt(int kind, int index, FriendListItemInfo& record) {
  CPreviewUI* preview = CurrentPreview();
  if (!preview) return false;
  // The lock is taken before the vector pointer is fetched, because the image loader and the tick
  // handlers read the same records.
  std::lock_guard<std::mutex> lock(m_recordsLock);
  std::vector<FriendListItemInfo>* records = RecordsOf(preview, kind);
  if (!records || index < 0 || index >= static_cast<int>(records->size())) return false;
  record = (*records)[index];
  return true;
}

// Gives -1 only when the list is missing or empty. When nothing is selected, the result is 0, so
// with 4 rows and no selection the first row plays or stops.
int CHalvorneFrameWnd::MediaSelection(int kind) {
  CFriendsUI* list = MediaList(kind);
  if (!list || list->GetCount() == 0) return -1;
  const int selection = list->GetCurSel();
  return selection < 0 ? 0 : selection;
}

// Returns true when the name belongs to a page button, even when the preview is missing and
// nothing is done. Names that are not matched here go to OnPageClickRest, and its false means the
// button is unknown.
bool CHalvorneFrameWnd::OnPageClick(CControlUI* sender, CPreviewUI* preview) {
  if (Is(sender, "loop_i_btn")) {
    // Only the flag changes here; the slideshow tick passes it to SlideshowStep on its next run.
    m_bLoopImage = !m_bLoopImage;
  } else if (Is(sender, "loop_a_btn")) {
    m_bLoopAudio = !m_bLoopAudio;
    // The audio loop is also handed to the preview, unlike the image loop.
    if (preview) preview->SetSoundLoop(m_bLoopAudio);
  } else if (Is(sender, "loop_v_btn")) {
    m_bLoopVideo = !m_bLoopVideo;
    // Turning the loop on cancels nothing; only turning it off drops the replays already asked
    // for.
    if (!m_bLoopVideo && preview) preview->CancelReplays();  // the pass on air is the last
  } else if (Is(sender, "shuffle_i_btn")) {
    m_bShuffleImage = !m_bShuffleImage;
  } else if (Is(sender, "single_btn") || Is(sender, "pnp_btn")) {
    if (!preview) return true;
    // "pnp_btn" shows the small rectangle and "single_btn" hides it.
    preview->SetVisibleSmallRect(Is(sender, "pnp_btn"));
    preview->TimerSaveNotify(0);
    SlotChangeRefresh();
  } else if (Is(sender, "play_i_btn")) {
    // SetTimer does nothing and returns false while a slideshow callback already exists, so a
    // second click does not start a second timer.
    SetTimer();
  } else if (Is(sender, "pause_i_btn")) {
    CloseTimer();
  } else if (Is(sender, "play_v_btn") || Is(sender, "play_a_btn")) {
    PlayMedia(Is(sender, "play_v_btn"));
  } else if (Is(sender, "play_item")) {
    PlayRow(sender);
  } else if (Is(sender, "pause_v_btn")) {
    if (preview) preview->CancelReplays();  // the pass on air is paused, not its replay
    // Without a preview the slot is -1.
    VideoControl(PAUSE_VIDEO, preview ? preview->ChosenSlot() : -1);
    // Closing the position timer stops the elapsed display from moving while the clip is paused.
    CloseTimerDurationVideo();
  } else if (Is(sender, "pause_a_btn")) {
    ProcessThread(PAUSE_AUDIO, 0, 0);
    CloseTimerDurationAudio();
  } else if (Is(sender, "stop_a_btn") || Is(sender, "stop_v_btn")) {
    StopMedia(Is(sender, "stop_v_btn"));
  } else if (Is(sender, "prev_i_btn") || Is(sender, "next_i_btn")) {
    StepImage(Is(sender, "next_i_btn"));
  } else if (Is(sender, "select_font")) {
    if (!preview) return true;
    COLORREF colour = preview->GetColorText();
    // The text colour and font are applied only when the chooser returns a font; cancelling leaves
    // both as they were.
    if (HFONT font = ChooseTextFont(m_hWnd, colour, preview->GetFontText())) {
      preview->SetColorText(colour);
      preview->SetFontText(font);
    }
  } else if (Is(sender, "up_t_btn") || Is(sender, "down_t_btn") || Is(sender, "up_tbk_btn") ||
             Is(sender, "down_tbk_btn")) {
    // All four buttons go to one helper, which works out from the name which alpha changes and in
    // which direction.
    StepTextTransparency(sender, preview);
  } else {
    return OnPageClickRest(sender, preview);
  }
  return true;
}

// The rest of the named buttons, in the same order.
bool CHalvorneFrameWnd::OnPageClickRest(CControlUI* sender, CPreviewUI* preview) {
  // The rectangle is stepped on a local copy. StepCaptureRect returns the name of the edit to
  // update, or null when the sender is not a capture-rectangle button, and only in that case are
  // the members written back.
  CaptureRect rect{m_rcCapture[0], m_rcCapture[1], m_rcCapture[2], m_rcCapture[3]};
  int value = 0;
  if (const char* edit = StepCaptureRect(sender->GetName().GetData(), rect, m_nMaxWidth, m_nMaxHeight, value)) {
    m_rcCapture[0] = rect.x;
    m_rcCapture[1] = rect.y;
    m_rcCapture[2] = rect.width;
    m_rcCapture[3] = rect.height;
    // The edit shows the single value that StepCaptureRect changed.
    SetControlText(edit, Number(value));
    return true;
  }
  if (Is(sender, "up_i_btn") || Is(sender, "down_i_btn")) {
    // The delay is shown truncated to whole seconds; 2.5 shows as "2".
    m_dSlideshowDelay = StepSlideshowDelay(m_dSlideshowDelay, Is(sender, "up_i_btn"));
    SetControlText("edit_delay_i", Number(static_cast<int>(m_dSlideshowDelay)));
    return true;
  }
  if (Is(sender, "show_date_btn") || Is(sender, "show_text_btn")) {
    // The sender may be a plain button or an option, and both derive from the button class.
    auto* button = dynamic_cast<CButtonUI*>(sender);
    if (preview && button) {
      // An option (the skin's toggle) is on while selected, a three-state button while pushed. The click comes
      // before the option changes: the overlay takes the state the click leads to.
      auto* option = dynamic_cast<COptionUI*>(sender);
      // An option in a group is always on after a click. An ungrouped option flips, so one that is
      // unselected now turns the overlay on.
      const bool on = option ? (*option->GetGroup() != '\0' || !option->IsSelected()) : button->IsPushed();
      if (Is(sender, "show_date_btn")) {
        preview->SetShowDate(on);
      } else {
        preview->SetShowText(on);
      }
    }
    return true;
  }
  // The area codes go to ChooseScreenArea; only 2 (the custom button) also applies the stored
  // capture rectangle.
  const struct {
    const char* name;
    int area;
  } kAreas[] = {{"desk_entire_btn", 1}, {"desk_mouse_btn", 3}, {"desk_custom_btn", 2}};
  for (const auto& a : kAreas) {
    if (!Is(sender, a.name)) continue;
    ChooseScreenArea(a.area, preview);
    return true;
  }
  const struct {
    const char* name;
    EEnumTypeMedia kind;
  } kMutes[] = {{"audio_fv_btn", TYPE_MEDIA_VIDEO},
                {"audio_r_btn", TYPE_MEDIA_ROBOT},
                {"audio_d_btn", TYPE_MEDIA_HARDWARE_AUDIO},
                {"audio_fa_btn", TYPE_MEDIA_AUDIO}};
  // Each mute button toggles the sound of one media type on the preview.
  for (const auto& m : kMutes) {
    if (!Is(sender, m.name)) continue;
    if (preview) preview->MuteAudio(m.kind);
    return true;
  }
  // Every picture adjustment returns to neutral: the three switches off and the rotation and
  // colour values at 0.
  if (Is(sender, "reset_btn")) {
    if (!preview) return true;
    preview->SetGray(false);
    preview->SetMirror(false);
    preview->SetFlip(false);
    preview->SetRotate(0);
    preview->SetSature(0);
    preview->SetBlue(0);
    preview->SetRed(0);
    preview->SetGreen(0);
    preview->SetBrightness(0);
    preview->SetContrast(0);
    // The panel's controls are reset after the preview's values.
    ResetAdjustControls();
    return true;
  }
  if (Is(sender, "gray_btn")) {
    ToggleGray(preview);
    return true;
  }
  // This is the last group; false is returned only here, for a name that no branch knows.
  if (Is(sender, "btn_flip_h")) {
    if (preview) preview->SetMirror(!preview->GetMirror());
  } else if (Is(sender, "btn_flip_v")) {
    if (preview) preview->SetFlip(!preview->GetFlip());
  } else if (Is(sender, "btn_rot_l")) {
    // The angle is not wrapped in this code; 270 + 90 passes 360 to SetRotate.
    if (preview) preview->SetRotate(preview->GetRotate() + 90);
  } else if (Is(sender, "btn_rot_r")) {
    if (preview) preview->SetRotate(preview->GetRotate() - 90);
  } else {
    return false;
  }
  return true;
}

// Walks up from the button through its parents until MediaListOfRow recognises a row of a media
// list and sets its kind. When no ancestor is a row, nothing happens.
void CHalvorneFrameWnd::PlayRow(CControlUI* button) {
  for (CControlUI* c = button->GetParent(); c; c = c->GetParent()) {
    int kind = 0;
    CFriendsUI* list = MediaListOfRow(c, kind);
    if (!list) continue;
    // Only the selected row shows the button; the play buttons play the selection.
    const int row = list->GetItemIndex(c);
    // The row is selected first, because PlayMedia and the slideshow act on the list's selection.
    if (list->GetCurSel() != row) list->SelectItem(row);
    // Rows of the image list start the slideshow; the others play video (6) or audio.
    if (kind == 5) {
      SetTimer();
    } else {
      PlayMedia(kind == 6);
    }
    return;
  }
}

// Nothing happens when there is no selection, the record cannot be read or the selected row is a
// folder.
void CHalvorneFrameWnd::PlayMedia(bool video) {
  const int kind = video ? 6 : 11;
  const int selection = MediaSelection(kind);
  FriendListItemInfo record;
  if (selection < 0 || !CurrentRecordAt(kind, selection, record) || record.folder) return;
  ActionSlot request = Request(video ? LOAD_VIDEO : LOAD_AUDIO, selection, kind);
  request.play = true;
  // The pending count goes up before the load starts; while it is above 0, FileTick treats an end
  // as the end of the file stopped before, not of the new one. Index 1 counts video and 0 counts
  // audio.
  m_nPlaysPending[video ? 1 : 0]++;
  StartAction(request);
  if (video) {
    SetTimerDurationVideo();
  } else {
    SetTimerDurationAudio();
  }
}

// Stop with the display reset to the selected file's start; a folder selected only stops.
void CHalvorneFrameWnd::StopMedia(bool video) {
  const int kind = video ? 6 : 11;
  const int selection = MediaSelection(kind);
  FriendListItemInfo record;
  // The display is reset only for a file; the elapsed text goes to 00:00:00 and the length to the
  // record's duration.
  if (selection >= 0 && CurrentRecordAt(kind, selection, record) && !record.folder) {
    CStdString total;
    total.Format("{p}{c #2F6F95}{b}/%s{/b}{/c}{y 20}{n}{/p}", UITime::GetDurationToTxt(record.duration));
    SetControlText(video ? "duration_v" : "duration_a", total);
    SetControlText(video ? "time_v" : "time_a", "{p}{c #2F6F95}{b}00:00:00{/b}{/c}{y 20}{n}{/p}");
    SetSlider(video ? "slide_time_v" : "slide_time_a", static_cast<int>(record.duration), 0, true);
  }
  CPreviewUI* preview = CurrentPreview();
  if (video && preview) preview->CancelReplays();  // the pass on air stops, and no replay follows it
  if (video && preview) {
    VideoControl(STOP_VIDEO, preview->ChosenSlot());
  } else if (selection < 0 || preview) {
    ProcessThread(video ? STOP_VIDEO : STOP_AUDIO, 0, 0);
  }
  // Both stop paths close the position timer, so no later tick treats the stopped file as ended.
  if (video) {
    CloseTimerDurationVideo();
  } else {
    CloseTimerDurationAudio();
  }
}

// Stepping stops at the ends and does not wrap. With 5 rows and row 4 selected, next stays at 4.
// With nothing selected (-1), both directions land on row 0.
void CHalvorneFrameWnd::StepImage(bool next) {
  CFriendsUI* list = MediaList(5);
  if (!list || list->GetCount() == 0) return;
  const int selection = list->GetCurSel();
  const int item = next ? std::min(selection + 1, list->GetCount() - 1) : std::max(selection - 1, 0);
  list->SelectItem(item);
  CControlUI* row = list->GetItemAt(item);
  Node* node = row ? reinterpret_cast<Node*>(row->GetTag()) : nullptr;  // a row keeps its node in its tag
  // Stepping onto a folder row toggles it, so a second visit closes a folder the first visit
  // opened.
  if (node && list->CanExpand(node)) list->SetChildVisible(node, !node->data().child_visible_);
}

void CHalvorneFrameWnd::StepTextTransparency(CControlUI* sender, CPreviewUI* preview) {
  if (!preview) return;
  const bool background = Is(sender, "up_tbk_btn") || Is(sender, "down_tbk_btn");
  const bool up = Is(sender, "up_t_btn") || Is(sender, "up_tbk_btn");
  int percent = 0;
  // StepTransparency returns the new alpha and fills percent, which the edit shows as, for
  // example, "40 %".
  const BYTE alpha = StepTransparency(
      background ? preview->GetTransparencyBackgroundText() : preview->GetTransparencyText(), up, percent);
  SetControlText(background ? "edit_trans_bk_text" : "edit_trans_text", Number(percent, "%d %%"));
  if (background) {
    preview->SetTransparencyBackgroundText(alpha);
  } else {
    preview->SetTransparencyText(alpha);
  }
}

// The preview switches to the screen source first, then the new capture gets the refresh rate.
// When the source is not a screen capture, the rate and rectangle are skipped.
void CHalvorneFrameWnd::ChooseScreenArea(int area, CPreviewUI* preview) {
  if (!preview) return;
  ReplaceSource(preview, TYPE_MEDIA_SCREEN, area, nullptr, 0, 0);
  auto* screen = dynamic_cast<UICaptureScreen*>(preview->GetCaptureVideo(TYPE_MEDIA_SCREEN));
  if (!screen) return;
  screen->SetFrameRate(m_dScreenRefresh);
  if (area != 2) return;
  screen->SetCustomRectX(m_rcCapture[0]);
  screen->SetCustomRectY(m_rcCapture[1]);
  screen->SetCustomRectW(m_rcCapture[2]);
  screen->SetCustomRectH(m_rcCapture[3]);
}

void CHalvorneFrameWnd::ToggleGray(CPreviewUI* preview) {
  if (!preview) return;
  preview->SetGray(!preview->GetGray());
  // The indicator reads the value back from the preview, so it shows what the preview holds.
  ShowGrayState(preview->GetGray());
}

// A swatch is recognised when its name contains a pattern anywhere, and the first match wins in
// the order shown. Any other name is turned into robot commands.
void CHalvorneFrameWnd::OnPatternClick(CControlUI* sender, CPreviewUI* preview) {
  const CStdString nameText = sender->GetName();
  const char* name = nameText.GetData();
  const struct {
    const char* pattern;
    const char* sliders;  // the suffix of the three sliders
    void (CPreviewUI::*apply)(DWORD);
  } kSwatches[] = {{"colour_", "", &CPreviewUI::SetBackgroundColorDate},
                   {"bolour_", "_b", &CPreviewUI::SetBackgroundColorBank},
                   {"tolour_", "_t", &CPreviewUI::SetBackgroundColorText}};
  for (const auto& s : kSwatches) {
    if (!std::strstr(name, s.pattern)) continue;
    const COLORREF colour = SwatchColour(sender->GetBkColor());
    auto slider = [&](const char* channel) {
      // For example, the bank's red slider is "AdjustColorSliderR_b".
      return FindAs<CProgressUI>((CStdString("AdjustColorSlider") + channel + s.sliders).GetData());
    };
    CProgressUI *h = slider("R"), *sat = slider("G"), *l = slider("B");
    // The sliders change only when all three are found, but the colour is applied in either case.
    // The slider labelled R takes the hue as RgbToHsl returns it (truncated); G and B take
    // saturation and lightness times 100, so 0.5 becomes 50.
    if (h && sat && l) {
      float hue = 0, saturation = 0, lightness = 0;
      RgbToHsl(colour, hue, saturation, lightness);
      h->SetValue(static_cast<int>(hue));
      sat->SetValue(static_cast<int>(saturation * 100));
      l->SetValue(static_cast<int>(lightness * 100));
    }
    if (preview) (preview->*s.apply)(colour);
    return;
  }
  // The commands are worked out before the robot is checked; without a robot none is sent, and
  // otherwise each is sent in order with argument 0.
  const std::vector<int> commands = RobotCommandsOf(name);
  if (!m_pRobot) return;
  for (int command : commands) m_pRobot->CommandeRobot(static_cast<TypeProtoCmd>(command), 0);
}

}  // namespace SkyvaneLib
