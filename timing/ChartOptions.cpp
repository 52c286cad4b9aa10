/*
 * Compares options memberwise and defaults an unset margin; zero stays zero.
 */
#include "timing/ChartOptions.h"

bool operator==(const ChartOptions &, const ChartOptions &) = default;

int64_t FrameMarginOf(const ChartOptions &options) {
    return options.FrameMarginCounts.value_or(DefaultFrameMarginCounts);
}
