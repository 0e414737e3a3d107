// The main window's skin and its eleven pages as the program builds them: every control the main window looks up
// is there under its name with the class the code expects, and the live preview comes first (the first preview
// made in a run is the one that publishes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/MediaRows.h"
#include "app/shell/PageContainers.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/lists/DiagramListUI.h"
#include "appcontrols/lists/FriendsUI.h"
#include "support/Headless.h"
#include "support/MainWindowFixture.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui/core/UIManager.h"

using namespace SkyvaneLib;

namespace {

// A container is offered before its children and again after them: each control is kept at its first visit.
CControlUI* CALLBACK Collect(CControlUI* control, LPVOID data) {
  auto* all = static_cast<std::vector<CControlUI*>*>(data);
  if (std::find(all->begin(), all->end(), control) == all->end()) all->push_back(control);
  return nullptr;
}

// Every control of a tree, in document order.
std::vector<CControlUI*> Walk(CControlUI* root) {
  std::vector<CControlUI*> all;
  root->FindControl(&Collect, &all, UIFIND_ME_FIRST);
  return all;
}

// Every skin file's name and text.
std::vector<std::pair<std::string, std::string>> SkinFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  DIR* dir = opendir(TESSALY_SKIN_DIR);
  if (dir == nullptr) return files;
  while (dirent* entry = readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".xml") != 0) continue;
    std::ifstream in(std::string(TESSALY_SKIN_DIR) + file);
    std::stringstream text;
    text << in.rdbuf();
    files.emplace_back(file, text.str());
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

// The pages' own skins: they are built without a paint manager, so a default in them reaches no control.
bool IsPageSkin(const std::string& file) {
  for (const char* page : {"UISkyvane.xml", "UIOptEvent.xml", "UIOptRobot.xml", "UIHome.xml", "UISocialBot.xml",
                           "UISocialTwitter.xml", "UISocialFacebook.xml", "UIOptGlobal.xml", "UIAutomate.xml",
                           "UICalandar.xml", "UIOptHome.xml"})
    if (file == page) return true;
  return false;
}

class SkinLint : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);
  }
  void TearDown() override {
    delete root_;
    HeadlessTest::TearDown();
  }
  // The main window's tree, built as the window builds it.
  void Build() {
    CDialogBuilder builder;
    CDialogBuilderCallbackEx callback(nullptr);
    root_ = builder.Create("skin.xml", nullptr, &callback, nullptr);
    ASSERT_NE(root_, nullptr);
    for (CControlUI* c : Walk(root_)) {
      const std::string name = c->GetName().GetData();
      if (!name.empty()) byName_[name].push_back(c);
    }
  }
  CControlUI* root_ = nullptr;
  std::map<std::string, std::vector<CControlUI*>> byName_;
};

