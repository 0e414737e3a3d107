// INI files read and written with the calls of the profile functions, on a parsed copy of the file; with the
// cache on, up to three parsed files stay in memory and are written back when evicted or when the cache closes.
// Only an ordinary file of at most kMaxIniFileBytes is read; anything else named by the path reads as a missing
// file and is never written over (only a path where nothing exists gets a new file).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "plat/wintypes.h"

namespace SkyvaneLib {

// One section: its trimmed header line with the brackets (empty for the lines before any header) and its
// trimmed lines, comments included.
struct StSection {
  std::string header;
  std::vector<std::string> entries;
};

struct StFichierINI {
  std::string path;  // the full path
  std::vector<StSection> sections;
  bool incomplete = false;  // a line of the file could not be kept: the record is never written over it
};

struct StCacheEntry {
  StFichierINI* file = nullptr;
  bool modified = false;
  unsigned int uses = 0;
};

struct StCache {
  bool enabled = false;
  int count = 0;
  StCacheEntry entries[3];
};

// A setting's text taken whole as a decimal number from low to high (blanks around it allowed); false for an
// empty text, other characters, or a number out of range.
bool ParseIntSetting(const char* text, int low, int high, int& value);

class UIFileINI {
 public:
  static constexpr size_t kMaxIniFileBytes = size_t(1) << 20;

  UIFileINI();
  ~UIFileINI();  // frees cached files without writing them: owners close the cache first
  UIFileINI(const UIFileINI&) = delete;
  UIFileINI& operator=(const UIFileINI&) = delete;

  void InitialiseMemoireCacheFichierINI();
  void FermeMemoireCacheFichierINI();

  // The number of characters placed in out (at most size - 1, and nothing at all for a size of 0 or less).
  DWORD FastGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                    int size, const char* path);
  int FastGetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path);
  unsigned int FastGetPrivateProfileUint(const char* section, const char* key, int defaultValue, const char* path);
  double FastGetPrivateProfileDouble(const char* section, const char* key, double defaultValue, const char* path);
  float FastGetPrivateProfileFloat(const char* section, const char* key, float defaultValue, const char* path);

  bool FastWritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);
  bool FastWritePrivateProfileInt(const char* section, const char* key, int value, const char* path);
  bool FastWritePrivateProfileUint(const char* section, const char* key, unsigned int value, const char* path);
  bool FastWritePrivateProfileDouble(const char* section, const char* key, double value, const char* path);

  // Tabs, carriage returns and line feeds become blanks; true when one was replaced.
  static bool SupprimeCRLFTab(char* line);

  static std::atomic<int> m_NbInstance;

 private:
  StFichierINI* OpenFichierINI(const char* path);
  StFichierINI* CreateFichierINI(const char* path);
  bool WriteFichierINI(const StFichierINI* file);
  void CloseFichierINI(StFichierINI* file);
  StSection* GetSection(StFichierINI* file, const char* header);
  int GetNumeroEntree(const StSection* section, const char* text);
  static const char* SameBeginString(const char* line, const char* text);
  static bool SupprimeBlancDebutDeLigne(std::string& line);
  static bool SupprimeBlancFinDeLigne(std::string& line);
  static unsigned int atoul(const char* text);
  static std::string FullPath(const char* path);
  static std::string KeyText(const char* key);
  // Adds a read line to the file: a header starts a section, any other line joins the last one. A line that
  // cannot be copied for want of memory is traced and left out, and the file marked incomplete; false then.
  static bool lsStrdup(StFichierINI& file, const char* line);
  static bool Absent(const char* path);

  StFichierINI* OpenFichierINICache(const char* path, bool create);
  bool WriteFichierINICache(StFichierINI* file);
  void CloseFichierINICache(StFichierINI* file);
  void VideMemoireCacheFichierINI();

  StCache m_Cache;
};

}  // namespace SkyvaneLib
