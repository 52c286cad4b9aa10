// The panel's settings files: applying a file's values, merging the panel's values into a file,
// and the steps of opening and saving that the file menu and closing take.
#include "panel/FileErrorTexts.h"
#include "panel/PanelModel.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "protocol/Commands.h"
#include "protocol/LineCheck.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsValues.h"
#include "timing/TimingValues.h"

#include <QCoreApplication>
#include <QFileInfo>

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

ActionResult Refuse(ActionRefusal refusal, std::string message) {
    return {refusal, std::move(message)};
}

std::string Quoted(const std::string &text) {
    return "\"" + text + "\"";
}

bool HoldsControl(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

// Why a file's separator and delimiter cannot carry the panel's lines (English, the line check's
// words); empty when they can.
std::string FramingRefusal(const std::string &separator, const std::string &delimiter) {
    if (const LineRefusal refusal = CheckDelimiter(delimiter); refusal != LineRefusal::None)
        return "the delimiter: " + LineRefusalText(refusal);
    if (HoldsLineBreak(separator))
        return "the separator holds a CR, LF, ETX or NUL byte, which would cut every line";
    return {};
}

QString TitledCaption(const std::string &title, const QString &name) {
    return "[" + FromSjis(title) + "]:" + ShownFileName(name);
}

// Why a save did not happen: the settings folder cannot be made.
std::string SettingsFolderError(const std::error_code &error) {
    return QCoreApplication::translate(
               "PanelModel", "設定フォルダを作成できません:\n%1\n(%2)\n設定は保存されていません。")
        .arg(SettingsFolder(), QString::fromStdString(error.message()))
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
        content = WithOperatorFileErrors([&] { return ReadFileBytes(FsPath(path)); });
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
        WidthCounts[i] =
            StorableWidth(TimingCount(values.PulseWidth[i])).value_or(DefaultPulseWidth);
    Title = values.Title;

    if (LoadsAsNewFile(FileNameBytes(path))) {
        SetCaption(QCoreApplication::translate("PanelModel", "KR7usb 新規ファイル"));
        FileName.clear();
    } else {
        FileName = NamePart(path);
        SetCaption(TitledCaption(Title, FileName));
    }
    emit SettingsFileChanged();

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

    // A framing that cannot carry a line (a delimiter without a line end, a separator with one)
    // would make every line unanswerable: the framing in use stays, and the window says why.
    if (const std::string why = FramingRefusal(values.Separator, values.Delimiter); !why.empty()) {
        if (CommandDelimiter.empty()) CommandDelimiter = SettingsValues().Delimiter;
        emit FramingRefused(
            QCoreApplication::translate("PanelModel",
                                        "設定ファイルのコマンドセパレータまたはデリミタは使えない"
                                        "ため、現在のままです:\n%1")
                .arg(QString::fromStdString(why)));
    } else {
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
    if (values.ChartExposureStart) figures.ExposureStartCounts = *values.ChartExposureStart;
    if (values.ChartLightDelay) figures.LightDelayCounts = *values.ChartLightDelay;
    if (values.ChartFrameMargin) figures.FrameMarginCounts = *values.ChartFrameMargin;
    SetChartFigures(figures);

    SetAutoReconnect(values.AutoReconnect);
    // The name belongs to the lab computer rather than to the file: a file without it leaves
    // the one the panel knows. The session takes only a stable name, never an arbitrary path.
    if (values.ControllerDevice) Session->SetRememberedDevice(*values.ControllerDevice);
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
    values.PulseWidth = WidthCounts;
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
    const auto counts = [](const std::optional<int64_t> &figure) -> std::optional<int32_t> {
        if (!figure) return std::nullopt;
        return static_cast<int32_t>(std::clamp<int64_t>(*figure, 0, INT32_MAX));
    };
    values.ChartExposureStart = counts(ChartFiguresNow.ExposureStartCounts);
    values.ChartLightDelay = counts(ChartFiguresNow.LightDelayCounts);
    values.ChartFrameMargin = counts(ChartFiguresNow.FrameMarginCounts);
    values.AutoReconnect = AutoReconnect();
    // Once the panel knows the controller's stable name (identified, or from a file loaded).
    if (const std::string device = Session->RememberedDevice(); !device.empty())
        values.ControllerDevice = device;

    WithOperatorFileErrors([&] {
        std::optional<std::string> content = ReadFileBytes(target);
        SettingsLines lines = content ? SettingsLines::Parse(*content) : SettingsLines();
        content.reset();
        MergeSettingsValues(values, lines);
        WriteSettingsFileSafely(target, lines.Serialize());
    });
}

void PanelModel::BeginOpeningFile(const ActionOrigin &origin) {
    const ActingScope acting(this, origin);
    SwitchAllOff();
    ForgetSettingsFile();
}

void PanelModel::ForgetSettingsFile() {
    if (FileName.isEmpty()) return;
    FileName.clear();
    emit SettingsFileChanged();
}

QString PanelModel::SettingsPathOfChosen(const QString &chosenName) {
    return SettingsFolder() +
           (chosenName.size() >= 4 ? chosenName : QString::fromUtf8(InitSetFileName));
}

void PanelModel::OpenChosenFile(const QString &chosenName) {
    LoadSettings(SettingsPathOfChosen(chosenName));
    TakeShownEntries();
}

void PanelModel::SetSettingsTitle(const QString &title) {
    // An unchanged title keeps its bytes, also where they are not valid code page 932.
    if (title == FromSjis(Title)) return;
    Title = ToSjis(title);
    emit SettingsFileChanged();
}

void PanelModel::SaveAsFile(const QString &file) {
    FileName = file;
    emit SettingsFileChanged();
    SaveSettings(file.contains('/') ? file : SettingsFolder() + file);
}

std::string PanelModel::SaveTargetRefusal(const QString &file, Wording wording) {
    const QFileInfo info(file);
    const bool window = wording == Wording::Window;
    if (!QFileInfo(info.absolutePath()).isDir())
        return window ? QCoreApplication::translate("PanelModel", "%1\nフォルダが存在しません。")
                            .arg(info.absolutePath())
                            .toStdString()
                      : "the folder " + info.absolutePath().toStdString() + " does not exist";
    if (info.exists() && !info.isWritable())
        return window ? QCoreApplication::translate("PanelModel",
                                                    "%1\nこのファイルは読み取り専用です。")
                            .arg(file)
                            .toStdString()
                      : std::string("the file is read-only");
    return {};
}

ActionResult PanelModel::ApplySettingsFile(const QString &file, const ActionOrigin &origin) {
    const std::string what = "settings file " + Quoted(file.toStdString()) + ": ";
    if (file.isEmpty() || (file.contains('/') && !file.startsWith('/')))
        return Refuse(ActionRefusal::BadArgument,
                      what + "give a file name of the settings folder or an absolute path");
    const QString path = file.contains('/') ? file : SettingsFolder() + file;
    const bool inFolder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() ==
                          QFileInfo(SettingsFolder()).canonicalFilePath();
    // Read first, so that a file that cannot be used refuses the request before anything goes.
    try {
        const std::optional<std::string> content = ReadFileBytes(FsPath(path));
        if (!content)
            return Refuse(ActionRefusal::NoSuchFile,
                          what + "there is no such file (" + path.toStdString() + ")");
        const SettingsLines lines = SettingsLines::Parse(*content);
        if (!HoldsAnySettingsKey(lines))
            return Refuse(ActionRefusal::NoSuchFile,
                          what + "it holds none of the settings keys: no settings file");
        const SettingsValues values = ReadSettingsValues(lines);
        if (const std::string why = FramingRefusal(values.Separator, values.Delimiter);
            !why.empty())
            return Refuse(ActionRefusal::FileFailed, what + why + "; nothing was applied or sent");
    } catch (const SettingsFileError &error) {
        return Refuse(ActionRefusal::FileFailed, EnglishText(error, path.toStdString()));
    }
    if (ActionResult can = CanAct(origin, Needs::Sending); !can.Done()) return can;
    // The file replaces every entry's text.
    std::vector<PanelEntry> every;
    for (int i = 0; i < PanelEntryCount; ++i)
        every.push_back(static_cast<PanelEntry>(i));
    if (ActionResult editing = EditedEntryRefusal(origin, every); !editing.Done()) return editing;

    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    BeginOpeningFile(origin);
    try {
        LoadSettings(path);
    } catch (const SettingsFileError &error) {
        return Refuse(ActionRefusal::FileFailed, EnglishText(error, path.toStdString()));
    }
    TakeShownEntries();
    if (!inFolder) ForgetSettingsFile();
    // The controller runs at the file's frequency, as Enter in the frequency entry (or the
    // divider list's item picked again) sends it.
    SendCommands(FrequencyModeChosen == FrequencyMode::Ext
                     ? ExtClockCommands(CurrentTiming())
                     : FrequencyEntryCommands(CurrentTiming()));
    TellScriptActed(origin, ScriptActionKind::SettingsFile, NamePart(path).toStdString());
    return {};
}

ActionResult PanelModel::SaveSettingsAs(const QString &file, const QString &title,
                                        const ActionOrigin &origin) {
    if (origin.IsOperator()) {
        // The window has asked for the name and the title; a failure reaches the operator as
        // the file error it is.
        SetSettingsTitle(title);
        SaveAsFile(file);
        ShowCaptionFor(NamePart(file));
        return {};
    }
    const std::string what = "settings file " + Quoted(file.toStdString()) + ": ";
    const QString name = NamePart(file);
    if (name.isEmpty() || name == "." || name == ".." ||
        (file.contains('/') && !file.startsWith('/')) || HoldsControl(file))
        return Refuse(ActionRefusal::BadArgument,
                      what + "give a file name of the settings folder or an absolute path");
    // The save dialog adds the extension to a name typed without one.
    const QString withSuffix = name.contains('.') ? file : file + ".CFG";
    if (HoldsControl(title) || FromSjis(ToSjis(title)) != title)
        return Refuse(ActionRefusal::BadArgument,
                      "title: one line of text that code page 932 can hold");
    if (title.size() > MaxScriptTitleLength)
        return Refuse(ActionRefusal::BadArgument,
                      "title " + QuotedArgument(title.toStdString()) + ": at most " +
                          std::to_string(MaxScriptTitleLength) + " characters");
    if (file.contains('/')) {
        if (std::string why = SaveTargetRefusal(withSuffix, Wording::Script); !why.empty())
            return Refuse(QFileInfo(withSuffix).exists() ? ActionRefusal::FileFailed
                                                         : ActionRefusal::NoSuchFile,
                          what + why);
    }
    // A save merges the settings into the file at the path: a file that is no settings file (a
    // script's typing error) is not made one.
    const QString target = withSuffix.contains('/') ? withSuffix : SettingsFolder() + withSuffix;
    try {
        const std::optional<std::string> existing = ReadFileBytes(FsPath(target));
        if (existing && !existing->empty() && !HoldsAnySettingsKey(SettingsLines::Parse(*existing)))
            return Refuse(ActionRefusal::Refused,
                          what + "the file exists and is no settings file; nothing was saved");
    } catch (const SettingsFileError &error) {
        return Refuse(ActionRefusal::FileFailed, EnglishText(error, target.toStdString()));
    }
    if (ActionResult can = CanAct(origin, Needs::Nothing); !can.Done()) return can;

    ForgetSettingsFile();
    SetSettingsTitle(title);
    try {
        SaveAsFile(withSuffix);
    } catch (const SettingsFileError &error) {
        return Refuse(ActionRefusal::FileFailed, EnglishText(error, error.Path().native()));
    } catch (const std::exception &) {
        return Refuse(ActionRefusal::FileFailed, "the settings folder " +
                                                     SettingsFolder().toStdString() +
                                                     " cannot be made; nothing was saved");
    }
    ShowCaptionFor(NamePart(withSuffix));
    TellScriptActed(origin, ScriptActionKind::SaveSettings, NamePart(withSuffix).toStdString());
    return {};
}

void PanelModel::ShowCaptionFor(const QString &fileName) {
    SetCaption(TitledCaption(Title, fileName));
}

QString PanelModel::ClosingSavePath() const {
    if (FileName == QString::fromUtf8(InitSetFileName)) return {};
    if (FileName.size() > 4) return SettingsFolder() + NamePart(FileName);
    return SettingsFolder() + QString::fromUtf8(ClosingSaveFileName);
}
