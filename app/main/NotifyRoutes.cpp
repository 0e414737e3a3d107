/*
 * Maps a notification's type and sender name to a route and an integer value. Exact-case types are
 * tried first. A -1 value from that step means no exact type matched, and only then are the
 * case-insensitive types tried. Each of those types has its own lookup: a name table, numbered
 * name prefixes, or a fixed route.
 */
#include "app/main/NotifyRoutes.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

using R = NotifyRoute;

// The comparison ignores letter case through POSIX strcasecmp.
bool Is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// "<prefix><n>" with n from first to last; the number, or -1.
int Numbered(const char* name, const char* prefix, int first, int last) {
  const size_t length = std::strlen(prefix);
  if (strncasecmp(name, prefix, length) != 0) return -1;
  const char* digits = name + length;
  // The prefix must be followed directly by a digit, and leading zeros are refused unless the
  // digit is a lone "0". "d_01" gives -1, while "option_0" passes.
  if (*digits < '0' || *digits > '9' || (digits[0] == '0' && digits[1] != '\0')) return -1;
  char* end = nullptr;
  const long n = std::strtol(digits, &end, 10);
  // strtol must consume the whole rest of the name and land in range, so "option_10" gives 10,
  // while "option_11" and "t_2x" give -1.
  return *end == '\0' && n >= first && n <= last ? static_cast<int>(n) : -1;
}

struct Named {
  const char* name;
  R route;
  int value;
};

// A linear scan in which the first case-insensitive match wins; an unknown name yields the default
// target {None, 0}.
NotifyTarget Find(const Named* table, size_t count, const char* name) {
  for (size_t i = 0; i < count; ++i) {
    if (Is(name, table[i].name)) return {table[i].route, table[i].value};
  }
  return {};
}

NotifyTarget SelectChanged(const char* name) {
  static const Named kOptions[] = {
      {"so_delvane", R::SelectChat, 0},      {"so_twitter", R::SelectChat, 1},     {"so_facebook", R::SelectChat, 2},
      {"opt_general", R::SelectSettings, 0}, {"opt_home", R::SelectSettings, 1},   {"opt_event", R::SelectSettings, 2},
      {"opt_robot", R::SelectSettings, 3},
  };
  NotifyTarget target = Find(kOptions, std::size(kOptions), name);
  // Fixed names are tried before the numbered prefixes.
  if (target.route != R::None) return target;
  if (int n = Numbered(name, "option_", 0, 10); n >= 0) return {R::SelectSource, n};
  // Sender numbers start at 1 but values start at 0: "d_1" to "d_5" give 0 to 4, and the same
  // holds for "t_" and "s_".
  if (int n = Numbered(name, "d_", 1, 5); n >= 0) return {R::SelectDate, n - 1};
  if (int n = Numbered(name, "t_", 1, 3); n >= 0) return {R::SelectTime, n - 1};
  if (int n = Numbered(name, "s_", 1, 3); n >= 0) return {R::SelectDateSize, n - 1};
  return {};
}

NotifyTarget ItemSelect(const char* name) {
  static const Named kCombos[] = {
      {"device", R::ItemDevice, 0},          {"device_a", R::ItemDeviceAudio, 0},
      {"device_v_o", R::ItemResolution, 0},  {"device_a_o", R::ItemSoundOutput, 0},
      {"device_v_o_fr", R::ItemFrameRate, 0}, {"list_file_i", R::ItemImage, 0},
      {"lst_prev", R::ItemPreviewShown, 0},  {"list_file_v", R::ItemIgnored, 0},
      {"list_file_a", R::ItemIgnored, 0},    {"list_btn_diagram", R::ItemDiagramTool, 0},
  };
  return Find(kCombos, std::size(kCombos), name);
}

