// The editor's conversions from doubles to ints: truncation toward zero, as the editor's formulas ask, but
// saturated at the int range (and 0 for not-a-number), since a zoom of 0 divides page units by zero.
#pragma once

#include <climits>
#include <cmath>

namespace SkyvaneLib {
namespace diagram {

inline int ToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// int(v + 0.5), saturated.
inline int ToIntRounded(double v) { return ToInt(v + 0.5); }

}  // namespace diagram
}  // namespace SkyvaneLib