// Names and classes the main window's code relies on.
const struct {
  const char* cls;
  std::vector<const char*> names;
} kExpected[] = {
    {"ButtonUI",
     {"closebtn", "maxbtn", "restorebtn", "minbtn", "menubtn", "play_btn", "pause_btn", "snapshot", "appbtn",
      "appbtn_a", "app_bankbtn", "app_robotbtn", "connect_robotbtn", "deconnect_robotbtn", "desk_entire_btn",
      "desk_mouse_btn", "desk_custom_btn", "up_px_btn", "down_px_btn", "up_py_btn", "down_py_btn", "up_w_btn",
      "down_w_btn", "up_h_btn", "down_h_btn", "sel_file_i_btn", "sel_file_v_btn", "sel_file_a_btn", "play_i_btn",
      "pause_i_btn", "prev_i_btn", "next_i_btn", "up_i_btn", "down_i_btn", "play_v_btn", "pause_v_btn", "stop_v_btn",
      "play_a_btn", "pause_a_btn", "stop_a_btn", "select_font", "up_t_btn", "down_t_btn", "up_tbk_btn",
      "down_tbk_btn", "gray_btn", "reset_btn", "btn_flip_h", "btn_flip_v", "btn_rot_l", "btn_rot_r", "btn_sat",
      "btn_blue", "btn_red", "btn_green", "arrow-l", "arrow-u", "center", "arrow-d", "arrow-r", "arrow-ul",
      "arrow-ur", "arrow-dl", "arrow-dr", "arrow-l-u", "arrow-l-d", "cam_arrow-l", "cam_arrow-u", "cam_center",
      "cam_arrow-d", "cam_arrow-r", "colour_1", "bolour_1", "tolour_1"}},
    {"OptionUI",
     {"skyvane", "home", "social", "calandar", "automate", "settings", "so_delvane", "so_twitter", "so_facebook",
      "opt_general", "opt_home", "opt_event", "opt_robot", "option_0", "option_1", "option_2", "option_3",
      "option_4", "option_5", "option_6", "option_7", "option_8", "option_9", "option_10", "single_btn", "pnp_btn",
      "d_1", "d_2", "d_3", "d_4", "d_5", "t_1", "t_2", "t_3", "s_1", "s_2", "s_3", "show_text_btn", "show_date_btn",
      "loop_i_btn", "shuffle_i_btn", "loop_v_btn", "loop_a_btn", "audio_fv_btn", "audio_fa_btn", "audio_d_btn",
      "audio_r_btn"}},
    {"TabLayoutUI", {"switch", "switch_chat", "switch_settings", "select_source"}},
    {"ComboUI", {"device", "device_a", "device_a_o", "device_v_o", "device_v_o_fr", "profil_robot", "lst_prev"}},
    {"LabelUI",
     {"info_c", "s_diffusion", "u_etat", "u_identite", "h_nom", "h_prenom", "h_pseudo", "h_email", "h_date",
      "h_ville", "h_pays", "dev_dim", "dev_refresh", "dev_image", "dev_taille", "etat_robot", "recent_file_i",
      "recent_file_v", "recent_file_a", "file_image", "file_video", "file_audio", "time_v", "duration_v", "time_a",
      "duration_a"}},
    {"TextUI", {"h_site", "text_twitter"}},
    {"EditUI", {"edit_pos_x", "edit_pos_y", "edit_width", "edit_height", "edit_delay_i", "edit_trans_text",
                "edit_trans_bk_text"}},
    {"SliderUI",
     {"slide_update_screen", "slide_time_a", "slide_time_v", "slide_mix_fv", "slide_mix_r", "slide_mix_fa",
      "slide_mix_d", "slider_lum", "slider_contrast", "slider_sat", "slider_blue", "slider_red", "slider_green",
      "AdjustColorSliderR", "AdjustColorSliderG", "AdjustColorSliderB", "AdjustColorSliderR_b",
      "AdjustColorSliderG_b", "AdjustColorSliderB_b", "AdjustColorSliderR_t", "AdjustColorSliderG_t",
      "AdjustColorSliderB_t"}},
    {"RichEditUI", {"text_over"}},
    {"ActiveXUI",
     {"flash_process_image", "flash_process_video", "flash_process_audio", "flash_process_device_video",
      "flash_process_device_audio", "flash_process_robot"}},
    {"PreviewUI", {"live", "preview", "preview_0", "preview_1"}},
    {"CalandarUI", {"cal_general", "cal_mini"}},
    {"DiagramEditorUI", {"uiDiagramEditor"}},
};

TEST_F(SkinLint, EveryNameOnceWithItsClass) {
  Build();
  for (const auto& group : kExpected) {
    for (const char* name : group.names) {
      const auto it = byName_.find(name);
      ASSERT_NE(it, byName_.end()) << name;
      EXPECT_EQ(it->second.size(), 1u) << name << " appears more than once";
      EXPECT_STREQ(it->second[0]->GetClass(), group.cls) << name;
    }
  }
  for (const char* list : {"list_file_i", "list_file_v", "list_file_a"}) {
    ASSERT_EQ(byName_.count(list), 1u) << list;
    EXPECT_NE(dynamic_cast<CFriendsUI*>(byName_[list][0]), nullptr) << list;
  }
  ASSERT_EQ(byName_.count("list_btn_diagram"), 1u);
  EXPECT_NE(dynamic_cast<CDiagramListUI*>(byName_["list_btn_diagram"][0]), nullptr);
}

