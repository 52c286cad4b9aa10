#pragma once
// Findings about timing that cannot work as set, for the operator to see before the lasers
// fire. They only inform: nothing that the panel allows is refused because of them.
// Standard library only; the texts are Japanese, UTF-8.
#include "timing/TimingValues.h"

#include <string>
#include <string_view>
#include <vector>

enum class WarningKind {
    NotSendable,     // the value rule refuses a channel's timing or the frequency
    PastNextTrigger, // Hz/kHz: a pulse ends at or after the next trigger
    OnWithoutWidth,  // an output is on but its width is zero or below: no pulse comes out
    PivOrder,        // PIV mode: laser 2 fires at or before laser 1
    LaserOverlap,    // the two laser pulses overlap
};

enum class WarningSeverity {
    Warning, // it is sent, but the timing cannot work as it is meant to
    Error,   // the controller is not sent it
};

struct TimingWarning {
    WarningKind Kind;
    std::vector<int> Channels; // involved, in channel order (0 camera .. 4 AUX 2)
    WarningSeverity Severity;
    std::string Text;

    friend bool operator==(const TimingWarning &, const TimingWarning &) = default;
};

// The findings, errors first, then by kind in the order above and by channel. A channel whose
// timing the rule refuses gets only that finding (and the zero-width one): its other edges
// never reach the controller.
std::vector<TimingWarning> TimingWarningsOf(const TimingValues &values);

// The channels' names as the chart and the findings write them.
std::string_view ChannelLabel(int channel);
