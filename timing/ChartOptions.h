#pragma once
// What the operator tells the timing chart beyond the timing itself: the camera's
// frame-straddling figures, the delays of the camera's exposure and of the laser's light, the
// margin a light pulse needs inside its frame, the external clock's expected rate, and how many
// trigger periods to show. Kept in the settings file with the chart's place. Standard library only.
#include <cstdint>
#include <optional>
#include <string>

// A frame-straddling camera: frame 1 opens at the camera trigger (the camera channel's delay,
// plus the exposure-start delay when given) and stays open for the first exposure; after the
// interframe time frame 2 opens and stays open until frame 1 has been read out, which is taken as
// the rest of the trigger period.
struct CameraFrames {
    std::string Name;            // the camera (preset) as the operator names it, UTF-8
    int64_t Exposure1Counts = 0; // 0.1 us
    int64_t InterframeCounts = 0;
    friend bool operator==(const CameraFrames &, const CameraFrames &) = default;
};

inline constexpr int MaxChartPeriods = 10;

// A light pulse must lie this far inside its frame when the operator names no margin: 1 us, more
// than a camera's or a laser's own jitter, less than any interframe time.
inline constexpr int64_t DefaultFrameMarginCounts = 10;

struct ChartOptions {
    std::optional<CameraFrames> Frames;
    // What lies between an edge the controller sends and what it starts, in counts of 0.1 us:
    // the camera begins its exposure this long after its trigger (frame 1 opens then), and a
    // laser gives its light this long after its Q-switch (the AUX edge). Unset: at once.
    std::optional<int64_t> ExposureStartCounts;
    std::optional<int64_t> LightDelayCounts;
    // How far inside its frame each light pulse must lie (DefaultFrameMarginCounts when unset):
    // closer to an edge, the camera's and the laser's jitter lose the frame.
    std::optional<int64_t> FrameMarginCounts;
    // The rate of the external clock the operator expects, in millihertz, so that the period
    // checks apply with the external clock too (the divider counts on it).
    std::optional<int64_t> ExtClockMilliHz;
    int Periods = 1; // 1 .. MaxChartPeriods
    // Defaulted in ChartOptions.cpp, not here: inlined into a comparison with a temporary
    // (a test's ChartOptions()), GCC 12 at -O3 takes the empty optionals' payloads for read and
    // warns that they may be uninitialized.
    friend bool operator==(const ChartOptions &, const ChartOptions &);
};

// The margin a light pulse needs inside its frame.
int64_t FrameMarginOf(const ChartOptions &options);
