// What a fuzz target may give the driver besides LLVMFuzzerTestOneInput: words its parser looks for, so that
// mutations meet them sooner. A target defines FUZZ_DICTIONARY once.
#pragma once

#include <string>
#include <vector>

namespace fuzzdriver {
std::vector<std::string> TargetDictionary();
}

#define FUZZ_DICTIONARY(...) \
  std::vector<std::string> fuzzdriver::TargetDictionary() { return {__VA_ARGS__}; }
