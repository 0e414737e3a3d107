// The state bits kept by every control part that reacts to the mouse (buttons, options, list items, the parts
// of a scroll bar or a slider).
#pragma once

#define UISTATE_FOCUSED 0x00000001
#define UISTATE_SELECTED 0x00000002
#define UISTATE_DISABLED 0x00000004
#define UISTATE_HOT 0x00000008
#define UISTATE_PUSHED 0x00000010
#define UISTATE_CAPTURED 0x00000040
