// The main window's dispatch rule: which handler each notification type and sender name reach.
#include <gtest/gtest.h>

#include "app/main/NotifyRoutes.h"

namespace {

using R = NotifyRoute;

// One row of the dispatch table: the notification type and sender name given to RouteNotify, the
// route it must pick and the number it must hand along with that route.
struct Case {
  const char* type;
  const char* name;
  // None means no handler is reached; the comments on the table rows say where letter case decides
  // that.
  R route;
  // Derived from the sender name. For example, "option_10" gives 10, but "option_11" and
  // "option_03" give None. "d_5" gives 4, one less than its digit, while "d_6" gives None. The
  // "slide_mix_" names map to fixed numbers: "fv" 5, "r" 3, "fa" 10, "d" 9.
  int value;
};

// Each route has at least one matching case and, where it has them, near-miss cases that must give
// None: wrong letter case, an out-of-range number or the wrong sender. These show where each match
// stops.
TEST(NotifyRoutes, TypesAndNames) {
  const Case cases[] = {
      {"windowinit", "", R::WindowInit, 0},
      {"NotifyTrayIcon", "anything", R::TrayIcon, 0},
      {"showactivex", "flash_process_video", R::ShowActiveX, 0},
      {"showactivex", "FLASH_PROCESS_video", R::None, 0},  // "contains" keeps letter case
      {"showactivex", "player", R::None, 0},
      {"RichChange", "text_over", R::RichChange, 0},
      {"dblclick", "cal_general", R::DblClickGeneral, 0},
      {"dblclick", "CAL_MINI", R::DblClickMini, 0},
      {"dblclick", "list_file_i", R::None, 0},
      {"return", "cal_general", R::ReturnGeneral, 0},
      {"return", "cal_mini", R::ReturnMini, 0},
      {"calchanged", "cal_mini", R::CalChanged, 0},
      {"calchanged", "cal_general", R::None, 0},
      {"click_d_pre", "live", R::ClickDate, 0},
      {"click_t_pre", "live", R::ClickText, 0},
      {"click_s_pre", "live", R::ClickSource, 0},
      {"click_pre", "live", R::ClickSource, 0},
      {"link", "h_site", R::LinkSite, 0},
      {"link", "h_nom", R::None, 0},
      {"click", "closebtn", R::Click, 0},
      // The types up to "click" are exact; the later ones ignore letter case.
      {"Click", "closebtn", R::None, 0},
      {"WINDOWINIT", "", R::None, 0},
      {"ItemSelect", "device", R::ItemDevice, 0},
      {"SELECTCHANGED", "option_3", R::SelectSource, 3},
      {"selectchanged", "so_delvane", R::SelectChat, 0},
      {"selectchanged", "So_Facebook", R::SelectChat, 2},
      {"selectchanged", "opt_robot", R::SelectSettings, 3},
      {"selectchanged", "option_0", R::SelectSource, 0},
      {"selectchanged", "option_10", R::SelectSource, 10},
      {"selectchanged", "option_11", R::None, 0},
      {"selectchanged", "option_03", R::None, 0},
      {"selectchanged", "d_1", R::SelectDate, 0},
      {"selectchanged", "d_5", R::SelectDate, 4},
      {"selectchanged", "d_6", R::None, 0},
      {"selectchanged", "t_3", R::SelectTime, 2},
      {"selectchanged", "s_2", R::SelectDateSize, 1},
      {"itemselect", "device_a", R::ItemDeviceAudio, 0},
      {"itemselect", "device_v_o", R::ItemResolution, 0},
      {"itemselect", "device_a_o", R::ItemSoundOutput, 0},
      {"itemselect", "device_v_o_fr", R::ItemFrameRate, 0},
      {"itemselect", "list_file_i", R::ItemImage, 0},
      {"itemselect", "lst_prev", R::ItemPreviewShown, 0},
      {"itemselect", "list_file_v", R::ItemIgnored, 0},
      {"itemselect", "list_btn_diagram", R::ItemDiagramTool, 0},
      {"itemselect", "profil_robot", R::None, 0},
      {"entervaluechanged", "slide_time_a", R::EnterAudioTime, 0},
      {"entervaluechanged", "slide_time_v", R::EnterVideoTime, 0},
      {"valuechanged", "AdjustColorSliderG", R::ValueDateColour, 0},
      {"valuechanged", "adjustcolorsliderb_b", R::ValueBankColour, 0},
      {"valuechanged", "AdjustColorSliderR_t", R::ValueTextColour, 0},
      {"valuechanged", "slide_update_screen", R::ValueScreenRefresh, 0},
      {"valuechanged", "slide_time_a", R::ValueAudioTime, 0},
      {"valuechanged", "slide_mix_fv", R::ValueMixer, 5},
      {"valuechanged", "slide_mix_r", R::ValueMixer, 3},
      {"valuechanged", "slide_mix_fa", R::ValueMixer, 10},
      {"valuechanged", "slide_mix_d", R::ValueMixer, 9},
      {"valuechanged", "slider_green", R::ValueGreen, 0},
      {"itemclicksup", "row", R::ItemClickSup, 0},
      {"ITEMCLICK", "row", R::ItemClick, 0},
      {"timer", "live", R::None, 0},
      {"menu", "", R::None, 0},
  };
  // Every failure prints the type and name, so the failing row of the table can be found.
  for (const Case& c : cases) {
    const NotifyTarget t = RouteNotify(c.type, c.name);
    EXPECT_EQ(t.route, c.route) << c.type << " / " << c.name;
    // The value is compared only when a route is taken. The None rows list 0, but that 0 is never
    // checked.
    if (c.route != R::None) {
      EXPECT_EQ(t.value, c.value) << c.type << " / " << c.name;
    }
  }
}

// A null type routes nowhere. A null name still reaches Click, which matches on the type alone.
// "itemselect" gives None because every route it can take depends on the sender name.
TEST(NotifyRoutes, MissingTypeOrName) {
  EXPECT_EQ(RouteNotify(nullptr, "x").route, R::None);
  EXPECT_EQ(RouteNotify("click", nullptr).route, R::Click);
  EXPECT_EQ(RouteNotify("itemselect", nullptr).route, R::None);
}

}  // namespace
