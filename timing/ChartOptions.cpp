#include "timing/ChartOptions.h"

bool operator==(const ChartOptions &, const ChartOptions &) = default;