NotifyTarget ValueChanged(const char* name) {
  // Several sliders share one route, as the R, G and B sliders do for each colour. The mixer
  // entries are the only ones whose value is not 0: it carries the sound kind.
  static const Named kSliders[] = {
      {"AdjustColorSliderR", R::ValueDateColour, 0},   {"AdjustColorSliderG", R::ValueDateColour, 0},
      {"AdjustColorSliderB", R::ValueDateColour, 0},   {"AdjustColorSliderR_b", R::ValueBankColour, 0},
      {"AdjustColorSliderG_b", R::ValueBankColour, 0}, {"AdjustColorSliderB_b", R::ValueBankColour, 0},
      {"AdjustColorSliderR_t", R::ValueTextColour, 0}, {"AdjustColorSliderG_t", R::ValueTextColour, 0},
      {"AdjustColorSliderB_t", R::ValueTextColour, 0}, {"slide_update_screen", R::ValueScreenRefresh, 0},
      {"slide_time_a", R::ValueAudioTime, 0},          {"slide_time_v", R::ValueVideoTime, 0},
      {"slide_mix_fv", R::ValueMixer, 5},              {"slide_mix_r", R::ValueMixer, 3},
      {"slide_mix_fa", R::ValueMixer, 10},             {"slide_mix_d", R::ValueMixer, 9},
      {"slider_lum", R::ValueBrightness, 0},           {"slider_contrast", R::ValueContrast, 0},
      {"slider_sat", R::ValueSaturation, 0},           {"slider_blue", R::ValueBlue, 0},
      {"slider_red", R::ValueRed, 0},                  {"slider_green", R::ValueGreen, 0},
  };
  return Find(kSliders, std::size(kSliders), name);
}

// The types compared exactly, in the order they are tested.
NotifyTarget ExactType(const char* type, const char* name) {
  if (std::strcmp(type, "windowinit") == 0) return {R::WindowInit, 0};
  if (std::strcmp(type, "NotifyTrayIcon") == 0) return {R::TrayIcon, 0};
  // The "contains" test is case-sensitive; an unmatched sender still returns value 0, which ends
  // routing with None.
  if (std::strcmp(type, "showactivex") == 0) return {std::strstr(name, "flash_process") ? R::ShowActiveX : R::None, 0};
  if (std::strcmp(type, "RichChange") == 0) return {R::RichChange, 0};
  // Once a type matches here, an unknown sender gives {None, 0}, not -1, so the case-insensitive
  // types are never tried for it.
  if (std::strcmp(type, "dblclick") == 0) {
    if (Is(name, "cal_general")) return {R::DblClickGeneral, 0};
    return {Is(name, "cal_mini") ? R::DblClickMini : R::None, 0};
  }
  if (std::strcmp(type, "return") == 0) {
    if (Is(name, "cal_general")) return {R::ReturnGeneral, 0};
    return {Is(name, "cal_mini") ? R::ReturnMini : R::None, 0};
  }
  if (std::strcmp(type, "calchanged") == 0) return {Is(name, "cal_mini") ? R::CalChanged : R::None, 0};
  if (std::strcmp(type, "click_d_pre") == 0) return {R::ClickDate, 0};
  if (std::strcmp(type, "click_t_pre") == 0) return {R::ClickText, 0};
  if (std::strcmp(type, "click_s_pre") == 0 || std::strcmp(type, "click_pre") == 0) return {R::ClickSource, 0};
  if (std::strcmp(type, "link") == 0) return {Is(name, "h_site") ? R::LinkSite : R::None, 0};
  if (std::strcmp(type, "click") == 0) return {R::Click, 0};
  // -1 is the only value that tells RouteNotify no exact type matched.
  return {R::None, -1};
}

}  // namespace

NotifyTarget RouteNotify(const char* type, const char* senderName) {
  // A null type routes nowhere, and a null sender is treated as an empty name, so every later
  // comparison gets a valid string.
  if (!type) return {};
  const char* name = senderName ? senderName : "";
  const NotifyTarget exact = ExactType(type, name);
  if (exact.value != -1) return exact;
  if (Is(type, "selectchanged")) return SelectChanged(name);
  if (Is(type, "itemselect")) return ItemSelect(name);
  if (Is(type, "entervaluechanged")) {
    if (Is(name, "slide_time_a")) return {R::EnterAudioTime, 0};
    if (Is(name, "slide_time_v")) return {R::EnterVideoTime, 0};
    return {};
  }
  if (Is(type, "valuechanged")) return ValueChanged(name);
  if (Is(type, "itemclicksup")) return {R::ItemClickSup, 0};
  if (Is(type, "itemclick")) return {R::ItemClick, 0};
  return {};
}
