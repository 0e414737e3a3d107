/*
 * Sends the framework's trace log to trace.log in a memory-backed scratch folder for the object's
 * lifetime, then reads it back for assertions. Every query rereads the file through Text, which
 * flushes first while the trace is open, so results cover the lines written up to the call. Close
 * ends the trace only once, and the file stays readable until the folder goes.
 */
#include "support/TraceCapture.h"

#include <sstream>

#include "foundation/TraceFunc.h"

using SkyvaneLib::CStdString;
using SkyvaneLib::UITraceFunc;

namespace testsupport {

// dir_ is declared before path_, so the folder exists when path_ is built from it.
TraceCapture::TraceCapture() : dir_("trace", TempDir::Where::Memory), path_(dir_.File("trace.log")) {
  UITraceFunc::StartTrace_(CStdString(path_.c_str()));
}

TraceCapture::~TraceCapture() { Close(); }

void TraceCapture::Close() {
  if (open_) UITraceFunc::CloseTrace_();
  open_ = false;
}

std::string TraceCapture::Text() const {
  if (open_) UITraceFunc::Flush_();
  return ReadFile(path_);
}

std::vector<std::string> TraceCapture::Texts() const {
  std::istringstream in(Text());
  std::vector<std::string> texts;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t pos = 0;
    // Steps past three spaces; for example, "d t 12 Hello world" gives "Hello world". A line with
    // fewer than three spaces yields an empty text.
    for (int field = 0; field < 3 && pos != std::string::npos; ++field) {
      pos = line.find(' ', pos);
      if (pos != std::string::npos) ++pos;
    }
    texts.push_back(pos == std::string::npos ? std::string() : line.substr(pos));
  }
  return texts;
}

bool TraceCapture::Has(std::string_view text) const {
  for (const std::string& t : Texts())
    if (t == text) return true;
  return false;
}

bool TraceCapture::Contains(std::string_view part) const { return Text().find(part) != std::string::npos; }

int TraceCapture::Count(std::string_view part) const {
  const std::string text = Text();
  int n = 0;
  if (part.empty()) return 0;
  // Searching again from p + 1 counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

bool TraceCapture::HasFailure(std::string_view name, std::string_view message) const {
  const std::string prefix = std::string(name) + ".";
  for (const std::string& t : Texts()) {
    const size_t colon = t.find(": ");
    // The text must start with "<name>.", and everything after its first ": " must equal the
    // message exactly.
    if (t.rfind(prefix, 0) == 0 && colon != std::string::npos && t.compare(colon + 2, std::string::npos, message) == 0)
      return true;
  }
  return false;
}

}  // namespace testsupport
