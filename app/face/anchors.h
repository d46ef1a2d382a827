#pragma once
// The detector's 3,160 anchor boxes over its 320 × 240 input.
#include <array>
#include <vector>

namespace darnovi {

// [cx, cy, w, h]: cx and w as fractions of the input width, cy and h of the input height.
using Anchor = std::array<double, 4>;

inline constexpr int kAnchorCount = 3160;

// Three levels (strides 8, 16 and 32), two box sizes per cell, level by level, row by row, column by column.
// Built at the first call; every call answers the same table. Thread-safe.
const std::vector<Anchor>& generateAnchors2();

}  // namespace darnovi
