// The browser's list of paths and how a path splits into folder, name and extension.
#include "appcontrols/browser/FindFile.h"

#include <cstring>

namespace SkyvaneLib {

namespace {

// Everything after the last separator, or the whole path when there is none: "a/b.png" with '.'
// gives "png", and "readme" gives "readme".
CStdString After(const CStdString& path, char separator) {
  const char* text = path.GetData();
  const char* last = std::strrchr(text, separator);
  return last != nullptr ? CStdString(last + 1) : path;
}

}  // namespace

CFindFile::CFindFile() = default;
CFindFile::~CFindFile() = default;

// The lists are function-local statics, so the returned references stay valid for the whole run;
// every kind without files shares the one empty list.
const std::vector<const char*>& CFindFile::Extensions(EEnumTypeOnglet kind) {
  static const std::vector<const char*> kAutomate = {"aut"};
  static const std::vector<const char*> kImage = {"gif", "jpeg", "jpg", "png", "bmp"};
  static const std::vector<const char*> kVideo = {"mpg", "mpeg", "avi", "asf", "ogg", "mp4", "wmv"};
  static const std::vector<const char*> kAudio = {"wav", "mp3", "mid", "wma"};
  static const std::vector<const char*> kNone;
  switch (kind) {
    case AUTOMATE: return kAutomate;
    case FILE_IMAGE: return kImage;
    case FILE_VIDEO: return kVideo;
    case FILE_AUDIO: return kAudio;
    default: return kNone;
  }
}

void CFindFile::CloseBroswer() {
  m_sFolder.Empty();
  // This is the only place the stored paths are deleted, so paths a caller added belong to the
  // list until now.
  for (CStdString* path : m_aFiles) delete path;
  m_aFiles.clear();
  m_aUnspelt.clear();
}

void CFindFile::ClearBroswer() {
  // Only the pointers are dropped; the paths are not deleted, so whoever still holds them remains
  // their owner.
  m_aFiles.clear();
  m_aUnspelt.clear();
}

void CFindFile::AddFile(CStdString* path) { m_aFiles.push_back(path); }

int CFindFile::GetNumFile() const { return static_cast<int>(m_aFiles.size()); }

CStdString CFindFile::GetFile(int index) const {
  // at() throws std::out_of_range for a bad index; a null entry reads as an empty path.
  const CStdString* path = m_aFiles.at(static_cast<size_t>(index));
  return path != nullptr ? *path : CStdString();
}

// Only "/" separates folders here, so a path written with backslashes comes back whole.
CStdString CFindFile::GetFileName(int index) const { return After(GetFile(index), '/'); }

CStdString CFindFile::GetFileExt(int index) const { return After(GetFile(index), '.'); }

CStdString CFindFile::GetFileDir(int index) const {
  const CStdString path = GetFile(index);
  const char* last = std::strrchr(path.GetData(), '/');
  // Left keeps the slash, so "a/b/c.png" gives "a/b/"; a path without "/" gives an empty folder.
  return last != nullptr ? path.Left(static_cast<int>(last - path.GetData()) + 1) : CStdString();
}

}  // namespace SkyvaneLib
