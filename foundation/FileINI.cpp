#include "foundation/FileINI.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

// Counts the live instances: up in the constructor, down in the destructor.
std::atomic<int> UIFileINI::m_NbInstance{0};

namespace {

constexpr int kLineBuffer = 1000;  // lines are read in pieces of at most 999 characters

bool Ignorable(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 7; }

// Copies text into out by the profile rule: whole when it fits, otherwise its first size - 1 characters.
DWORD Place(const char* text, char* out, int size) {
  // The copy returns its length, so 0 means an empty text, a null text or a missing buffer.
  if (!out || size <= 0) return 0;
  const size_t length = text ? std::strlen(text) : 0;
  // For example, "abcdef" with size 4 gives "abc" and returns 3, while with size 7 the whole text
  // fits and 6 is returned.
  const size_t n = length < static_cast<size_t>(size) ? length : static_cast<size_t>(size) - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

}  // namespace

// Leading blanks are skipped by strtoll and trailing spaces or tabs are accepted, so "42 " in
// 0..100 sets 42, while "42x", "" or 200 fail and leave value unchanged.
bool ParseIntSetting(const char* text, int low, int high, int& value) {
  if (!text) return false;
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

UIFileINI::UIFileINI() { ++m_NbInstance; }

UIFileINI::~UIFileINI() {
  for (int i = 0; i < m_Cache.count; ++i) CloseFichierINI(m_Cache.entries[i].file);
  --m_NbInstance;
}

void UIFileINI::InitialiseMemoireCacheFichierINI() { m_Cache.enabled = true; }

void UIFileINI::FermeMemoireCacheFichierINI() {
  if (!m_Cache.enabled) return;
  VideMemoireCacheFichierINI();
  for (int i = 0; i < m_Cache.count; ++i) {
    CloseFichierINI(m_Cache.entries[i].file);
    m_Cache.entries[i] = StCacheEntry();
  }
  m_Cache.count = 0;
  m_Cache.enabled = false;
}

// After this pass a line read from a file has no line feed left, which the section and entry code
// relies on.
bool UIFileINI::SupprimeCRLFTab(char* line) {
  bool replaced = false;
  for (char* p = line; p && *p; ++p) {
    if (*p == '\t' || *p == '\r' || *p == '\n') {
      *p = ' ';
      replaced = true;
    }
  }
  return replaced;
}

bool UIFileINI::SupprimeBlancDebutDeLigne(std::string& line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  line.erase(0, n);
  return n > 0;
}

bool UIFileINI::SupprimeBlancFinDeLigne(std::string& line) {
  size_t n = line.size();
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  const bool removed = n < line.size();
  line.resize(n);
  return removed;
}

unsigned int UIFileINI::atoul(const char* text) {
  unsigned int value = 0;
  // Reading stops at the first character that is not a digit, so "12a" gives 12 and "-5" gives 0.
  for (const char* p = text; p && *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
  return value;
}

// The absolute form of a path, "\" taken as "/"; the file need not exist.
std::string UIFileINI::FullPath(const char* path) {
  std::string p = path ? path : "";
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  // A relative path is joined to the working directory before "." and ".." are resolved; for
  // example "a/../b/./c" in "/home/x" becomes "/home/x/b/c".
  if (p.empty() || p[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd))) p = std::string(cwd) + "/" + p;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root stays at the root, so "/../etc" gives "/etc".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

bool UIFileINI::Absent(const char* path) {
  struct stat info;
  // Only a missing file counts as absent: any other stat error, such as a denied permission,
  // counts as present.
  return path && stat(plat::Cp1252ToUtf8(FullPath(path)).c_str(), &info) != 0 && errno == ENOENT;
}

std::string UIFileINI::KeyText(const char* key) {
  std::string k = key ? key : "";
  for (char& c : k) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  const size_t first = k.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  // Inner spaces are kept, so " my key " becomes "my key".
  return k.substr(first, k.find_last_not_of(' ') - first + 1);
}

bool UIFileINI::lsStrdup(StFichierINI& file, const char* text) {
  try {
    std::string line = text;
    SupprimeBlancFinDeLigne(line);
    SupprimeBlancDebutDeLigne(line);
    if (line.empty()) return true;
    // A line holding both a "[" and a "]" anywhere starts a new section, so such a value line also
    // starts one.
    if (line.find('[') != std::string::npos && line.find(']') != std::string::npos) {
      file.sections.push_back(StSection{std::move(line), {}});
      return true;
    }
    // Lines before the first section go into a section with an empty header.
    if (file.sections.empty()) file.sections.push_back(StSection{});
    file.sections.back().entries.push_back(std::move(line));
    return true;
  } catch (const std::bad_alloc&) {
    UITraceFunc::TraceAt("SkyvaneLib::UIFileINI::lsStrdup", __LINE__, "lsStrdup => Erreur d'allocation mémoire");
    file.incomplete = true;
    return false;
  }
}

StFichierINI* UIFileINI::OpenFichierINI(const char* path) {
  if (!path) return nullptr;
  std::unique_ptr<StFichierINI> file(new (std::nothrow) StFichierINI);
  std::vector<uint8_t> bytes;
  try {
    if (!file) return nullptr;
    file->path = FullPath(path);
  } catch (const std::bad_alloc&) {
    return nullptr;  // read as a file that is not there
  }
  // A missing file, a read error or a file over kMaxIniFileBytes all give null, which callers take
  // as a file that is not there.
  if (plat::ReadWholeFile(file->path.c_str(), kMaxIniFileBytes, bytes) != plat::FileRead::Ok) return nullptr;
  char buffer[kLineBuffer];
  size_t pos = 0;
  while (pos < bytes.size()) {
    // A line as a line reader of kLineBuffer characters gives it: up to and with its line feed, at most 999
    // characters, and read as text up to a NUL byte.
    size_t end = pos;
    // The loop copies the line feed with the line, and it stops at 999 bytes, so a longer line is
    // cut into several lines.
    while (end < bytes.size() && end - pos < kLineBuffer - 1 && bytes[end++] != '\n') {
    }
    std::memcpy(buffer, bytes.data() + pos, end - pos);
    // A NUL byte inside the piece ends its text when lsStrdup copies it into a string.
    buffer[end - pos] = '\0';
    pos = end;
    SupprimeCRLFTab(buffer);
    // A line memory fails is left out; the read goes on with the next one.
    lsStrdup(*file, buffer);
  }
  return file.release();
}

// Only the object is made; nothing exists on disk until it is written.
StFichierINI* UIFileINI::CreateFichierINI(const char* path) {
  if (!path) return nullptr;
  auto* file = new (std::nothrow) StFichierINI;
  if (file) file->path = FullPath(path);
  return file;
}

bool UIFileINI::WriteFichierINI(const StFichierINI* file) {
  if (file && file->incomplete) return false;  // it would lose the lines left out
  // A file with no sections leaves the disk untouched and still counts as written.
  if (!file || file->sections.empty()) return true;
  plat::FilePtr owner(plat::OpenFile(file->path.c_str(), "wb"));
  if (!owner) return false;
  FILE* f = owner.get();
  // Text mode of the system the files come from: every line end, inner ones included, is CR LF.
  auto putLine = [f](const std::string& line) {
    for (char c : line) {
      if (c == '\n') std::fputc('\r', f);
      std::fputc(c, f);
    }
    std::fputs("\r\n", f);
  };
  for (const StSection& section : file->sections) {
    putLine(section.header);
    for (const std::string& entry : section.entries) putLine(entry);
    // Each section is followed by a blank line, and a section with an empty header starts with a
    // blank line too.
    putLine("");
  }
  const bool ok = !std::ferror(f);
  // The result is true only when no write error was seen and the close, which flushes, also
  // succeeds.
  return std::fclose(owner.release()) == 0 && ok;
}

void UIFileINI::CloseFichierINI(StFichierINI* file) { delete file; }

// Matches text as a prefix of line with case ignored and whitespace, and code 7, skipped on both
// sides, then returns where the match ends in line. For example, line "Key = v" and text "key="
// give " v", while "Keyboard=1" gives null.
const char* UIFileINI::SameBeginString(const char* line, const char* text) {
  if (!line || !text) return nullptr;
  const char* l = line;
  const char* t = text;
  for (;;) {
    while (*t && Ignorable(static_cast<unsigned char>(*t))) ++t;
    if (!*t) return l;
    while (*l && Ignorable(static_cast<unsigned char>(*l))) ++l;
    if (!*l) return nullptr;
    if (std::toupper(static_cast<unsigned char>(*l)) != std::toupper(static_cast<unsigned char>(*t))) return nullptr;
    ++l;
    ++t;
  }
}

StSection* UIFileINI::GetSection(StFichierINI* file, const char* header) {
  if (!file) return nullptr;
  for (StSection& section : file->sections) {
    // The first header that begins with the wanted one wins, so "[a] ; note" matches "[a]" but
    // "[ab]" does not.
    if (SameBeginString(section.header.c_str(), header)) return &section;
  }
  return nullptr;
}

int UIFileINI::GetNumeroEntree(const StSection* section, const char* text) {
  if (!section) return -1;
  for (size_t i = 0; i < section->entries.size(); ++i) {
    if (SameBeginString(section->entries[i].c_str(), text)) return static_cast<int>(i);
  }
  return -1;
}

StFichierINI* UIFileINI::OpenFichierINICache(const char* path, bool create) {
  // Only where nothing exists: what could not be read (a FIFO, a device, a huge file) is not written over.
  create = create && Absent(path);
  if (!m_Cache.enabled) {
    StFichierINI* file = OpenFichierINI(path);
    if (!file && create) file = CreateFichierINI(path);
    return file;
  }
  // Paths compare exactly: two names that differ only in case are two files here.
  const std::string full = FullPath(path);
  // A hit adds one use and hands back the object the cache already owns.
  for (int i = 0; i < m_Cache.count; ++i) {
    if (m_Cache.entries[i].file->path == full) {
      ++m_Cache.entries[i].uses;
      return m_Cache.entries[i].file;
    }
  }
  StFichierINI* file = OpenFichierINI(path);
  if (!file && create) file = CreateFichierINI(path);
  if (!file) return nullptr;
  // The cache holds at most three files; when all three are taken one is evicted.
  if (m_Cache.count < 3) {
    m_Cache.entries[m_Cache.count++] = StCacheEntry{file, false, 1};
    return file;
  }
  // The victim is the last entry used less than entry 0, or entry 0 itself.
  int victim = 0;
  for (int i = 1; i < 3; ++i) {
    // For example, uses {5, 2, 3} first picks entry 1, then entry 2, so entry 2 is evicted.
    if (m_Cache.entries[i].uses < m_Cache.entries[0].uses) victim = i;
  }
  StCacheEntry& entry = m_Cache.entries[victim];
  if (entry.modified) {
    // A modified victim is written to disk before it is closed, so its changes are kept.
    WriteFichierINI(entry.file);
    entry.modified = false;
  }
  CloseFichierINI(entry.file);
  entry = StCacheEntry{file, false, 1};
  return file;
}

// Without the cache the file is written now, and the result says whether it was; with it, later.
bool UIFileINI::WriteFichierINICache(StFichierINI* file) {
  if (!m_Cache.enabled) return WriteFichierINI(file);
  for (int i = 0; i < m_Cache.count; ++i) {
    // Only marks the entry: the write happens in VideMemoireCacheFichierINI,
    // FermeMemoireCacheFichierINI or at eviction. Closing the object in the destructor does not
    // write it.
    if (m_Cache.entries[i].file == file) m_Cache.entries[i].modified = true;
  }
  return true;
}

void UIFileINI::CloseFichierINICache(StFichierINI* file) {
  // With the cache on, the object stays owned by the cache until eviction,
  // FermeMemoireCacheFichierINI or the destructor.
  if (!m_Cache.enabled) CloseFichierINI(file);
}

void UIFileINI::VideMemoireCacheFichierINI() {
  for (int i = 0; i < m_Cache.count; ++i) {
    if (m_Cache.entries[i].modified) {
      WriteFichierINI(m_Cache.entries[i].file);
      m_Cache.entries[i].modified = false;
    }
  }
}

DWORD UIFileINI::FastGetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                             char* out, int size, const char* path) {
  if (!out || size <= 0) return 0;
  // The default goes into out first, so out holds a text on every return that had a buffer.
  DWORD result = Place(defaultValue, out, size);
  if (!section || !key) return result;
  std::string header, keyText;
  StFichierINI* file = nullptr;
  try {
    header = std::string("[") + section + "]";
    keyText = KeyText(key) + "=";
    file = OpenFichierINICache(path, false);
  } catch (const std::bad_alloc&) {
    return result;  // memory that runs out reads as a missing file: the default
  }
  if (!file) return result;
  const StSection* found = GetSection(file, header.c_str());
  const int index = GetNumeroEntree(found, keyText.c_str());
  if (index >= 0) {
    // The match was already found by GetNumeroEntree, so value is not null here.
    const char* value = SameBeginString(found->entries[index].c_str(), keyText.c_str());
    while (*value == ' ' || *value == '\t') ++value;
    result = Place(value, out, size);
  }
  CloseFichierINICache(file);
  return result;
}

int UIFileINI::FastGetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
  char value[20];
  // The buffer holds at most 19 characters. An empty value such as "key=" gives length 0, so the
  // default is used, while "abc" gives atoi's 0.
  return FastGetPrivateProfileString(section, key, "", value, sizeof(value), path) ? std::atoi(value) : defaultValue;
}

unsigned int UIFileINI::FastGetPrivateProfileUint(const char* section, const char* key, int defaultValue,
                                                  const char* path) {
  char value[20];
  return FastGetPrivateProfileString(section, key, "", value, sizeof(value), path)
             ? atoul(value)
             : static_cast<unsigned int>(defaultValue);
}

double UIFileINI::FastGetPrivateProfileDouble(const char* section, const char* key, double defaultValue,
                                              const char* path) {
  char value[20];
  return FastGetPrivateProfileString(section, key, "", value, sizeof(value), path) ? std::atof(value) : defaultValue;
}

float UIFileINI::FastGetPrivateProfileFloat(const char* section, const char* key, float defaultValue,
                                            const char* path) {
  char value[20];
  return FastGetPrivateProfileString(section, key, "", value, sizeof(value), path)
             ? static_cast<float>(std::atof(value))
             : defaultValue;
}

bool UIFileINI::FastWritePrivateProfileString(const char* section, const char* key, const char* value,
                                              const char* path) {
  static const char kName[] = "SkyvaneLib::UIFileINI::FastWritePrivateProfileString";
  if (!section || !key || !path) return false;
  StFichierINI* file = nullptr;
  try {
    // Creation is asked for, but OpenFichierINICache allows it only when no file exists at path.
    file = OpenFichierINICache(path, true);
  } catch (const std::bad_alloc&) {
    UITraceFunc::TraceAt(kName, __LINE__, "FastWritePrivateProfileString => Allocation mémoire impossible");
    return false;
  }
  if (!file) {
    UITraceFunc::TraceAt(kName, __LINE__, "FastWritePrivateProfileString => Ouverture du fichier ini impossible");
    return false;
  }
  if (file->incomplete) {
    // Read in part for want of memory: written back, it would lose what was left out.
    UITraceFunc::TraceAt(kName, __LINE__, "FastWritePrivateProfileString => Allocation mémoire impossible");
    CloseFichierINICache(file);
    return false;
  }
  try {
    const std::string header = std::string("[") + section + "]";
    const std::string keyText = KeyText(key) + "=";
    // The line is always written as "key=value", with no spaces around the "=".
    const std::string line = keyText + (value ? value : "");
    StSection* found = GetSection(file, header.c_str());
    if (found) {
      const int index = GetNumeroEntree(found, keyText.c_str());
      if (index >= 0) {
        // An existing entry is replaced where it stands; a new key goes to the end of its section,
        // and a new section goes to the end of the file.
        found->entries[index] = line;
      } else {
        found->entries.push_back(line);
      }
    } else {
      file->sections.push_back(StSection{header, {line}});
    }
  } catch (const std::bad_alloc&) {
    UITraceFunc::TraceAt(kName, __LINE__, "FastWritePrivateProfileString => Allocation mémoire impossible");
    CloseFichierINICache(file);
    return false;
  }
  bool written = false;
  try {
    // With the cache on, true means only that the file is marked for a later write.
    written = WriteFichierINICache(file);
  } catch (const std::bad_alloc&) {
    // not written
  }
  CloseFichierINICache(file);
  if (!written) {
    UITraceFunc::TraceAt(kName, __LINE__, "FastWritePrivateProfileString => Ouverture du fichier ini impossible");
    return false;
  }
  return true;
}

bool UIFileINI::FastWritePrivateProfileInt(const char* section, const char* key, int value, const char* path) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d", value);
  return FastWritePrivateProfileString(section, key, text, path);
}

bool UIFileINI::FastWritePrivateProfileUint(const char* section, const char* key, unsigned int value,
                                            const char* path) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u", value);
  return FastWritePrivateProfileString(section, key, text, path);
}

bool UIFileINI::FastWritePrivateProfileDouble(const char* section, const char* key, double value,
                                              const char* path) {
  char text[64];
  // "%g" keeps six significant digits, so 3.14159265 is stored as "3.14159".
  std::snprintf(text, sizeof(text), "%g", value);
  return FastWritePrivateProfileString(section, key, text, path);
}

}  // namespace SkyvaneLib