TEST_F(SkinLint, TheLivePreviewComesFirst) {
  Build();
  for (CControlUI* c : Walk(root_)) {
    if (std::strcmp(c->GetClass(), "PreviewUI") != 0) continue;
    EXPECT_EQ(c->GetName(), "live");
    break;
  }
}

TEST_F(SkinLint, EveryPageBuildsWithoutAPaintManager) {
  CDialogBuilderCallbackEx callback(nullptr);
  for (const char* tag : {"UISkyvane", "UIOptEvent", "UIOptRobot", "UIHome", "UISocialBot", "UISocialTwitter",
                          "UISocialFaceBook", "UIOptGlobal", "UIAutomate", "UICalandar", "UIOptHome"}) {
    CControlUI* page = callback.CreateControl(tag);
    ASSERT_NE(page, nullptr) << tag;
    auto* container = static_cast<IContainerUI*>(page->GetInterface("IContainer"));
    ASSERT_NE(container, nullptr) << tag;
    EXPECT_EQ(container->GetCount(), 1) << tag << ": its skin did not build";
    delete page;
  }
}

// Every logo a media row can show is a picture of the skin.
TEST_F(SkinLint, EveryMediaLogoIsInTheSkin) {
  const struct {
    int kind;
    std::vector<const char*> extensions;
  } kinds[] = {{5, {"gif", "jpg", "jpeg", "png", "bmp", "JPG"}},
               {6, {"avi", "wmv", "mp4", "mpg", "ogg", "asf", "mkv"}},
               {11, {"wav", "mp3", "mid", "wma", "ogg"}}};
  for (const auto& k : kinds) {
    for (const char* ext : k.extensions) {
      CStdString logo;
      int format = 0;
      MediaLogo(k.kind, ext, logo, format);
      const std::string path = std::string(TESSALY_SKIN_DIR) + logo.GetData();
      EXPECT_EQ(access(path.c_str(), R_OK), 0) << path;
    }
  }
}

// Every button and option shows where the mouse is and what it presses: a hover state and a pushed (or
// selected) state, its own or from its file's defaults. Row pictures ("logo") are not buttons to the operator.
TEST_F(SkinLint, EveryButtonHasHoverAndPressedStates) {
  const std::regex tag("<(Button|Option)\\b([^>]*)>");
  const std::regex hot("\\bhot(image|textcolor)=");
  const std::regex pushed("\\b(pushed|selected)(image|textcolor)=");
  const std::regex name("name=\"([^\"]*)\"");
  int checked = 0;
  for (const auto& [file, xml] : SkinFiles()) {
    EXPECT_FALSE(IsPageSkin(file) && xml.find("<Default ") != std::string::npos)
        << file << ": a page's skin has no paint manager to hold defaults";
    for (std::sregex_iterator it(xml.begin(), xml.end(), tag), end; it != end; ++it) {
      const std::string kind = (*it)[1], attributes = (*it)[2];
      if (xml.find("<Default name=\"" + kind + "\"") != std::string::npos) continue;
      std::smatch n;
      const std::string control = std::regex_search(attributes, n, name) ? n[1].str() : "?";
      if (control == "logo") continue;
      ++checked;
      EXPECT_TRUE(std::regex_search(attributes, hot)) << file << " " << control << ": no hover state";
      EXPECT_TRUE(std::regex_search(attributes, pushed)) << file << " " << control << ": no pressed state";
    }
  }
  EXPECT_GT(checked, 100);
}

// A slider without a thumb picture shows no value, and a picture the skin names but does not ship is not drawn.
TEST_F(SkinLint, SlidersShowTheirThumbAndEveryPictureIsShipped) {
  const std::regex slider("<Slider\\b([^>]*)>");
  const std::regex picture("file='([^']+)'|\\b[a-z]*image=\"([^\"'=]+)\"");
  int pictures = 0;
  for (const auto& [file, xml] : SkinFiles()) {
    for (std::sregex_iterator it(xml.begin(), xml.end(), slider), end; it != end; ++it)
      EXPECT_NE((*it)[1].str().find("thumbimage="), std::string::npos) << file << ": " << it->str();
    for (std::sregex_iterator it(xml.begin(), xml.end(), picture), end; it != end; ++it) {
      const std::string shown = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
      ++pictures;
      EXPECT_EQ(access((std::string(TESSALY_SKIN_DIR) + shown).c_str(), R_OK), 0) << file << ": " << shown;
    }
  }
  EXPECT_GT(pictures, 100);
}

