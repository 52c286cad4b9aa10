#include "timing/TimingWarnings.h"

#include "timing/OutputRule.h"
#include "timing/Translatable.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// The context of the findings' texts for the translation tools.
constexpr char Context[] = "TimingWarnings";

constexpr std::array<const char *, 5> Labels = {
    TRANSLATABLE("TimingWarnings", "カメラ"), TRANSLATABLE("TimingWarnings", "レーザー1"),
    TRANSLATABLE("TimingWarnings", "レーザー2"), "AUX1", "AUX2"};

// Every text of the findings, in one table, so that they can be translated in one place: %1, %2
// ... stand for the values filled in.
enum class Phrase {
    NegativeDelay,
    DelayTooLarge,
    EndTooLarge,
    ValueOutOfRange,
    ChannelNotSendable,
    FrequencyTooLarge,
    NegativeFrequency,
    Aux1BeforeLaser1,
    Laser1LeadTooLarge,
    Aux2BeforeLaser2,
    Laser2LeadTooLarge,
    Aux2BeforeAux1,
    DeltaTTooLarge,
    Aux1Refused,
    NoSwitchOn,
    NotSentWhileOn,
    ControllerKeeps,
    NoTrigger,
    PastNextTrigger,
    OnWithoutWidth,
    LightsTogether,
    LightWithLamp,
    LightAtAux,
    LightAfterDelay,
    OutsideFrame1,
    OutsideFrame2,
    NearFrameStart,
    NearFrameEnd,
    OutputsOff,
};

const char *Wording(Phrase phrase) {
    switch (phrase) {
    case Phrase::NegativeDelay:
        return TRANSLATABLE("TimingWarnings", "ディレーがマイナスです");
    case Phrase::DelayTooLarge:
        return TRANSLATABLE("TimingWarnings", "ディレーが大きすぎます");
    case Phrase::EndTooLarge:
        return TRANSLATABLE("TimingWarnings", "ディレー+パルス幅が大きすぎます");
    case Phrase::ValueOutOfRange:
        return TRANSLATABLE("TimingWarnings", "設定値が範囲外です");
    case Phrase::ChannelNotSendable:
        return TRANSLATABLE("TimingWarnings", "%1: %2。コントローラに送信できません。");
    case Phrase::FrequencyTooLarge:
        return TRANSLATABLE("TimingWarnings",
                            "内部周波数が大きすぎます。コントローラに送信できません。");
    case Phrase::NegativeFrequency:
        return TRANSLATABLE("TimingWarnings", "内部周波数がマイナスです (%1)。");
    case Phrase::Aux1BeforeLaser1:
        return TRANSLATABLE("TimingWarnings",
                            "AUX1がレーザー1より前です (AUX1 − レーザー1 = %1)。");
    case Phrase::Laser1LeadTooLarge:
        return TRANSLATABLE("TimingWarnings", "AUX1 − レーザー1 が大きすぎます。");
    case Phrase::Aux2BeforeLaser2:
        return TRANSLATABLE("TimingWarnings",
                            "AUX2がレーザー2より前です (AUX2 − レーザー2 = %1)。");
    case Phrase::Laser2LeadTooLarge:
        return TRANSLATABLE("TimingWarnings", "AUX2 − レーザー2 が大きすぎます。");
    case Phrase::Aux2BeforeAux1:
        return TRANSLATABLE("TimingWarnings", "AUX2がAUX1より前です (Δt = %1)。");
    case Phrase::DeltaTTooLarge:
        return TRANSLATABLE("TimingWarnings", "Δt (AUX2 − AUX1) が大きすぎます。");
    case Phrase::Aux1Refused:
        return TRANSLATABLE("TimingWarnings", "AUX1: %1。");
    case Phrase::NoSwitchOn:
        return TRANSLATABLE("TimingWarnings", "出力をONにできません。");
    case Phrase::NotSentWhileOn:
        return TRANSLATABLE("TimingWarnings", "出力がONなので送信しません。");
    case Phrase::ControllerKeeps:
        return TRANSLATABLE("TimingWarnings", "コントローラは最後に送信したタイミングのままです。");
    case Phrase::NoTrigger:
        return TRANSLATABLE(
            "TimingWarnings",
            "内部トリガーの周波数が 0 Hz です (送信 F %1)。トリガーが出ないので、どのパルスも"
            "出ません。");
    case Phrase::PastNextTrigger:
        return TRANSLATABLE("TimingWarnings",
                            "%1: パルスの終わり (%2) が次のトリガー (周期 %3) 以降です。");
    case Phrase::OnWithoutWidth:
        return TRANSLATABLE("TimingWarnings",
                            "%1: 出力がONですが、パルス幅が %2 なのでパルスが出ません。");
    case Phrase::LightsTogether:
        return TRANSLATABLE("TimingWarnings",
                            "PIVモード: Δt = %1: 2つの光パルス (AUX1, AUX2) が同時に出ます。");
    case Phrase::LightWithLamp:
        return TRANSLATABLE("TimingWarnings",
                            "PIVモード: %1の光が%2のランプと同時です (ランプ→光 %3)。");
    case Phrase::LightAtAux:
        return "%1 %2";
    case Phrase::LightAfterDelay:
        return TRANSLATABLE("TimingWarnings", "%1 + 光の遅れ %3 = %2");
    case Phrase::OutsideFrame1:
        return TRANSLATABLE(
            "TimingWarnings",
            "光パルス1 (%1) がフレーム1 (%2 – %3) の外です。画像のペアが撮れません。");
    case Phrase::OutsideFrame2:
        return TRANSLATABLE(
            "TimingWarnings",
            "光パルス2 (%1) がフレーム2 (%2 から) の外です。画像のペアが撮れません。");
    case Phrase::NearFrameStart:
        return TRANSLATABLE(
            "TimingWarnings",
            "光パルス%1 (%2) がフレーム%1の始まり (%3) から %4 しか離れていません (余裕 %5 "
            "未満)。");
    case Phrase::NearFrameEnd:
        return TRANSLATABLE(
            "TimingWarnings",
            "光パルス%1 (%2) がフレーム%1の終わり (%3) まで %4 しかありません (余裕 %5 未満)。");
    case Phrase::OutputsOff:
        return TRANSLATABLE("TimingWarnings", " [出力OFF: %1]");
    }
    return "";
}

