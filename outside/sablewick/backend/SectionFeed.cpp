#include "outside/sablewick/backend/SectionFeed.h"

#include <utility>

#include "foundation/TraceFunc.h"

namespace SablewickLib {

using SkyvaneLib::UITraceFunc;

SectionFeed::SectionFeed(std::string sectionName) : name_(std::move(sectionName)) {}

SectionFeed::~SectionFeed() = default;

bool SectionFeed::Take(shmread::Picture& out) {
  std::string why;
  if (!section_) {
    // The studio makes the section when its live page opens, which may be after viewers come.
    auto section = std::make_unique<shmread::LiveSection>();
    if (!section->Open(name_, &why)) {
      Report("no section: " + why);
      return false;
    }
    section_ = std::move(section);
  }
  switch (section_->Read(out, &why)) {
    case shmread::Parse::Ok: fault_.clear(); return true;
    case shmread::Parse::Empty:  // not live yet: nothing to say
      fault_.clear();
      return false;
    case shmread::Parse::Bad: Report("picture not sent: " + why); return false;
  }
  return false;
}

void SectionFeed::Report(const std::string& fault) {
  if (fault == fault_) return;
  fault_ = fault;
  UITraceFunc::TraceAt("SablewickLib::SectionFeed::Take", __LINE__, "Sablewick: section \"%s\": %s", name_.c_str(),
                       fault.c_str());
}

}  // namespace SablewickLib
