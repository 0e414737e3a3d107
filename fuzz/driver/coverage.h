// Edge coverage of the instrumented code (-fsanitize-coverage=trace-pc): every basic block calls the hook, and
// the pair (previous block, this block) counts in a byte map, as AFL does. Hit counts are folded into buckets
// (1, 2, 3, 4-7, 8-15, 16-31, 32-127, 128+), so a loop running more often is news too.
#pragma once

#include <cstddef>

namespace fuzzdriver {

void ResetCoverage();
// Folds this run's map into what was seen so far; returns how many (edge, bucket) pairs are new.
std::size_t MergeCoverage();
// Edges seen at least once since the start.
std::size_t EdgesSeen();

}  // namespace fuzzdriver
