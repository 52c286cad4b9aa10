#include "timing/TimingWarnings.h"

#include "timing/ChartScale.h"
#include "timing/OutputRule.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 5> Labels = {"カメラ", "レーザー1", "レーザー2", "AUX1",
                                                    "AUX2"};

std::string Label(int channel) {
    return std::string(ChannelLabel(channel));
}

std::string RefusalTextOf(ChannelRefusal refusal) {
    switch (refusal) {
    case ChannelRefusal::NegativeDelay:
        return "ディレーがマイナスです";
    case ChannelRefusal::DelayOutOfRange:
        return "ディレーが大きすぎます";
    case ChannelRefusal::EndOutOfRange:
        return "ディレー+パルス幅が大きすぎます";
    default:
        return "設定値が範囲外です";
    }
}

// The count's value as double (the limit of its sign when it is not exact).
double Counts(TimingCount c) {
    return static_cast<double>(c.Value());
}

std::string Time(double counts) {
    return FormatTimeCount(counts);
}

// A PIV value the output rule refuses: the channels it is taken from and what it says.
TimingWarning PivRefusalOf(PivValue value, TimingCount count) {
    const bool negative = count.Negative();
    const std::string tail = "。出力をONにできません。";
    switch (value) {
    case PivValue::Laser1Lead:
        return {WarningKind::SwitchOnRefused,
                {1, 3},
                WarningSeverity::Error,
                (negative
                     ? "AUX1がレーザー1より前です (AUX1 − レーザー1 = " + Time(Counts(count)) + ")"
                     : std::string("AUX1 − レーザー1 が大きすぎます")) +
                    tail};
    case PivValue::Laser2Lead:
        return {WarningKind::SwitchOnRefused,
                {2, 4},
                WarningSeverity::Error,
                (negative
                     ? "AUX2がレーザー2より前です (AUX2 − レーザー2 = " + Time(Counts(count)) + ")"
                     : std::string("AUX2 − レーザー2 が大きすぎます")) +
                    tail};
    case PivValue::LightInterval:
        return {WarningKind::SwitchOnRefused,
                {3, 4},
                WarningSeverity::Error,
                (negative ? "AUX2がAUX1より前です (Δt = " + Time(Counts(count)) + ")"
                          : std::string("Δt (AUX2 − AUX1) が大きすぎます")) +
                    tail};
    case PivValue::Aux1Delay:
        break;
    }
    return {WarningKind::SwitchOnRefused,
            {3},
            WarningSeverity::Error,
            "AUX1: " + std::string(negative ? "ディレーがマイナスです" : "ディレーが大きすぎます") +
                tail};
}

// " [出力OFF: AUX1, AUX2]" for the channels of `channels` whose output is off; empty when all are
// on.
std::string OffNote(const TimingValues &values, const std::vector<int> &channels) {
    std::string names;
    for (int ch : channels)
        if (!values.OutputOn[static_cast<size_t>(ch)])
            names += (names.empty() ? "" : ", ") + Label(ch);
    return names.empty() ? std::string() : " [出力OFF: " + names + "]";
}

} // namespace

std::string_view ChannelLabel(int channel) {
    return channel >= 0 && channel < 5 ? Labels[static_cast<size_t>(channel)] : "";
}

