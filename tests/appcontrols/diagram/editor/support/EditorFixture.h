// An editor in a headless window, placed at (0, 0, 400, 300) with both scroll bars, and the events its mouse
// and keyboard handlers take, sent straight to it (no window input involved).
#pragma once

#include <gtest/gtest.h>

#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/support/DiagramFixtures.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/support/UiTestTree.h"

namespace editor_test {

using namespace SkyvaneLib;
using diagram_test::Place;

class EditorTest : public uicore_test::HeadlessTest {
 protected:
  void SetUp() override {
    uicore_test::HeadlessTest::SetUp();
    ASSERT_NE(window.Open(800, 600), nullptr);
    editor = new CDiagramEditorUI(&window.pm);
    editor->EnableScrollBar(true, true);
    ASSERT_TRUE(window.pm.AttachDialog(editor));
    editor->SetPos(RECT{0, 0, 400, 300});
  }

  CDiagramEntityContainer& Model() { return editor->GetModel(); }

  void Send(int type, POINT pt, WORD keys = 0, char key = 0) { uicore_test::SendEvent(editor, type, pt, keys, key); }
  void Press(int x, int y, WORD keys = 0) { Send(UIEVENT_BUTTONDOWN, {x, y}, keys); }
  void MoveTo(int x, int y, WORD keys = 0) { Send(UIEVENT_MOUSEMOVE, {x, y}, keys); }
  void Release(int x, int y, WORD keys = 0) { Send(UIEVENT_BUTTONUP, {x, y}, keys); }
  void Drag(POINT from, POINT to, WORD keys = 0) {
    Press(from.x, from.y, keys);
    MoveTo(to.x, to.y, keys);
    Release(to.x, to.y, keys);
  }
  void Key(UINT vk, WORD keys = 0) { Send(UIEVENT_KEYDOWN, {0, 0}, keys, static_cast<char>(vk)); }

  // The window owns the editor (its root) and deletes it.
  uicore_test::TestWindow window;
  CDiagramEditorUI* editor = nullptr;
};

}  // namespace editor_test
