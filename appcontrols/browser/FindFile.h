// The media file browser: picks files with the open, save and save-as dialogs or collects the media files of a
// chosen folder and its sub-folders, keeps their paths, splits them and reads a file's metadata (size from the
// file system, picture size of images from their header, picture size, duration and sound of video and audio
// files through the video file library). One thread uses an object at a time; the dialogs may run on any thread.
#pragma once

#include <string>
#include <vector>

#include "appcontrols/browser/TypeOnglet.h"
#include "foundation/StdString.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

enum EEnumTypeSearch {
  SEARCH_FOLDER = 0,
  SEARCH_OPEN_FILES = 1,
  SEARCH_SAVE = 2,
  SEARCH_SAVE_AS = 3,
};

// What GetInfoMetadata read; a field a kind does not read stays 0.
struct Metadata {
  int valid = 0;  // 1 when the file was read
  int width = 0;
  int height = 0;
  int sample_rate = 0;  // Hz
  int bit_rate = 0;     // kbit/s
  int channels = 0;
  double duration = 0.0;  // seconds
  int size = 0;           // bytes, at most INT_MAX
};

class CFindFile {
 public:
  CFindFile();
  // Frees the list's storage only: owners call CloseBroswer first.
  ~CFindFile();
  // A copy would share the paths the list owns.
  CFindFile(const CFindFile&) = delete;
  CFindFile& operator=(const CFindFile&) = delete;

  // The chosen folder, or the folder part of the chosen file(s); empty when cancelled. For save as,
  // defaultFileName (at least MAX_PATH characters) is the proposed name and receives the chosen one.
  CStdString OpenBroswer(HWND owner, EEnumTypeSearch search, EEnumTypeOnglet kind, char* defaultFileName = nullptr);
  // Forgets the folder and deletes every stored path.
  void CloseBroswer();
  // Forgets the stored paths without deleting them.
  void ClearBroswer();
  // The list takes the path over.
  void AddFile(CStdString* path);
  int GetNumFile() const;
  // An index outside the list throws std::out_of_range.
  CStdString GetFile(int index) const;
  CStdString GetFileName(int index) const;  // after the last "/"; the whole path without one
  CStdString GetFileDir(int index) const;   // up to and including the last "/"
  CStdString GetFileExt(int index) const;   // after the last "."; the whole path without one
  Metadata GetInfoMetadata(EEnumTypeOnglet kind, int index) const;
  // The files of the tab kind that were chosen or found but left out, because Windows-1252 cannot spell their
  // names or their folders' (no list could open them again): their paths, each such character shown as "?".
  const std::vector<CStdString>& GetUnspeltFiles() const { return m_aUnspelt; }

  // The extensions of a tab kind (lower case, without the dot); empty for kinds without files.
  static const std::vector<const char*>& Extensions(EEnumTypeOnglet kind);

 private:
  bool ProcessFindFile(EEnumTypeOnglet kind, bool recursive);
  bool Recurse(EEnumTypeOnglet kind, const CStdString& folder, const CStdString& pattern, bool recursive);
  // The kind's files of a folder (as the file system names it) whose name CP1252 cannot spell, into the unspelt
  // list under the name shown.
  void LeaveOut(const std::vector<const char*>& extensions, const std::string& onDisk, const std::string& shown);
  CStdString FileDialog(HWND owner, EEnumTypeSearch search, EEnumTypeOnglet kind, char* defaultFileName);
  CStdString FolderDialog(HWND owner);

  std::vector<CStdString*> m_aFiles;  // owned, except after ClearBroswer
  CStdString m_sFolder;               // the folder chosen last
  std::vector<CStdString> m_aUnspelt;
};

}  // namespace SkyvaneLib
