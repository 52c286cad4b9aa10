/*
 * Moves settings between the lines of a file and a plain SettingsValues, and derives timing counts
 * from the latter. ReadSettingsValues looks keys up by name and falls back to a default or an
 * unset optional, so an unreadable number does not stop a load. MergeSettingsValues goes the other
 * way through SettingsLines::Merge; its calls run in key order, since that order decides where
 * missing keys are appended, and it reads the lines again midway to learn which chart figures to
 * remove. TimingValuesOf needs only the finished values, not the lines.
 */
#include "settings/SettingsValues.h"

#include "timing/TimingRules.h"

namespace {

// Returns a copy, because the pointer from Find does not outlive the next Merge. The fallback is
// for a missing key only; an empty value is returned as it is.
std::string Text(const SettingsLines &lines, std::string_view key, std::string_view fallback) {
    const std::string *value = lines.Find(key);
    return value ? *value : std::string(fallback);
}

// Keeps a missing key (nullopt) apart from a key with an empty value (an empty string).
std::optional<std::string> Optional(const SettingsLines &lines, std::string_view key) {
    const std::string *value = lines.Find(key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// The decimal text is never empty, so this call can replace or append a line but not remove one.
void MergeNumber(SettingsLines &lines, std::string_view key, int32_t value) {
    lines.Merge(key, std::to_string(value));
}

// nullopt leaves the line alone, whereas a set but empty string reaches Merge and removes an
// existing line.
void MergeOptional(SettingsLines &lines, std::string_view key,
                   const std::optional<std::string> &value) {
    if (value) lines.Merge(key, *value);
}

} // namespace

// A key counts as soon as a line bears its name, even with an empty or unreadable value. The lists
// are written out by hand, so a key added to SettingsKey has to be added here too.
bool HoldsAnySettingsKey(const SettingsLines &lines) {
    namespace Key = SettingsKey;
    for (std::string_view key :
         {Key::MainFormTop, Key::MainFormLeft, Key::MainFormWidth, Key::MainFormHeight,
          Key::CameraFreq, Key::CameraFUnit, Key::ExtClkDiv, Key::TitleName, Key::SerialPortNo,
          Key::SerialBPS, Key::SerialBits, Key::SerialParity, Key::SerialStopBit, Key::Separater,
          Key::CommadSepaStr, Key::AutoReconnect, Key::ControllerDevice})
        if (lines.Find(key)) return true;
    for (std::string_view key :
         {Key::ChartCameraName, Key::ChartExposure1, Key::ChartInterframe, Key::ChartExtClock,
          Key::ChartPeriods, Key::ChartExposureStart, Key::ChartLightDelay, Key::ChartFrameMargin})
        if (lines.Find(key)) return true;
    // Generic because the key arrays differ in length: ChartForm has four entries, the others
    // five.
    const auto holdsOneOf = [&](const auto &keys) {
        for (std::string_view key : keys)
            if (lines.Find(key)) return true;
        return false;
    };
    return holdsOneOf(Key::Delay) || holdsOneOf(Key::DelayUnit) || holdsOneOf(Key::PulseWidth) ||
           holdsOneOf(Key::ChartForm);
}

SettingsValues ReadSettingsValues(const SettingsLines &lines) {
    namespace Key = SettingsKey;
    const SettingsValues defaults;
    SettingsValues values;
    values.Top = lines.WholeNumber(Key::MainFormTop, defaults.Top);
    values.Left = lines.WholeNumber(Key::MainFormLeft, defaults.Left);
    values.Width = lines.WholeNumber(Key::MainFormWidth, defaults.Width);
    values.Height = lines.WholeNumber(Key::MainFormHeight, defaults.Height);
    values.CameraFreq = Text(lines, Key::CameraFreq, defaults.CameraFreq);
    // A missing or unreadable number arrives as 0 and takes the default branch, as does a number
    // such as 7. The case numbers must agree with the values of FrequencyUnit, which a merge
    // writes.
    switch (lines.WholeNumber(Key::CameraFUnit, 0)) {
    case 1:
        values.CameraFUnit = FrequencyUnit::KHz;
        break;
    case 2:
        values.CameraFUnit = FrequencyUnit::ExternalClock;
        break;
    default:
        values.CameraFUnit = FrequencyUnit::Hz;
    }
    for (std::size_t ch = 0; ch < 5; ++ch) {
        values.Delays[ch].Text = Text(lines, Key::Delay[ch], defaults.Delays[ch].Text);
        values.Delays[ch].Usec = lines.WholeNumber(Key::DelayUnit[ch], 0) == 1;
    }
    // A number out of range is not clamped to the nearest bound: 6 gives 0, not 5.
    const int32_t divider = lines.WholeNumber(Key::ExtClkDiv, 0);
    values.ExtClkDiv = divider >= 0 && divider <= 5 ? divider : 0;
    for (std::size_t i = 0; i < 5; ++i)
        values.PulseWidth[i] = lines.WholeNumber(Key::PulseWidth[i], defaults.PulseWidth[i]);
    values.Title = Text(lines, Key::TitleName, defaults.Title);
    values.SerialPortNo = Optional(lines, Key::SerialPortNo);
    values.SerialBPS = Optional(lines, Key::SerialBPS);
    values.SerialBits = Optional(lines, Key::SerialBits);
    values.SerialParity = Optional(lines, Key::SerialParity);
    values.SerialStopBit = Optional(lines, Key::SerialStopBit);
    values.Separator = Text(lines, Key::Separater, defaults.Separator);
    // A missing key keeps the default CR and leaves text and code unset. A key with an empty value
    // does set all three: an empty delimiter, an empty text and code 0.
    if (const std::string *hex = lines.Find(Key::CommadSepaStr)) {
        DecodedDelimiter decoded = DecodeDelimiterHex(*hex);
        values.Delimiter = std::move(decoded.Delimiter);
        values.DelimiterText = std::move(decoded.Text);
        values.DelimiterCode = decoded.CodeIndex;
    }
    // Collected in a local array and handed over only when complete, so a file with three of the
    // four numbers does not yield a half-filled place. The loop stops at the first one that fails.
    std::array<int32_t, 4> chart{};
    bool chartComplete = true;
    for (std::size_t i = 0; i < chart.size() && chartComplete; ++i) {
        const std::string *value = lines.Find(Key::ChartForm[i]);
        const std::optional<int32_t> number = value ? ReadWholeNumber(*value) : std::nullopt;
        chartComplete = number.has_value();
        if (number) chart[i] = *number;
    }
    if (chartComplete) values.ChartForm = chart;
    // Unlike SettingsLines::WholeNumber this takes no fallback, so the range checks below can
    // leave a figure unset when its key is missing or unreadable.
    const auto wholeNumber = [&](std::string_view key) -> std::optional<int32_t> {
        const std::string *value = lines.Find(key);
        return value ? ReadWholeNumber(*value) : std::nullopt;
    };
    const std::optional<int32_t> exposure1 = wholeNumber(Key::ChartExposure1);
    const std::optional<int32_t> interframe = wholeNumber(Key::ChartInterframe);
    // The name alone does not make a camera; without both numbers it is not read at all.
    if (exposure1 && interframe && *exposure1 >= 0 && *interframe >= 0)
        values.ChartCamera = SettingsValues::ChartFrames{Text(lines, Key::ChartCameraName, ""),
                                                         *exposure1, *interframe};
    if (const std::optional<int32_t> rate = wholeNumber(Key::ChartExtClock); rate && *rate > 0)
        values.ChartExtClock = rate;
    if (const std::optional<int32_t> periods = wholeNumber(Key::ChartPeriods);
        periods && *periods >= 1 && *periods <= 10)
        values.ChartPeriods = periods;
    // Zero is accepted here, while the clock rate above has to be greater than zero.
    const auto notNegative = [&](std::string_view key) -> std::optional<int32_t> {
        const std::optional<int32_t> number = wholeNumber(key);
        return number && *number >= 0 ? number : std::nullopt;
    };
    values.ChartExposureStart = notNegative(Key::ChartExposureStart);
    values.ChartLightDelay = notNegative(Key::ChartLightDelay);
    values.ChartFrameMargin = notNegative(Key::ChartFrameMargin);
    values.AutoReconnect = lines.WholeNumber(Key::AutoReconnect, 1) != 0;
    // An empty value stays nullopt, so a later merge leaves that line in place; a set but empty
    // string would remove it.
    if (const std::string *device = lines.Find(Key::ControllerDevice); device && !device->empty())
        values.ControllerDevice = *device;
    return values;
}

void MergeSettingsValues(const SettingsValues &values, SettingsLines &lines) {
    namespace Key = SettingsKey;
    MergeNumber(lines, Key::MainFormTop, values.Top);
    MergeNumber(lines, Key::MainFormLeft, values.Left);
    MergeNumber(lines, Key::MainFormWidth, values.Width);
    MergeNumber(lines, Key::MainFormHeight, values.Height);
    lines.Merge(Key::CameraFreq, values.CameraFreq);
    // Writes the enumerator's own number, which ReadSettingsValues maps back in its switch.
    MergeNumber(lines, Key::CameraFUnit, static_cast<int32_t>(values.CameraFUnit));
    for (std::size_t ch = 0; ch < 5; ++ch) {
        lines.Merge(Key::Delay[ch], values.Delays[ch].Text);
        MergeNumber(lines, Key::DelayUnit[ch], values.Delays[ch].Usec ? 1 : 0);
    }
    // Tests whether a divider is set, not whether it differs from zero, so 0 is written as well.
    if (values.ExtClkDiv) MergeNumber(lines, Key::ExtClkDiv, *values.ExtClkDiv);
    for (std::size_t i = 0; i < 5; ++i)
        MergeNumber(lines, Key::PulseWidth[i], values.PulseWidth[i]);
    lines.Merge(Key::TitleName, values.Title);
    MergeOptional(lines, Key::SerialPortNo, values.SerialPortNo);
    MergeOptional(lines, Key::SerialBPS, values.SerialBPS);
    MergeOptional(lines, Key::SerialBits, values.SerialBits);
    MergeOptional(lines, Key::SerialParity, values.SerialParity);
    MergeOptional(lines, Key::SerialStopBit, values.SerialStopBit);
    lines.Merge(Key::Separater, values.Separator);
    lines.Merge(Key::CommadSepaStr, EncodeDelimiterHex(values.Delimiter));
    if (values.ChartForm)
        for (std::size_t i = 0; i < values.ChartForm->size(); ++i)
            MergeNumber(lines, Key::ChartForm[i], (*values.ChartForm)[i]);
    // A figure taken away removes its keys; keys that do not read as a figure stay as they are,
    // and a missing key stays missing.
    const SettingsValues inFile = ReadSettingsValues(lines);
    // inFile was read before any chart figure is merged, so it still shows which figures the file
    // held. The merges above it touch other keys.
    if (const std::optional<SettingsValues::ChartFrames> &camera = values.ChartCamera) {
        // Merge appends "key=" when an empty value meets a missing key. An empty name is therefore
        // passed on only when the line exists, which removes it.
        if (!camera->CameraName.empty() || lines.Find(Key::ChartCameraName))
            lines.Merge(Key::ChartCameraName, camera->CameraName);
        MergeNumber(lines, Key::ChartExposure1, camera->Exposure1);
        MergeNumber(lines, Key::ChartInterframe, camera->Interframe);
    } else if (inFile.ChartCamera) {
        // The same guard: both numbers are known to be present, as inFile.ChartCamera is set, but
        // the name may be missing and would otherwise be appended empty.
        for (std::string_view key :
             {Key::ChartCameraName, Key::ChartExposure1, Key::ChartInterframe})
            if (lines.Find(key)) lines.Merge(key, "");
    }
    // readInFile implies that the line exists, so the empty value removes it and cannot append
    // one. With no periods set, a file's ChartPeriods=5 is removed, while ChartPeriods=50, outside
    // 1 to 10, does not read and stays.
    const auto mergeFigure = [&](std::string_view key, const std::optional<int32_t> &number,
                                 bool readInFile) {
        if (number)
            MergeNumber(lines, key, *number);
        else if (readInFile)
            lines.Merge(key, "");
    };
    mergeFigure(Key::ChartExtClock, values.ChartExtClock, inFile.ChartExtClock.has_value());
    mergeFigure(Key::ChartPeriods, values.ChartPeriods, inFile.ChartPeriods.has_value());
    mergeFigure(Key::ChartExposureStart, values.ChartExposureStart,
                inFile.ChartExposureStart.has_value());
    mergeFigure(Key::ChartLightDelay, values.ChartLightDelay, inFile.ChartLightDelay.has_value());
    mergeFigure(Key::ChartFrameMargin, values.ChartFrameMargin,
                inFile.ChartFrameMargin.has_value());
    // Only the default, on, together with a missing key is left unwritten, because a read of such
    // a file gives on again.
    if (!values.AutoReconnect || lines.Find(Key::AutoReconnect))
        MergeNumber(lines, Key::AutoReconnect, values.AutoReconnect ? 1 : 0);
    MergeOptional(lines, Key::ControllerDevice, values.ControllerDevice);
}

TimingValues TimingValuesOf(const SettingsValues &values) {
    TimingValues timing;
    // Mode has to be settled first, as the frequency count below is taken with it. There is no
    // default branch, so a compiler that checks enum switches can point out a newly added unit.
    switch (values.CameraFUnit) {
    case FrequencyUnit::KHz:
        timing.Mode = FrequencyMode::KHz;
        break;
    case FrequencyUnit::ExternalClock:
        timing.Mode = FrequencyMode::Ext;
        break;
    case FrequencyUnit::Hz:
        timing.Mode = FrequencyMode::Hz;
    }
    timing.CameraFreqMilliHz = FrequencyCountOfEntry(values.CameraFreq, timing.Mode);
    timing.ExtClkDivIndex = values.ExtClkDiv.value_or(0);
    // The unit flag is inverted on the way: DelayCountOfEntry receives true for msec, while
    // DelayValue stores true for usec.
    for (size_t ch = 0; ch < 5; ++ch) {
        timing.ChannelDelay[ch] =
            DelayCountOfEntry(values.Delays[ch].Text, !values.Delays[ch].Usec);
        timing.PulseWidth[ch] = TimingCount(values.PulseWidth[ch]);
    }
    return timing;
}

// Compares the whole path, so "/x/INITSET.DAT" and "initset.dat" do not match, while an empty path
// counts as new through its length.
bool LoadsAsNewFile(std::string_view path) {
    return path == InitSetFileName || path.size() < 5;
}