std::vector<TimingWarning> TimingWarningsOf(const TimingValues &values,
                                            const ChartOptions &options) {
    std::vector<TimingWarning> found;
    std::array<bool, 5> sendable{true, true, true, true, true};

    // Every refusal of a switch-on, in the rule's order: the frequency, the channels, the PIV
    // values. The value rule's refusals were these findings before the output rule took them in.
    std::vector<TimingWarning> refusedPiv;
    bool frequencyOutOfRange = false;
    for (const SwitchOnRefusal &refusal : SwitchOnRefusalsOf(SwitchOnCountsOf(values))) {
        switch (refusal.Block) {
        case SwitchOnBlock::Channel:
            sendable[static_cast<size_t>(refusal.Index)] = false;
            found.push_back({WarningKind::NotSendable,
                             {refusal.Index},
                             WarningSeverity::Error,
                             Label(refusal.Index) + ": " + RefusalTextOf(refusal.Why) +
                                 "。コントローラに送信できません。"});
            break;
        case SwitchOnBlock::FrequencyOutOfRange:
            frequencyOutOfRange = true;
            break;
        case SwitchOnBlock::NegativeFrequency:
            refusedPiv.push_back({WarningKind::SwitchOnRefused,
                                  {0},
                                  WarningSeverity::Error,
                                  "内部周波数がマイナスです (" + FormatFrequency(values) +
                                      ")。出力をONにできません。"});
            break;
        case SwitchOnBlock::Piv:
            refusedPiv.push_back(PivRefusalOf(static_cast<PivValue>(refusal.Index), refusal.Value));
            break;
        }
    }
    if (frequencyOutOfRange)
        // The frequency goes out with the camera's timing.
        found.push_back({WarningKind::NotSendable,
                         {0},
                         WarningSeverity::Error,
                         "内部周波数が大きすぎます。コントローラに送信できません。"});
    // A PIV value taken from a channel that is refused itself says nothing more.
    for (const TimingWarning &w : refusedPiv)
        if (std::all_of(w.Channels.begin(), w.Channels.end(),
                        [&](int ch) { return sendable[static_cast<size_t>(ch)]; }) ||
            w.Channels == std::vector<int>{0})
            found.push_back(w);
    // At least one finding for each refusal: a value refused only with its channel shows there.

    if (values.Mode != FrequencyMode::Ext) {
        const std::optional<int64_t> sent = SentFrequencyMilliHz(values);
        if (sent && *sent == 0 && !values.CameraFreqMilliHz.Negative())
            found.push_back({WarningKind::NoTrigger,
                             {0},
                             WarningSeverity::Warning,
                             "内部トリガーの周波数が 0 Hz です (送信 F " +
                                 SentFrequencyNumber(*SendableFrequencyOf(values)) +
                                 ")。トリガーが出ないので、どのパルスも出ません。"});
    }

    if (const std::optional<TriggerPeriod> period = TriggerPeriodOf(values, options)) {
        // delay + width >= period, compared in whole counts: the end reaches the next trigger
        // when it is at least the period rounded up.
        const int64_t periodCeil = period->CeilCounts();
        for (int ch = 0; ch < 5; ++ch) {
            const auto c = static_cast<size_t>(ch);
            if (!sendable[c]) continue;
            const TimingCount end = values.ChannelDelay[c] + values.PulseWidth[c];
            const int64_t latest = std::max(values.ChannelDelay[c].Value(), end.Value());
            if (latest >= periodCeil)
                found.push_back({WarningKind::PastNextTrigger,
                                 {ch},
                                 WarningSeverity::Warning,
                                 Label(ch) + ": パルスの終わり (" +
                                     Time(static_cast<double>(latest)) + ") が次のトリガー (周期 " +
                                     Time(period->Counts()) + ") 以降です。" +
                                     OffNote(values, {ch})});
        }
    }

    for (int ch = 0; ch < 5; ++ch) {
        const auto c = static_cast<size_t>(ch);
        if (values.OutputOn[c] && values.PulseWidth[c].Value() <= 0)
            found.push_back({WarningKind::OnWithoutWidth,
                             {ch},
                             WarningSeverity::Warning,
                             Label(ch) + ": 出力がONですが、パルス幅が " +
                                 Time(Counts(values.PulseWidth[c])) + " なのでパルスが出ません。"});
    }

    // The light pulses are the AUX outputs (the Q-switches); the lamps (laser 1 and 2) may fire
    // in any order. A negative delta t is refused above.
    const TimingCount aux1 = values.ChannelDelay[3], aux2 = values.ChannelDelay[4];
    if (values.PivMode && sendable[3] && sendable[4] && aux2 == aux1.Value())
        found.push_back({WarningKind::LightOrder,
                         {3, 4},
                         WarningSeverity::Warning,
                         "PIVモード: Δt = 0 µs: 2つの光パルス (AUX1, AUX2) が同時に出ます。" +
                             OffNote(values, {3, 4})});

    // A Q-switch fired together with its lamp finds nothing pumped: no light comes out. One
    // before its lamp is refused above.
    for (int laser = 1; laser <= 2; ++laser) {
        const auto lamp = static_cast<size_t>(laser), light = lamp + 2;
        if (values.PivMode && sendable[lamp] && sendable[light] &&
            values.ChannelDelay[light] == values.ChannelDelay[lamp].Value()) {
            const std::vector<int> channels{laser, laser + 2};
            found.push_back({WarningKind::NoLampLead, channels, WarningSeverity::Warning,
                             "PIVモード: " + Label(laser + 2) + "の光が" + Label(laser) +
                                 "のランプと同時です (ランプ→光 0 µs)。" +
                                 OffNote(values, channels)});
        }
    }

    if (const std::optional<FrameTimes> frames = FrameTimesOf(values, options);
        frames && sendable[0]) {
        if (sendable[3]) {
            const double pulse1 = Counts(aux1);
            if (pulse1 < frames->Frame1Start || pulse1 >= frames->Frame1End)
                found.push_back({WarningKind::OutsideFrame,
                                 {0, 3},
                                 WarningSeverity::Warning,
                                 "光パルス1 (AUX1 " + Time(pulse1) + ") がフレーム1 (" +
                                     Time(frames->Frame1Start) + " – " + Time(frames->Frame1End) +
                                     ") の外です。" + OffNote(values, {0, 3})});
        }
        if (sendable[4]) {
            const double pulse2 = Counts(aux2);
            if (pulse2 < frames->Frame2Start || pulse2 >= frames->Frame2End)
                found.push_back({WarningKind::OutsideFrame,
                                 {0, 4},
                                 WarningSeverity::Warning,
                                 "光パルス2 (AUX2 " + Time(pulse2) + ") がフレーム2 (" +
                                     Time(frames->Frame2Start) + " から) の外です。" +
                                     OffNote(values, {0, 4})});
        }
    }
    return found; // the errors were found first
}
