// The trace log captured for a test: every line written while the object lives goes to a private file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {

class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();  // closes the log
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  const std::string& path() const { return path_; }
  // Stops the capture early (later lines are lost); reading still works.
  void Close();
  // The file as written so far.
  std::string Text() const;
  // The text of every line, without its date, time and thread fields.
  std::vector<std::string> Texts() const;
  bool Has(std::string_view text) const;          // a line whose text is exactly this
  bool Contains(std::string_view part) const;     // anywhere in the file
  int Count(std::string_view part) const;         // occurrences anywhere in the file
  // A failure line "<name>.<source line>: <message>".
  bool HasFailure(std::string_view name, std::string_view message) const;

 private:
  TempDir dir_;
  std::string path_;
  bool open_ = true;
};

}  // namespace testsupport
