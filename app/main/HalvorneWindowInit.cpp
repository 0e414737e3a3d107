// "windowinit": the first layout fills the window's lists and labels. Each capture combo item keeps the device it
// stands for (in its tag), since the lists leave the virtual devices out and their places no longer match the
// devices' places.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "app/main/HalvorneFrameWnd.h"
#include "app/main/OutputFormats.h"
#include "app/shell/Deployment.h"
#include "app/shell/UserRecord.h"
#include "app/shell/VendorService.h"
#include "appcontrols/calendar/Calandar.h"
#include "appcontrols/lists/DiagramListUI.h"
#include "foundation/XMLFile.h"
#include "media/preview/PreviewUI.h"
#include "media/robot/UIRobot.h"
#include "plat/capture.h"
#include "plat/mmsystem.h"
#include "ui/controls/combo/UICombo.h"
#include "ui/controls/list/UIListLabelElement.h"
#include "ui/controls/progress/UIProgress.h"

namespace SkyvaneLib {

namespace {

// Devices of the system itself, never offered as inputs (whole names, exactly).
const char* const kExcludedVideo[] = {"Halvorne Video Source"};
// Each entry is 31 characters, the most a wave-in caps name holds, because the field has 32 bytes
// including its terminator. The comparison is exact, so an entry must match that cut form.
const char* const kExcludedAudio[] = {"Microphone (Delvane Works Virtu", "MIDI (Delvane Works Virtual Aud"};


// An item for a device (tag = device + 1; 0 is no device).
void AddItem(CComboUI* combo, const char* text, int device) {
  // The tag is the device plus one, so the primary driver's -1 gives tag 0, which DeviceOfItem
  // reads back as -1.
  auto* item = new CListLabelElementUI;
  item->SetText(text);
  item->SetTag(static_cast<UINT_PTR>(device + 1));
  // The item is deleted here when the combo refuses it.
  if (!combo->Add(item)) delete item;
}

// An item outside the list leaves the current selection as it is.
void SelectIfPresent(CComboUI* combo, int item) {
  if (combo && item >= 0 && item < combo->GetCount()) {
    combo->SelectItem(item);
    combo->SetCurSel(item);
  }
}


}  // namespace

// A null name is never one of the system's own devices, and the comparison is case-sensitive.
bool CHalvorneFrameWnd::IsOwnDevice(const char* name, bool audio) {
  if (!name) return false;
  const std::span<const char* const> own = audio ? std::span<const char* const>(kExcludedAudio)
                                                 : std::span<const char* const>(kExcludedVideo);
  for (const char* excluded : own)
    if (std::strcmp(name, excluded) == 0) return true;
  return false;
}

// Reverses AddItem's tag and gives -1 for a missing combo, an index out of range, a missing
// element or tag 0.
int CHalvorneFrameWnd::DeviceOfItem(CComboUI* combo, int item) {
  if (!combo || item < 0 || item >= combo->GetCount()) return -1;
  CControlUI* element = combo->GetItemAt(item);
  return element && element->GetTag() != 0 ? static_cast<int>(element->GetTag()) - 1 : -1;
}

// Gives the first item (0) when the device is negative or not found, so an unknown device falls
// back to the first entry. A result of 0 does not by itself mean a match.
int CHalvorneFrameWnd::ItemOfDevice(CComboUI* combo, int device) {
  if (!combo || device < 0) return 0;
  for (int i = 0; i < combo->GetCount(); ++i)
    if (DeviceOfItem(combo, i) == device) return i;
  return 0;
}

// The tag holds the device's place in the enumeration. With [camera A, Halvorne Video Source,
// camera B], the two items carry devices 0 and 2.
void EnumVideoDevices(CComboUI* combo) {
  if (!combo) return;
  const std::vector<plat::CaptureDeviceInfo> devices = plat::EnumVideoCaptureDevices();
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!CHalvorneFrameWnd::IsOwnDevice(devices[i].friendlyName.c_str(), false))
      AddItem(combo, devices[i].friendlyName.c_str(), static_cast<int>(i));
  }
}

