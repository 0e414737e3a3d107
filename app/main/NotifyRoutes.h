// Which handler of the main window a notification goes to, from its type and its sender's name alone: the
// dispatch rule of the main window, kept apart from the handlers so the whole table can be read (and tested) in
// one place. Handlers that need more than the name (a list row, a frame control) check it themselves.
#pragma once

enum class NotifyRoute {
  None,
  WindowInit,
  TrayIcon,
  ShowActiveX,      // a busy animation's player
  RichChange,
  DblClickGeneral,  // the big calendar
  DblClickMini,
  ReturnGeneral,
  ReturnMini,
  CalChanged,
  ClickDate,        // the preview's date area
  ClickText,        // the preview's text area
  ClickSource,      // the inset or the main picture
  LinkSite,
  Click,            // every click: the click handlers
  SelectChat,       // value: the page of "switch_chat"
  SelectSettings,   // value: the page of "switch_settings"
  SelectSource,     // value: the page of "select_source"
  SelectDate,       // value: the date type
  SelectTime,       // value: the time type
  SelectDateSize,   // value: the date and time size
  ItemDevice,
  ItemDeviceAudio,
  ItemResolution,
  ItemSoundOutput,
  ItemFrameRate,
  ItemImage,
  ItemPreviewShown,
  ItemDiagramTool,
  ItemIgnored,      // "list_file_v", "list_file_a": nothing
  EnterAudioTime,
  EnterVideoTime,
  ValueDateColour,
  ValueBankColour,
  ValueTextColour,
  ValueScreenRefresh,
  ValueAudioTime,
  ValueVideoTime,
  ValueMixer,       // value: the sound kind
  ValueBrightness,
  ValueContrast,
  ValueSaturation,
  ValueBlue,
  ValueRed,
  ValueGreen,
  ItemClickSup,     // a media row's delete button (the handler finds its list)
  ItemClick,        // a list row (the handler finds its list)
};

struct NotifyTarget {
  NotifyRoute route = NotifyRoute::None;
  int value = 0;
};

// The route of a notification: the types up to "click" are compared exactly, the others ignoring letter case;
// sender names are compared ignoring letter case, "contains" tests keep it.
NotifyTarget RouteNotify(const char* type, const char* senderName);