// Pictures the code names itself (the calendar's month arrows, the toolbar's and the media rows' icons, the
// mixer's layers) are shipped as well: a missing one is silently not drawn.
TEST_F(SkinLint, EveryPictureTheCodeNamesIsShipped) {
  const std::regex picture("[\"']([A-Za-z0-9_]+\\.(png|bmp|jpg|gif))[\"']");
  int pictures = 0;
  for (const char* folder : {"app", "appcontrols", "media", "ui", "services"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(TESSALY_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string code = text.str();
      for (std::sregex_iterator it(code.begin(), code.end(), picture), end; it != end; ++it) {
        ++pictures;
        EXPECT_EQ(access((std::string(TESSALY_SKIN_DIR) + (*it)[1].str()).c_str(), R_OK), 0)
            << entry.path().filename().string() << ": " << (*it)[1];
      }
    }
  }
  EXPECT_GT(pictures, 40);
}

// The automation page's editor shows a corner of its 16-inch page: both bars have the range the rest needs, and the
// wheel and a drag past the editor's edge bring the rest into view.
using testsupport::MainWindowTest;

TEST_F(MainWindowTest, TheDiagramEditorScrollsOverItsWholePage) {
  Open();
  auto centre = [](CControlUI* c) {
    const RECT r = c->GetPos();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  const POINT tab = centre(Control("automate"));
  plat::testing::InjectClick(tab.x, tab.y);
  plat::testing::PumpPending();
  auto* editor = frame_->FindAs<CDiagramEditorUI>("uiDiagramEditor");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->IsVisible());
  CScrollBarUI* across = editor->GetHorizontalScrollBar();
  CScrollBarUI* down = editor->GetVerticalScrollBar();
  ASSERT_NE(across, nullptr);
  ASSERT_NE(down, nullptr);
  EXPECT_TRUE(across->IsVisible());
  EXPECT_TRUE(down->IsVisible());
  const SIZE page = editor->GetVirtualSize();
  EXPECT_EQ(page.cx, 1536);
  EXPECT_EQ(page.cy, 1536);
  const RECT shown = editor->GetPos();
  EXPECT_EQ(across->GetScrollRange(), page.cx - (shown.right - shown.left - down->GetFixedWidth()));
  EXPECT_EQ(down->GetScrollRange(), page.cy - (shown.bottom - shown.top - across->GetFixedHeight()));
  EXPECT_GT(across->GetFixedHeight(), 0);
  EXPECT_GT(down->GetFixedWidth(), 0);

  // The wheel, down and back up.
  const POINT middle = centre(editor);
  plat::testing::InjectWheel(-120, middle.x, middle.y);
  plat::testing::PumpPending();
  const int scrolled = down->GetScrollPos();
  EXPECT_GT(scrolled, 0);
  plat::testing::InjectWheel(120, middle.x, middle.y);
  plat::testing::PumpPending();
  EXPECT_LT(down->GetScrollPos(), scrolled);

  // A rubber band dragged past the right and bottom edges.
  plat::testing::InjectButton(0, true, middle.x, middle.y);
  plat::testing::PumpPending();
  for (int step = 1; step <= 3; ++step) {
    plat::testing::InjectMouseMove(shown.right + 5 * step, shown.bottom + 5 * step);
    plat::testing::PumpPending();
  }
  plat::testing::InjectButton(0, false, shown.right + 15, shown.bottom + 15);
  plat::testing::PumpPending();
  EXPECT_EQ(across->GetScrollPos(), 30);
  EXPECT_GE(down->GetScrollPos(), 30);
}

}  // namespace
