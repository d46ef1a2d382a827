/*
 * Builds the detector's anchor table once; its order must match the order of the model's output
 * values, since both are read by the same index.
 */
#include "face/anchors.h"

namespace darnovi {

namespace {

std::vector<Anchor> buildAnchors() {
    struct Level {
        int stride;
        int sizes[2][2];  // width × height in input pixels
    };
    static constexpr Level kLevels[] = {
        {8, {{17, 13}, {38, 28}}},
        {16, {{98, 74}, {161, 119}}},
        {32, {{217, 171}, {299, 234}}},
    };
    std::vector<Anchor> anchors;
    anchors.reserve(kAnchorCount);
    for (const Level& level : kLevels) {
        const int columns = 320 / level.stride;
        // Rounded up: 240 / 32 = 7.5 gives 8 rows. The levels then hold 2400, 600 and 160 boxes,
        // together kAnchorCount.
        const int rows = (240 + level.stride - 1) / level.stride;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                for (const auto& size : level.sizes)
                    anchors.push_back({(c + 0.5) * level.stride / 320.0, (r + 0.5) * level.stride / 240.0,
                                       size[0] / 320.0, size[1] / 240.0});
    }
    return anchors;
}

}  // namespace

const std::vector<Anchor>& generateAnchors2() {
    static const std::vector<Anchor> anchors = buildAnchors();
    return anchors;
}

}  // namespace darnovi