// The sound inputs the capture-device sound source opens, by their wave-in number.
void EnumAudioDevices(CComboUI* combo) {
  if (!combo) return;
  const UINT count = waveInGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    WAVEINCAPSA caps{};
    // A device whose caps fail is skipped, but the later devices keep their own wave-in numbers in
    // their tags.
    if (waveInGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    // strnlen is bounded by the field's size, so a name that fills the field without a terminator
    // is still read safely.
    const std::string name(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
    if (!CHalvorneFrameWnd::IsOwnDevice(name.c_str(), true)) AddItem(combo, name.c_str(), static_cast<int>(i));
  }
}

// The sound outputs: the primary driver (the default output, index -1), then each output device.
void EnumSoundOutputs(CComboUI* combo) {
  if (!combo) return;
  // The primary driver is item 0, so output d is item d + 1 when every output's caps are read.
  AddItem(combo, "Primary Sound Driver", -1);
  const UINT count = waveOutGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    WAVEOUTCAPSA caps{};
    if (waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR) AddItem(combo, caps.szPname, static_cast<int>(i));
  }
}

void CHalvorneFrameWnd::OnWindowInit() {
  FillDeviceCombos();
  // Each edit is paired with a rectangle field: x is 0, width is 2, y is 1 and height is 3.
  const char* edits[] = {"edit_pos_x", "edit_width", "edit_pos_y", "edit_height"};
  const int values[] = {m_rcCapture[0], m_rcCapture[2], m_rcCapture[1], m_rcCapture[3]};
  for (int i = 0; i < 4; ++i) {
    CStdString text;
    text.Format("%d", values[i]);
    SetControlText(edits[i], text);
  }
  // Both values are read back from the skin's initial controls; text in the delay edit that is not
  // a number gives 0.
  if (auto* slider = FindAs<CProgressUI>("slide_update_screen")) m_dScreenRefresh = slider->GetValue();
  if (CControlUI* delay = m_pm.FindControl("edit_delay_i")) m_dSlideshowDelay = std::atoi(delay->GetText());
  FillUserProfile();
  SetControlText("s_diffusion", UserRecord().m_sServer);
  if (auto* calendar = FindAs<CCalandarUI>("cal_general")) {
    calendar->SetEventXml(UserRecord().m_pXmlEvents);
    CStdString server = UserRecord().m_sServer;
    calendar->SetServerDiffusion(server);
    // The service's HTTPS port of this deployment, as the login and the update use.
    calendar->SetServerPort(Deployment().httpsPort);
    // The calendar is cleared after its server, port and events are set.
    calendar->Clear();
  }
  SetControlText("text_twitter", UserRecord().m_sSocial);
}

void CHalvorneFrameWnd::FillDeviceCombos() {
  auto combo = [&](const char* name) { return FindAs<CComboUI>(name); };
  EnumVideoDevices(combo("device"));
  EnumAudioDevices(combo("device_a"));
  CComboUI* outputs = combo("device_a_o");
  EnumSoundOutputs(outputs);
  // The + 1 allows for the primary driver, so an m_nSoundOutput of -1 selects it.
  SelectIfPresent(outputs, m_nSoundOutput + 1);
  FillResolutionCombo(combo("device_v_o"));
  FillFrameRateCombo(combo("device_v_o_fr"));
  FillRobotProfileCombo(combo("profil_robot"));
  FillDiagramToolbar();
}

void CHalvorneFrameWnd::FillResolutionCombo(CComboUI* combo) {
  if (!combo) return;
  for (int i = 0; i < OutputResolutionCount(); ++i) AddItem(combo, OutputResolutionText(i), i);
  SelectIfPresent(combo, m_nResolution);
}

void CHalvorneFrameWnd::FillFrameRateCombo(CComboUI* combo) {
  if (!combo) return;
  for (int i = 0; i < OutputFrameRateCount(); ++i) AddItem(combo, OutputFrameRateText(i), i);
  SelectIfPresent(combo, m_nFrameRate);
}

