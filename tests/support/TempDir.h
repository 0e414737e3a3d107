// Scratch folders and whole-file reads for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh private folder, removed with everything in it when the object goes, whatever the test did.
class TempDir {
 public:
  enum class Where { Disk, Memory };
  // Memory puts the folder in /dev/shm when the machine has it (write-through files stay fast there).
  explicit TempDir(std::string_view prefix = "tessaly", Where where = Where::Disk);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path + "/" + rel
  std::string File(std::string_view rel) const;
  // Writes a file (making its folders) and returns its path.
  std::string Write(std::string_view rel, std::string_view bytes, int mode = 0644) const;
  std::string Write(std::string_view rel, const std::vector<unsigned char>& bytes, int mode = 0644) const;
  std::string MakeDir(std::string_view rel) const;
  std::string Read(std::string_view rel) const;

 private:
  std::string path_;
};

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes the bytes, replacing the file; false when it cannot be written.
bool WriteFile(const std::string& path, std::string_view bytes);

}  // namespace testsupport
