#include "timing/TimingWarnings.h"

#include "timing/ChartScale.h"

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

} // namespace

std::string_view ChannelLabel(int channel) {
    return channel >= 0 && channel < 5 ? Labels[static_cast<size_t>(channel)] : "";
}

std::vector<TimingWarning> TimingWarningsOf(const TimingValues &values) {
    std::vector<TimingWarning> found;
    std::array<bool, 5> sendable{};
    for (int ch = 0; ch < 5; ++ch) {
        const ChannelRefusal refusal = CheckChannel(values, ch);
        sendable[static_cast<size_t>(ch)] = refusal == ChannelRefusal::None;
        if (refusal != ChannelRefusal::None)
            found.push_back(
                {WarningKind::NotSendable,
                 {ch},
                 WarningSeverity::Error,
                 Label(ch) + ": " + RefusalTextOf(refusal) + "。コントローラに送信できません。"});
    }
    if (CheckFrequency(values) == FrequencyRefusal::OutOfRange)
        // The frequency goes out with the camera's timing.
        found.push_back({WarningKind::NotSendable,
                         {0},
                         WarningSeverity::Error,
                         "内部周波数が大きすぎます。コントローラに送信できません。"});

    if (values.Mode != FrequencyMode::Ext && FrequencySendable(values.CameraFreqMilliHz) &&
        values.CameraFreqMilliHz.Value() > 0) {
        // delay + width >= 1e10 / mHz, compared in whole counts: the end reaches the next
        // trigger when it is at least the period rounded up.
        const int64_t milliHz = values.CameraFreqMilliHz.Value();
        const int64_t periodCeil = (10'000'000'000 + milliHz - 1) / milliHz;
        for (int ch = 0; ch < 5; ++ch) {
            const auto c = static_cast<size_t>(ch);
            if (!sendable[c]) continue;
            const TimingCount end = values.ChannelDelay[c] + values.PulsWidth[c];
            const int64_t latest = std::max(values.ChannelDelay[c].Value(), end.Value());
            if (latest >= periodCeil)
                found.push_back(
                    {WarningKind::PastNextTrigger,
                     {ch},
                     WarningSeverity::Warning,
                     Label(ch) + ": パルスの終わり (" +
                         FormatTimeCount(static_cast<double>(latest)) + ") が次のトリガー (周期 " +
                         FormatTimeCount(1e10 / static_cast<double>(milliHz)) + ") 以降です。"});
        }
    }

    for (int ch = 0; ch < 5; ++ch) {
        const auto c = static_cast<size_t>(ch);
        if (values.OutputOn[c] && values.PulsWidth[c].Value() <= 0)
            found.push_back({WarningKind::OnWithoutWidth,
                             {ch},
                             WarningSeverity::Warning,
                             Label(ch) + ": 出力がONですが、パルス幅が " +
                                 FormatTimeCount(Counts(values.PulsWidth[c])) +
                                 " なのでパルスが出ません。"});
    }

    const bool lasersSendable = sendable[1] && sendable[2];
    const TimingCount laser1 = values.ChannelDelay[1], laser2 = values.ChannelDelay[2];
    if (values.PivMode && lasersSendable && laser2.Value() <= laser1.Value())
        found.push_back({WarningKind::PivOrder,
                         {1, 2},
                         WarningSeverity::Warning,
                         "PIVモード: レーザー2がレーザー1と同時かそれより前に発光します (間隔 " +
                             FormatTimeCount(Counts(laser2 - laser1)) + ")。"});

    if (lasersSendable) {
        // Half-open pulses [delay, delay + width): one that ends where the other starts does
        // not overlap it, and a pulse without width overlaps nothing.
        const int64_t start1 = laser1.Value(), end1 = (laser1 + values.PulsWidth[1]).Value();
        const int64_t start2 = laser2.Value(), end2 = (laser2 + values.PulsWidth[2]).Value();
        if (start1 < end1 && start2 < end2 && start1 < end2 && start2 < end1)
            found.push_back({WarningKind::LaserOverlap,
                             {1, 2},
                             WarningSeverity::Warning,
                             "レーザー1とレーザー2のパルスが重なっています。"});
    }
    return found; // the errors (NotSendable) were found first
}