// The robot's profiles after the skin's first entry; item k stands for profile k - 1 (its tag says which).
void CHalvorneFrameWnd::FillRobotProfileCombo(CComboUI* combo) {
  // Nothing is added without a robot.
  if (!combo || !m_pRobot) return;
  int added = 0;
  for (int i = 0; i < m_pRobot->GetNumConfRobot(); ++i) {
    const CStdString name = m_pRobot->EnumConfRobot(i);
    // Profiles with empty names are skipped; the tag still holds i, so item positions can drift
    // from profile numbers.
    if (name.IsEmpty()) continue;
    AddItem(combo, name, i);
    ++added;
  }
  // Item 1 is selected, the first profile after the skin's entry, and only when at least one
  // profile was added.
  if (added > 0) SelectIfPresent(combo, 1);
}

// The reply's fields are the text children of its elements, read as the login reads "etat".
void CHalvorneFrameWnd::FillUserProfile() {
  CXMLFile* login = UserRecord().m_pXmlLogin;
  CXMLElement* user = login ? ChildElement(login->GetRoot(), "user") : nullptr;
  // Nothing changes without a login reply or its user element.
  if (!user) return;
  auto field = [&](const char* name) { return ChildElement(user, name); };
  auto value = [](CXMLElement* e) {
    const char* text = ElementText(e);
    return CStdString(text ? text : "");
  };
  if (CXMLElement* state = field("etat")) {
    // A nonzero state enables "home"; this code never disables it.
    const bool synced = std::atoi(value(state).GetData()) != 0;
    if (synced) EnableControl("home", true);
    SetControlText("u_etat", synced ? "{p}{c #2F6F95}Etat :{/c} synchronisé{y 10}{n}{/p}"
                                    : "{p}{c #2F6F95}Etat :{/c} non connecté{y 10}{n}{/p}");
  }
  const struct {
    const char* field;
    const char* label;
    const char* format;
  } lines[] = {
      {"nom", "h_nom", "{p}{c #2F6F95}Nom :{/c} %s{y 20}{n}{/p}"},
      {"prenom", "h_prenom", "{p}{c #2F6F95}Prenom :{/c} %s{y 20}{n}{/p}"},
      {"pseudo", "h_pseudo", "{p}{c #2F6F95}Pseudo :{/c} %s{y 20}{n}{/p}"},
      {"email", "h_email", "{p}{c #2F6F95}Email :{/c} %s{y 20}{n}{/p}"},
      {"date", "h_date", "{p}{c #2F6F95}Date :{/c} %s{y 20}{n}{/p}"},
      {"ville", "h_ville", "{p}{c #2F6F95}Ville :{/c} %s{y 20}{n}{/p}"},
      {"pays", "h_pays", "{p}{c #2F6F95}Pays :{/c} %s{y 20}{n}{/p}"},
  };
  // A missing field leaves its label as the skin has it.
  for (const auto& line : lines) {
    if (CXMLElement* e = field(line.field)) {
      CStdString text;
      text.Format(line.format, value(e).GetData());
      SetControlText(line.label, text);
    }
  }
  CXMLElement* nom = field("nom");
  CXMLElement* prenom = field("prenom");
  // The identity line is written only when both names are present.
  if (nom && prenom) {
    CStdString text;
    text.Format("{p}{c #2F6F95} %s %s {/c}{y 10}{n}{/p}", value(nom).GetData(), value(prenom).GetData());
    SetControlText("u_identite", text);
  }
  if (CXMLElement* url = field("url")) {
    CStdString text;
    // The url's text is used twice: as the link's attribute and as its visible text.
    text.Format("{p}{c #2F6F95}Site :{/c} <a %s>%s</a>{y 20}{n}{/p}", value(url).GetData(), value(url).GetData());
    SetControlText("h_site", text);
  }
}

}  // namespace SkyvaneLib
