// The panel's settings files: applying a file's values, merging the panel's values into a file,
// and the steps of opening and saving that the file menu and closing take.
#include "panel/FileErrorTexts.h"
#include "panel/PanelModel.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsValues.h"
#include "timing/TimingValues.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Geometry read from a file is taken as it stands, within the 16-bit range of window system
// coordinates: a wild value must not overflow the window system's rectangle arithmetic or make a
// window allocate gigabytes for its pixels.
int32_t GeometryValue(int32_t value, int32_t low) {
    return std::clamp<int32_t>(value, low, 32767);
}

PanelPlace PlaceOf(int32_t left, int32_t top, int32_t width, int32_t height) {
    return {GeometryValue(left, -32768), GeometryValue(top, -32768), GeometryValue(width, 1),
            GeometryValue(height, 1)};
}

// The item whose text equals `value` ignoring letter case; -1 when no item does.
int ItemIndexOf(SerialList list, const std::string &value) {
    const QString text = FromSjis(value);
    const std::vector<std::string> &items = SerialListItems(list);
    for (size_t i = 0; i < items.size(); ++i)
        if (QString::fromStdString(items[i]).compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QString TitledCaption(const std::string &title, const QString &name) {
    return "[" + FromSjis(title) + "]:" + ShownFileName(name);
}

// Why a save did not happen: the settings folder cannot be made.
std::string SettingsFolderError(const std::error_code &error) {
    return (QString::fromUtf8("設定フォルダを作成できません:\n") + SettingsFolder() + "\n(" +
            QString::fromStdString(error.message()) +
            QString::fromUtf8(")\n設定は保存されていません。"))
        .toStdString();
}

} // namespace

int PanelModel::SerialListIndex(SerialList list) const {
    return SerialIndex.at(static_cast<size_t>(list));
}

void PanelModel::SetCaption(const QString &caption) {
    CaptionText = caption;
    emit CaptionChanged(caption);
}

void PanelModel::LoadSettings(const QString &path) {
    // A file that exists but cannot be read throws here, before anything changes.
    std::optional<std::string> content;
    if (!path.isEmpty())
        content = WithJapaneseFileErrors([&] { return ReadFileBytes(FsPath(path)); });
    const SettingsValues values =
        ReadSettingsValues(content ? SettingsLines::Parse(*content) : SettingsLines());
    content.reset();

    MainPlace = PlaceOf(values.Left, values.Top, values.Width, values.Height);
    emit WindowPlaceLoaded(MainPlace);

    // A load runs none of the operator's actions: every text stays as read until the entries
    // are recounted.
    FrequencyModeChosen = values.CameraFUnit == FrequencyUnit::KHz             ? FrequencyMode::KHz
                          : values.CameraFUnit == FrequencyUnit::ExternalClock ? FrequencyMode::Ext
                                                                               : FrequencyMode::Hz;
    SetFrequencyShown(FrequencyModeChosen);
    WriteEntry(PanelEntry::Frequency, FromSjis(values.CameraFreq).toStdString());
    LoadedEntryBytes[0] = values.CameraFreq;

    for (int ch = 0; ch < ChannelCount; ++ch) {
        const size_t i = static_cast<size_t>(ch);
        DelayUnitIsMsec[i] = !values.Delays[i].Usec;
        emit DelayUnitChanged(ch, DelayUnitIsMsec[i]);
        WriteEntry(DelayEntryOf(ch), FromSjis(values.Delays[i].Text).toStdString());
        LoadedEntryBytes[i + 1] = values.Delays[i].Text;
    }

    ExtClockChoice = values.ExtClkDiv.value_or(0);
    emit ExtClockIndexChanged(ExtClockChoice);

    // A width is taken as the timing rule stores one.
    for (size_t i = 0; i < ChannelCount; ++i)
        WidthCounts[i] = StorableWidth(TimingCount(values.PulsWidth[i])).value_or(DefaultPulsWidth);
    Title = values.Title;

    if (LoadsAsNewFile(FileNameBytes(path))) {
        SetCaption(QString::fromUtf8("KR7usb 新規ファイル"));
        FileName.clear();
    } else {
        FileName = NamePart(path);
        SetCaption(TitledCaption(Title, FileName));
    }

    PortName = values.SerialPortNo.value_or(std::string());
    const std::pair<const std::optional<std::string> &, SerialList> serialLists[] = {
        {values.SerialBPS, SerialList::Speed},
        {values.SerialPortNo, SerialList::Port},
        {values.SerialBits, SerialList::DataBits},
        {values.SerialParity, SerialList::Parity},
        {values.SerialStopBit, SerialList::StopBits}};
    // A list keeps its selection when the file does not name one.
    for (const auto &[value, list] : serialLists)
        if (value) SerialIndex[static_cast<size_t>(list)] = ItemIndexOf(list, *value);
    emit SerialListsChanged();

    SeparatorBytes = values.Separator;
    emit SeparatorChanged(SeparatorBytes);
    CommandDelimiter = values.Delimiter;
    if (values.DelimiterText) {
        DelimiterTextBytes = *values.DelimiterText;
        emit DelimiterTextWritten(DelimiterTextBytes);
    }
    if (values.DelimiterCode) {
        DelimiterCode = *values.DelimiterCode;
        emit DelimiterCodeChanged(DelimiterCode);
    }

    // The timing chart's place counts only when the file gives all four numbers. A file without
    // them leaves an open chart where it is, and a chart not opened yet without a place.
    if (values.ChartForm) {
        const auto &[top, left, width, height] = *values.ChartForm;
        ChartWindowPlace = PlaceOf(left, top, width, height);
        emit ChartPlaceLoaded(*ChartWindowPlace);
    } else if (!(PlaceSource && PlaceSource().Chart)) {
        ChartWindowPlace.reset();
    }

    ChartOptions figures = ChartFiguresNow;
    if (values.ChartCamera)
        figures.Frames =
            CameraFrames{FromSjis(values.ChartCamera->CameraName).toStdString(),
                         values.ChartCamera->Exposure1, values.ChartCamera->Interframe};
    if (values.ChartExtClock) figures.ExtClockMilliHz = *values.ChartExtClock;
    if (values.ChartPeriods) figures.Periods = *values.ChartPeriods;
    SetChartFigures(figures);

    SetAutoReconnect(values.AutoReconnect);
    // The name belongs to the lab computer rather than to the file: a file without it leaves
    // the one the panel knows. The session takes only a stable name, never an arbitrary path.
    if (values.ControllerDevice) OwnedSession->SetRememberedDevice(*values.ControllerDevice);
}

void PanelModel::SetChartFigures(const ChartOptions &options) {
    ChartFiguresNow = options;
    ChartFiguresNow.Periods = std::clamp(options.Periods, 1, MaxChartPeriods);
    emit ChartFiguresChanged(ChartFiguresNow);
}

void PanelModel::SaveSettings(const QString &path) {
    const fs::path target = FsPath(path);
    // The settings folder is made by the first save, never at start-up or by a load. When it
    // cannot be made and the file is to go there, nothing is written and the operator is told.
    if (const std::error_code error = CreateSettingsFolder(FsPath(SettingsFolder()))) {
        std::error_code ignored;
        if (!fs::is_directory(target.parent_path(), ignored))
            throw std::runtime_error(SettingsFolderError(error));
    }
    const std::string nameBytes = FileNameBytes(NamePart(path));
    if (nameBytes != InitSetFileName) WriteLastFileRecord(FsPath(SettingsFolder()), nameBytes);

    if (PlaceSource) {
        const Places now = PlaceSource();
        MainPlace = now.Window;
        if (now.Chart) ChartWindowPlace = now.Chart;
    }
    SettingsValues values;
    values.Top = MainPlace.Top;
    values.Left = MainPlace.Left;
    values.Width = MainPlace.Width;
    values.Height = MainPlace.Height;
    // An entry that still shows the text a file gave goes back as the file's bytes.
    const auto bytesOf = [this](PanelEntry entry, size_t loaded) {
        return BytesOfShownText(QString::fromStdString(EntryText(entry)), LoadedEntryBytes[loaded]);
    };
    values.CameraFreq = bytesOf(PanelEntry::Frequency, 0);
    values.CameraFUnit = FrequencyModeChosen == FrequencyMode::Ext   ? FrequencyUnit::ExternalClock
                         : FrequencyModeChosen == FrequencyMode::KHz ? FrequencyUnit::KHz
                                                                     : FrequencyUnit::Hz;
    for (size_t ch = 0; ch < ChannelCount; ++ch)
        values.Delays[ch] = {bytesOf(DelayEntryOf(static_cast<int>(ch)), ch + 1),
                             !DelayUnitIsMsec[ch]};
    values.ExtClkDiv = ExtClockChoice;
    values.PulsWidth = WidthCounts;
    values.Title = Title;
    values.SerialPortNo = PortName;
    const auto itemText = [this](SerialList list) {
        const int index = SerialListIndex(list);
        const std::vector<std::string> &items = SerialListItems(list);
        return index >= 0 && index < static_cast<int>(items.size())
                   ? items[static_cast<size_t>(index)]
                   : std::string();
    };
    values.SerialBPS = itemText(SerialList::Speed);
    values.SerialBits = itemText(SerialList::DataBits);
    values.SerialParity = itemText(SerialList::Parity);
    values.SerialStopBit = itemText(SerialList::StopBits);
    values.Separator = SeparatorBytes;
    values.Delimiter = CommandDelimiter;
    // The chart's keys only once the chart has a place (opened in this run, or given by the file
    // loaded).
    if (ChartWindowPlace)
        values.ChartForm = {ChartWindowPlace->Top, ChartWindowPlace->Left, ChartWindowPlace->Width,
                            ChartWindowPlace->Height};
    if (const std::optional<CameraFrames> &frames = ChartFiguresNow.Frames)
        values.ChartCamera = SettingsValues::ChartFrames{
            ToSjis(QString::fromStdString(frames->Name)),
            static_cast<int32_t>(std::clamp<int64_t>(frames->Exposure1Counts, 0, INT32_MAX)),
            static_cast<int32_t>(std::clamp<int64_t>(frames->InterframeCounts, 0, INT32_MAX))};
    if (ChartFiguresNow.ExtClockMilliHz)
        values.ChartExtClock = static_cast<int32_t>(
            std::clamp<int64_t>(*ChartFiguresNow.ExtClockMilliHz, 1, INT32_MAX));
    if (ChartFiguresNow.Periods != 1) values.ChartPeriods = ChartFiguresNow.Periods;
    values.AutoReconnect = AutoReconnect();
    // Once the panel knows the controller's stable name (identified, or from a file loaded).
    if (const std::string device = OwnedSession->RememberedDevice(); !device.empty())
        values.ControllerDevice = device;

    WithJapaneseFileErrors([&] {
        std::optional<std::string> content = ReadFileBytes(target);
        SettingsLines lines = content ? SettingsLines::Parse(*content) : SettingsLines();
        content.reset();
        MergeSettingsValues(values, lines);
        WriteSettingsFileSafely(target, lines.Serialize());
    });
}

void PanelModel::BeginOpeningFile() {
    SwitchAllOutputsOff();
    FileName.clear();
}

QString PanelModel::SettingsPathOfChosen(const QString &chosenName) {
    return SettingsFolder() +
           (chosenName.size() >= 4 ? chosenName : QString::fromUtf8(InitSetFileName));
}

void PanelModel::OpenChosenFile(const QString &chosenName) {
    LoadSettings(SettingsPathOfChosen(chosenName));
    RecountEntries();
}

void PanelModel::SetTitleText(const QString &title) {
    // An unchanged title keeps its bytes, also where they are not valid code page 932.
    if (title != FromSjis(Title)) Title = ToSjis(title);
}

void PanelModel::SaveAsFile(const QString &file) {
    FileName = file;
    SaveSettings(file.contains('/') ? file : SettingsFolder() + file);
}

void PanelModel::ShowCaptionFor(const QString &fileName) {
    SetCaption(TitledCaption(Title, fileName));
}

QString PanelModel::ClosingSavePath() const {
    if (FileName == QString::fromUtf8(InitSetFileName)) return {};
    if (FileName.size() > 4) return SettingsFolder() + NamePart(FileName);
    return SettingsFolder() + QString::fromUtf8(ClosingSaveFileName);
}
