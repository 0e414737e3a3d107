// The pictures the RTSP back-end sends, taken from the studio's RTSP section: mapped read-only once it exists,
// read without a lock as the studio writes it (a picture being replaced may come out torn, never out of bounds).
#pragma once

#include <memory>
#include <string>

#include "tools/shmread/LiveSection.h"

namespace SablewickLib {

class SectionFeed {
 public:
  explicit SectionFeed(std::string sectionName);
  ~SectionFeed();
  SectionFeed(const SectionFeed&) = delete;
  SectionFeed& operator=(const SectionFeed&) = delete;

  // The section's picture now: size and depth from its header, the rows from byte 54, all checked against the
  // section's size. False when there is nothing to send: no section yet, no picture published yet (the
  // section's 0xFF), or a header that does not describe a picture inside the section. Each fault is traced
  // once, when it begins; a good picture ends it.
  bool Take(shmread::Picture& out);

 private:
  void Report(const std::string& fault);

  std::string name_;
  std::unique_ptr<shmread::LiveSection> section_;  // null until the section could be opened
  std::string fault_;                              // the fault traced last, empty while pictures are good
};

}  // namespace SablewickLib