// The findings' words in the language asked for.
class Words {
  public:
    explicit Words(const TextTranslation &translation) : Translation(translation) {}
    // A phrase as it is shown.
    std::string Text(Phrase phrase) const {
        return Translated(Translation, Context, Wording(phrase));
    }
    // The phrase with %1, %2 ... replaced by `args` in order.
    std::string Worded(Phrase phrase, std::initializer_list<std::string> args = {}) const {
        const std::string text = Text(phrase);
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
                const size_t n = static_cast<size_t>(text[i + 1] - '1');
                if (n < args.size()) out += *(args.begin() + n);
                ++i;
                continue;
            }
            out += text[i];
        }
        return out;
    }
    std::string Label(int channel) const {
        return Translated(Translation, Context, std::string(ChannelLabel(channel)).c_str());
    }

  private:
    const TextTranslation &Translation;
};

Phrase RefusalPhraseOf(ChannelRefusal refusal) {
    switch (refusal) {
    case ChannelRefusal::NegativeDelay:
        return Phrase::NegativeDelay;
    case ChannelRefusal::DelayOutOfRange:
        return Phrase::DelayTooLarge;
    case ChannelRefusal::EndOutOfRange:
        return Phrase::EndTooLarge;
    default:
        return Phrase::ValueOutOfRange;
    }
}

// The count's value as double (the limit of its sign when it is not exact).
double Counts(TimingCount c) {
    return static_cast<double>(c.Value());
}

// Writes the times of one set of findings: in the unit of the view that shows them, or each in
// the unit that suits it.
class TimeWriter {
  public:
    explicit TimeWriter(std::optional<TimeUnit> unit) : Unit(unit) {}
    std::string operator()(double counts) const {
        return Unit ? FormatTimeIn(counts, *Unit) : FormatTimeCount(counts);
    }

  private:
    std::optional<TimeUnit> Unit;
};

// A PIV value the output rule refuses: the channels it is taken from and what it says, without
// the tail that says what follows.
TimingWarning PivRefusalOf(PivValue value, TimingCount count, const TimeWriter &time,
                           const Words &words) {
    const bool negative = count.Negative();
    const auto refusal = [](std::vector<int> channels, std::string text) {
        return TimingWarning{WarningKind::SwitchOnRefused, std::move(channels),
                             WarningSeverity::Error, std::move(text)};
    };
    switch (value) {
    case PivValue::Laser1Lead:
        return refusal({1, 3}, negative
                                   ? words.Worded(Phrase::Aux1BeforeLaser1, {time(Counts(count))})
                                   : words.Worded(Phrase::Laser1LeadTooLarge));
    case PivValue::Laser2Lead:
        return refusal({2, 4}, negative
                                   ? words.Worded(Phrase::Aux2BeforeLaser2, {time(Counts(count))})
                                   : words.Worded(Phrase::Laser2LeadTooLarge));
    case PivValue::LightInterval:
        return refusal({3, 4}, negative
                                   ? words.Worded(Phrase::Aux2BeforeAux1, {time(Counts(count))})
                                   : words.Worded(Phrase::DeltaTTooLarge));
    case PivValue::Aux1Delay:
        break;
    }
    return refusal(
        {3}, words.Worded(Phrase::Aux1Refused,
                          {words.Text(negative ? Phrase::NegativeDelay : Phrase::DelayTooLarge)}));
}

