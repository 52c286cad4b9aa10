#pragma once
// Findings about timing that cannot work as set, for the operator to see before the lasers
// fire. They only inform: what the panel refuses is refused by the output rule
// (timing/OutputRule.h), whose every refusal is a finding here too. Standard library only; the
// texts are Japanese, UTF-8, all in one table of TimingWarnings.cpp, translated where asked.
#include "timing/ChartOptions.h"
#include "timing/ChartScale.h"
#include "timing/TimingValues.h"
#include "timing/Translatable.h"

#include <string>
#include <string_view>
#include <vector>

enum class WarningKind {
    NotSendable,     // the value rule refuses a channel's timing or the frequency
    SwitchOnRefused, // a negative frequency or PIV value: no output can be switched on
    NoTrigger,       // Hz/kHz: the frequency sent is 0, so the controller never triggers
    PastNextTrigger, // a pulse ends at or after the next trigger
    OnWithoutWidth,  // an output is on but its width is zero or below: no pulse comes out
    LightOrder,      // PIV mode: the second light pulse fires together with the first (dt 0)
    NoLampLead,      // PIV mode: a light pulse fires together with its lamp (nothing pumped yet)
    OutsideFrame,    // camera frames given: light pulse 1 not in frame 1 or pulse 2 not in frame 2
    NearFrameEdge,   // a light pulse in its frame, but nearer an edge than the margin
};

enum class WarningSeverity {
    Warning, // it is sent, but the timing may not work as it is meant to
    Error,   // the controller is not sent it, no output can be switched on with it, or a light
             // pulse misses its frame (the image pair is lost)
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
// never reach the controller. While an output is on, a refusal says that the controller keeps
// the timing last sent (the panel sends no refused value then). Pulses on separate outputs
// never collide, so none is judged against another but the two light pulses. A finding about an
// output that is off says so. Times are written in `unit` (the unit of the view showing them),
// or without one each in the unit that suits it; either way exact to 0.1 us. The texts are the
// Japanese source texts, or their translation by `translation` (context "TimingWarnings").
std::vector<TimingWarning> TimingWarningsOf(const TimingValues &values,
                                            const ChartOptions &options = {},
                                            std::optional<TimeUnit> unit = std::nullopt,
                                            const TextTranslation &translation = {});

// The channels' names as the chart and the findings write them (the source texts of context
// "TimingWarnings").
std::string_view ChannelLabel(int channel);
