/*
 * Turns a media file's metadata and extension into the parts of a list row: its icon and format
 * index, its second line of text, a human-readable size and a shortened folder label. Each
 * function is a pure mapping from its arguments and shares no state with the others.
 */
#include "app/main/MediaRows.h"

#include <cstring>

using SkyvaneLib::CStdString;

CStdString SizeText(double bytes) {
  static const char* const kUnits[] = {"o", "Ko", "Mo", "Go", "To"};
  int unit = 0;
  // Divides by 1024 until the value drops below 1024, capped at index 4 so larger sizes stay in
  // "To"; 1536 bytes gives "1.50 Ko".
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  CStdString text;
  text.Format("%.02f %s", bytes, kUnits[unit]);
  return text;
}

void MediaLogo(int kind, const char* extension, CStdString& logo, int& format) {
  struct Entry {
    int kind;
    const char* extension;
    const char* logo;
    int format;
  };
  static const Entry kEntries[] = {
      {11, "wav", "icon_audio_wav.png", 0}, {11, "mp3", "icon_audio_mp3.png", 1}, {11, "mid", "icon_audio_mid.png", 2},
      {11, "wma", "icon_audio_wma.png", 3}, {6, "avi", "icon_vid_avi.png", 2},    {6, "wmv", "icon_vid_wmv.png", 6},
      {6, "mp4", "icon_vid_mp4.png", 5},    {6, "mpg", "icon_vid_mpg.png", 0},    {6, "ogg", "icon_vid_ogg.png", 4},
      {6, "asf", "icon_vid_asf.png", 3},    {5, "gif", "icon_pic_gif.png", 0},    {5, "jpg", "icon_pic_jpg.png", 2},
      {5, "jpeg", "icon_pic_jpg.png", 2},   {5, "png", "icon_pic_png.png", 3},    {5, "bmp", "icon_pic_bmp.png", 4},
  };
  // Both the kind and the extension must match, and the extension comparison is case-sensitive; a
  // null extension matches no entry and falls through to the generic logo.
  for (const Entry& e : kEntries) {
    if (e.kind == kind && extension && std::strcmp(extension, e.extension) == 0) {
      logo = e.logo;
      format = e.format;
      return;
    }
  }
  // Any kind other than 11 or 6 gets the image logo.
  logo = kind == 11 ? "icon_audio.png" : kind == 6 ? "icon_vid.png" : "icon_pic.png";
  format = -1;
}

CStdString MediaDescription(int kind, const SkyvaneLib::Metadata& m) {
  CStdString text;
  const CStdString size = SizeText(m.size);
  if (kind == 11) {
    // The cast drops the fractional part of the duration, so 12.9 s reads "12s".
    text.Format("%dKb/s -- %ds -- %s", m.bit_rate, static_cast<int>(m.duration), size.GetData());
  } else if (kind == 6) {
    text.Format("%dx%d -- %ds -- %s", m.width, m.height, static_cast<int>(m.duration), size.GetData());
  } else {
    text.Format("%dx%d -- %s", m.width, m.height, size.GetData());
  }
  return text;
}

CStdString ShortFolderLabel(const CStdString& folder, const CStdString& chosen) {
  // The search for the first "/" starts at position 5, so the leading part of the label covers at
  // least the first five characters.
  const int p = chosen.Find('/', 5);
  const int q = chosen.ReverseFind('/');
  // The folder comes back unchanged when the chosen path has no "/" from position 5 on, has no "/"
  // at all, or its last "/" lies past the folder's length.
  if (p < 0 || q < 0 || q > folder.GetLength()) return folder;
  return folder.Left(p) + "/[...]" + folder.Right(folder.GetLength() - q);
}