// " [出力OFF: AUX1, AUX2]" for the channels of `channels` whose output is off; empty when all are
// on.
std::string OffNote(const TimingValues &values, const std::vector<int> &channels,
                    const Words &words) {
    std::string names;
    for (int ch : channels)
        if (!values.OutputOn[static_cast<size_t>(ch)])
            names += (names.empty() ? "" : ", ") + words.Label(ch);
    return names.empty() ? std::string() : words.Worded(Phrase::OutputsOff, {names});
}

} // namespace

std::string_view ChannelLabel(int channel) {
    return channel >= 0 && channel < 5 ? Labels[static_cast<size_t>(channel)] : "";
}

std::vector<TimingWarning> TimingWarningsOf(const TimingValues &values, const ChartOptions &options,
                                            std::optional<TimeUnit> unit,
                                            const TextTranslation &translation) {
    const TimeWriter time(unit);
    const Words words(translation);
    std::vector<TimingWarning> found;
    std::array<bool, 5> sendable{true, true, true, true, true};
    // While an output is on, a refused value is never sent (the panel's commit rule): the
    // controller keeps running what it was last sent, which the operator must know. With every
    // output off, what follows is that none can go on.
    const bool anyOn =
        std::any_of(values.OutputOn.begin(), values.OutputOn.end(), [](bool on) { return on; });
    const std::string keptNote = anyOn ? words.Worded(Phrase::ControllerKeeps) : "";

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
                             words.Worded(Phrase::ChannelNotSendable,
                                          {words.Label(refusal.Index),
                                           words.Text(RefusalPhraseOf(refusal.Why))}) +
                                 keptNote});
            break;
        case SwitchOnBlock::FrequencyOutOfRange:
            frequencyOutOfRange = true;
            break;
        case SwitchOnBlock::NegativeFrequency:
            refusedPiv.push_back(
                {WarningKind::SwitchOnRefused,
                 {0},
                 WarningSeverity::Error,
                 words.Worded(Phrase::NegativeFrequency, {FormatFrequency(values)})});
            break;
        case SwitchOnBlock::Piv:
            refusedPiv.push_back(
                PivRefusalOf(static_cast<PivValue>(refusal.Index), refusal.Value, time, words));
            break;
        }
    }
    if (frequencyOutOfRange)
        // The frequency goes out with the camera's timing.
        found.push_back({WarningKind::NotSendable,
                         {0},
                         WarningSeverity::Error,
                         words.Worded(Phrase::FrequencyTooLarge) + keptNote});
    // A PIV value taken from a channel that is refused itself says nothing more.
    for (TimingWarning &w : refusedPiv)
        if (std::all_of(w.Channels.begin(), w.Channels.end(),
                        [&](int ch) { return sendable[static_cast<size_t>(ch)]; }) ||
            w.Channels == std::vector<int>{0}) {
            w.Text += anyOn ? words.Worded(Phrase::NotSentWhileOn) + keptNote
                            : words.Worded(Phrase::NoSwitchOn);
            found.push_back(std::move(w));
        }
    // At least one finding for each refusal: a value refused only with its channel shows there.

    if (values.Mode != FrequencyMode::Ext) {
        const std::optional<int64_t> sent = SentFrequencyMilliHz(values);
        if (sent && *sent == 0 && !values.CameraFreqMilliHz.Negative())
            found.push_back({WarningKind::NoTrigger,
                             {0},
                             WarningSeverity::Warning,
                             words.Worded(Phrase::NoTrigger,
                                          {SentFrequencyNumber(*SendableFrequencyOf(values))})});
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
                                 words.Worded(Phrase::PastNextTrigger,
                                              {words.Label(ch), time(static_cast<double>(latest)),
                                               time(period->Counts())}) +
                                     OffNote(values, {ch}, words)});
        }
    }

    for (int ch = 0; ch < 5; ++ch) {
        const auto c = static_cast<size_t>(ch);
        if (values.OutputOn[c] && values.PulseWidth[c].Value() <= 0)
            found.push_back({WarningKind::OnWithoutWidth,
                             {ch},
                             WarningSeverity::Warning,
                             words.Worded(Phrase::OnWithoutWidth,
                                          {words.Label(ch), time(Counts(values.PulseWidth[c]))})});
    }

    // The light pulses are the AUX outputs (the Q-switches); the lamps (laser 1 and 2) may fire
    // in any order. A negative delta t is refused above.
    const TimingCount aux1 = values.ChannelDelay[3], aux2 = values.ChannelDelay[4];
    if (values.PivMode && sendable[3] && sendable[4] && aux2 == aux1.Value())
        found.push_back(
            {WarningKind::LightOrder,
             {3, 4},
             WarningSeverity::Warning,
             words.Worded(Phrase::LightsTogether, {time(0)}) + OffNote(values, {3, 4}, words)});

    // A Q-switch fired together with its lamp finds nothing pumped: no light comes out. One
    // before its lamp is refused above.
    for (int laser = 1; laser <= 2; ++laser) {
        const auto lamp = static_cast<size_t>(laser), light = lamp + 2;
        if (values.PivMode && sendable[lamp] && sendable[light] &&
            values.ChannelDelay[light] == values.ChannelDelay[lamp].Value()) {
            const std::vector<int> channels{laser, laser + 2};
            found.push_back({WarningKind::NoLampLead, channels, WarningSeverity::Warning,
                             words.Worded(Phrase::LightWithLamp,
                                          {words.Label(laser + 2), words.Label(laser), time(0)}) +
                                 OffNote(values, channels, words)});
        }
    }

    if (const std::optional<FrameTimes> frames = FrameTimesOf(values, options);
        frames && sendable[0]) {
        const LightTimes lights = LightTimesOf(values, options);
        const double margin = static_cast<double>(FrameMarginOf(options));
        const bool delayed = options.LightDelayCounts.value_or(0) != 0;
        struct Light {
            int Number;
            double At, FrameStart, FrameEnd;
        };
        const Light checked[] = {{1, lights.Light1, frames->Frame1Start, frames->Frame1End},
                                 {2, lights.Light2, frames->Frame2Start, frames->Frame2End}};
        for (const Light &light : checked) {
            const int aux = light.Number + 2;
            if (!sendable[static_cast<size_t>(aux)]) continue;
            const std::vector<int> channels{0, aux};
            const std::string at =
                delayed ? words.Worded(Phrase::LightAfterDelay,
                                       {words.Label(aux), time(light.At),
                                        time(static_cast<double>(*options.LightDelayCounts))})
                        : words.Worded(Phrase::LightAtAux, {words.Label(aux), time(light.At)});
            // A light outside its frame leaves that frame dark: the image pair is lost.
            if (light.At < light.FrameStart || light.At >= light.FrameEnd) {
                found.push_back(
                    {WarningKind::OutsideFrame, channels, WarningSeverity::Error,
                     (light.Number == 1
                          ? words.Worded(Phrase::OutsideFrame1,
                                         {at, time(light.FrameStart), time(light.FrameEnd)})
                          : words.Worded(Phrase::OutsideFrame2, {at, time(light.FrameStart)})) +
                         OffNote(values, channels, words)});
                continue;
            }
            // Inside, but nearer an edge than the margin: the camera's exposure start and the
            // laser's own jitter move the edge and the light by about that much.
            const double fromStart = light.At - light.FrameStart, toEnd = light.FrameEnd - light.At;
            const std::string number = std::to_string(light.Number);
            if (fromStart < margin)
                found.push_back(
                    {WarningKind::NearFrameEdge, channels, WarningSeverity::Warning,
                     words.Worded(Phrase::NearFrameStart, {number, at, time(light.FrameStart),
                                                           time(fromStart), time(margin)}) +
                         OffNote(values, channels, words)});
            else if (toEnd < margin)
                found.push_back(
                    {WarningKind::NearFrameEdge, channels, WarningSeverity::Warning,
                     words.Worded(Phrase::NearFrameEnd,
                                  {number, at, time(light.FrameEnd), time(toEnd), time(margin)}) +
                         OffNote(values, channels, words)});
        }
    }
    // Errors first (a lost image pair among them), each group in the order found.
    std::stable_partition(found.begin(), found.end(), [](const TimingWarning &w) {
        return w.Severity == WarningSeverity::Error;
    });
    return found;
}
