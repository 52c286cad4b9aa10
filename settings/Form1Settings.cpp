// The main window's settings files: applying a file to the controls, merging the controls into
// a file, and the open and save commands of the file menu.
#include "app/Form1Unit.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "platform/WindowGeometry.h"
#include "protocol/Commands.h"
#include "settings/FileListUnit.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsLines.h"
#include "timing/TimingChart.h"
#include "timing/TimingValues.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// File names are byte strings on Linux; QString paths go back to the bytes they came from.
fs::path FsPath(const QString &path) {
    const QByteArray bytes = QFile::encodeName(path);
    return fs::path(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::string NameBytes(const QString &name) {
    return QFile::encodeName(name).toStdString();
}

const char *const InitSetName = "INITSET.DAT";
const char *const LoadPrompt = "呼び出す設定ファイルの選択または[新規]";
const char *const SavePrompt = "保存ファイルの選択または新規ファイル";

// Geometry read from a file is taken as it stands, within the 16-bit range of window system
// coordinates: a wild value must not overflow Qt's rectangle arithmetic or make the window
// allocate gigabytes for its pixels.
int GeometryValue(int32_t value, int low) {
    return std::clamp<int32_t>(value, low, 32767);
}

std::string Text(const SettingsLines &lines, std::string_view key, std::string_view fallback) {
    const std::string *value = lines.Find(key);
    return value ? *value : std::string(fallback);
}

// Selects the item whose text equals `value` ignoring letter case; none when no item does.
void SelectItem(QComboBox *box, const std::string &value) {
    const QString text = FromSjis(value);
    int found = -1;
    for (int i = 0; i < box->count() && found < 0; ++i)
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) found = i;
    box->setCurrentIndex(found);
}

QString TitledCaption(const std::string &title, const QString &name) {
    return "[" + FromSjis(title) + "]:" + name;
}

// Why a save did not happen: the settings folder cannot be made.
std::string SettingsFolderError(const std::error_code &error) {
    return (QString::fromUtf8("設定フォルダを作成できません:\n") + SettingsFolder() + "\n(" +
            QString::fromStdString(error.message()) +
            QString::fromUtf8(")\n設定は保存されていません。"))
        .toStdString();
}

// Shows a fresh file list with `prompt` and returns its result.
QString ChooseFromList(QWidget *parent, const char *prompt) {
    TFileListForm list(parent);
    list.Label2->setText(QString::fromUtf8(prompt));
    list.exec();
    return list.SelectedFileName;
}

struct ChannelKeys {
    const char *Delay;
    const char *Unit;
};
constexpr ChannelKeys ChannelKeyNames[5] = {{"CameraDelay", "CameraDlyUnit"},
                                            {"Laser1Delay", "Laser1Unit"},
                                            {"Laser2Delay", "Laser2Unit"},
                                            {"Aux1Delay", "Aux1Unit"},
                                            {"Aux2Delay", "Aux2Unit"}};

// The timing chart's outer geometry, in the order of the main window's keys.
constexpr const char *ChartKeyNames[4] = {"ChartFormTop", "ChartFormLeft", "ChartFormWidth",
                                          "ChartFormHeight"};

} // namespace

void TForm1::LoadSettings(const QString &Path) {
    // A file that exists but cannot be read throws here, before any control is touched.
    std::optional<std::string> content;
    if (!Path.isEmpty()) content = ReadFileBytes(FsPath(Path));
    const SettingsLines lines = content ? SettingsLines::Parse(*content) : SettingsLines();

    const int top = GeometryValue(lines.WholeNumber("MainFormTop", 20), -32768);
    const int left = GeometryValue(lines.WholeNumber("MainFormLeft", 20), -32768);
    const int width = GeometryValue(lines.WholeNumber("MainFormWidth", 340), 1);
    const int height = GeometryValue(lines.WholeNumber("MainFormHeight", 630), 1);
    SetOuterGeometry(left, top, width, height);

    // Checking buttons and items in code runs none of the operator's handlers, so every text
    // stays as read until the caller refreshes the timing values.
    switch (lines.WholeNumber("CameraFUnit", 0)) {
    case 1:
        RadioButton2->setChecked(true);
        break;
    case 2:
        RadioButton3->setChecked(true);
        break;
    default:
        RadioButton1->setChecked(true);
    }
    ComboBox2->setVisible(RadioButton3->isChecked());
    Edit1->setVisible(!RadioButton3->isChecked());
    SetSjisText(Edit1, Text(lines, "CameraFreq", "59.94"));

    const std::array<QRadioButton *, 5> usecRadios = {RadioButton13, RadioButton5, RadioButton7,
                                                      RadioButton9, RadioButton11};
    for (size_t ch = 0; ch < 5; ++ch) {
        const bool usec = lines.WholeNumber(ChannelKeyNames[ch].Unit, 0) == 1;
        (usec ? usecRadios[ch] : MsecRadios[ch])->setChecked(true);
        SetSjisText(DelayEdits[ch], Text(lines, ChannelKeyNames[ch].Delay, "10"));
    }

    int32_t divider = lines.WholeNumber("ExtClkDiv", 0);
    if (divider < 0 || divider > 5) divider = 0;
    ExtClkDivIndex = divider;
    ExtClkMenuItems[static_cast<size_t>(divider)]->setChecked(true); // the group unchecks the rest
    ComboBox2->setCurrentIndex(divider);

    // A width is taken as the timing rule stores one; a missing or unreadable one is the default.
    for (size_t i = 0; i < 5; ++i)
        PulsWidth[i] = StorableWidth(TimingCount(lines.WholeNumber(
                                         "PulsWidth" + std::to_string(i + 1), DefaultPulsWidth)))
                           .value_or(DefaultPulsWidth);
    SettingsTitle = Text(lines, "TitleName", "");

    if (Path == InitSetName || Path.size() < 5) {
        setWindowTitle(QString::fromUtf8("KR7usb 新規ファイル"));
        SettingsFileName.clear();
    } else {
        SettingsFileName = NamePart(Path);
        setWindowTitle(TitledCaption(SettingsTitle, SettingsFileName));
    }

    if (const std::string *port = lines.Find("SerialPortNo")) {
        SerialPortName = *port;
        SelectItem(ComPortSelect, *port);
    } else {
        SerialPortName.clear();
    }
    const std::pair<const char *, QComboBox *> serialKeys[] = {{"SerialBPS", ComboBox1},
                                                               {"SerialBits", ComboBox4},
                                                               {"SerialParity", ComboBox5},
                                                               {"SerialStopBit", ComboBox6}};
    for (const auto &[key, box] : serialKeys)
        if (const std::string *value = lines.Find(key)) SelectItem(box, *value);
    SetSjisText(SeparaterText, Text(lines, "Separater", "/"));

    if (const std::string *hex = lines.Find("CommadSepaStr")) {
        const DecodedDelimiter decoded = DecodeDelimiterHex(*hex);
        CommandDelimiter = decoded.Delimiter;
        SetSjisText(DelimiterText, decoded.Text);
        if (decoded.CodeIndex) DelimiterCode->setCurrentIndex(*decoded.CodeIndex);
    } else {
        CommandDelimiter = "\r";
    }

    // The timing chart's place counts only when the file gives all four numbers. A file without
    // them leaves an open chart where it is, and a chart not opened yet without a place.
    std::array<std::optional<int32_t>, 4> chart;
    for (size_t i = 0; i < chart.size(); ++i)
        if (const std::string *value = lines.Find(ChartKeyNames[i]))
            chart[i] = ReadWholeNumber(*value);
    if (std::all_of(chart.begin(), chart.end(), [](const auto &v) { return v.has_value(); })) {
        const QRect place(GeometryValue(*chart[1], -32768), GeometryValue(*chart[0], -32768),
                          GeometryValue(*chart[2], 1), GeometryValue(*chart[3], 1));
        ChartGeometry = place;
        if (TimingChart) SetOuterGeometryOf(TimingChart, place);
    } else if (!TimingChart) {
        ChartGeometry.reset();
    }
}

void TForm1::SaveSettings(const QString &Path) {
    const fs::path path = FsPath(Path);
    // The settings folder is made by the first save, never at start-up or by a load. When it
    // cannot be made and the file is to go there, nothing is written and the operator is told.
    if (const std::error_code error = CreateSettingsFolder(FsPath(SettingsFolder()))) {
        std::error_code ignored;
        if (!fs::is_directory(path.parent_path(), ignored))
            throw std::runtime_error(SettingsFolderError(error));
    }
    const QString name = NamePart(Path);
    if (name != InitSetName) WriteLastFileRecord(FsPath(SettingsFolder()), NameBytes(name));

    std::optional<std::string> content = ReadFileBytes(path);
    SettingsLines lines = content ? SettingsLines::Parse(*content) : SettingsLines();
    content.reset();

    const auto number = [&lines](std::string_view key, int64_t value) {
        lines.Merge(key, std::to_string(value));
    };
    const QRect geometry = OuterGeometry();
    number("MainFormTop", geometry.y());
    number("MainFormLeft", geometry.x());
    number("MainFormWidth", geometry.width());
    number("MainFormHeight", geometry.height());
    lines.Merge("CameraFreq", SjisTextOf(Edit1));
    number("CameraFUnit", RadioButton3->isChecked() ? 2 : RadioButton2->isChecked() ? 1 : 0);
    for (size_t ch = 0; ch < 5; ++ch) {
        lines.Merge(ChannelKeyNames[ch].Delay, SjisTextOf(DelayEdits[ch]));
        number(ChannelKeyNames[ch].Unit, MsecRadios[ch]->isChecked() ? 0 : 1);
    }
    const auto checked = std::find_if(ExtClkMenuItems.begin(), ExtClkMenuItems.end(),
                                      [](const QAction *item) { return item->isChecked(); });
    if (checked != ExtClkMenuItems.end()) {
        ExtClkDivIndex = static_cast<int32_t>(checked - ExtClkMenuItems.begin());
        number("ExtClkDiv", ExtClkDivIndex);
    }
    for (size_t i = 0; i < 5; ++i)
        number("PulsWidth" + std::to_string(i + 1), PulsWidth[i]);
    lines.Merge("TitleName", SettingsTitle);
    lines.Merge("SerialPortNo", SerialPortName);
    lines.Merge("SerialBPS", ToSjis(ComboBox1->currentText()));
    lines.Merge("SerialBits", ToSjis(ComboBox4->currentText()));
    lines.Merge("SerialParity", ToSjis(ComboBox5->currentText()));
    lines.Merge("SerialStopBit", ToSjis(ComboBox6->currentText()));
    lines.Merge("Separater", SjisTextOf(SeparaterText));
    lines.Merge("CommadSepaStr", EncodeDelimiterHex(CommandDelimiter));
    // The chart's keys only once the chart has a place (opened in this run, or given by the file
    // loaded), so that the files of operators who never open it stay as they were.
    if (const std::optional<QRect> chart = CurrentChartGeometry()) {
        number(ChartKeyNames[0], chart->y());
        number(ChartKeyNames[1], chart->x());
        number(ChartKeyNames[2], chart->width());
        number(ChartKeyNames[3], chart->height());
    }

    WriteSettingsFileSafely(path, lines.Serialize());
}

void TForm1::Open1Click(QObject *) {
    ReleaseOutputButtons();
    JoinCommands({AllOffCommand}); // sent only while the controller is confirmed
    SettingsFileName.clear();
    const QString chosen = ChooseFromList(this, LoadPrompt);
    LoadSettings(SettingsFolder() + (chosen.size() >= 4 ? chosen : QString(InitSetName)));
    RefreshTimingValues();
}

namespace {

// The save dialog refuses what the operator could not save to: a folder that does not exist
// and a file that is read-only. Returns the reason, or an empty text when the name will do.
QString RefusalOf(const QString &file) {
    const QFileInfo info(file);
    if (!QFileInfo(info.absolutePath()).isDir())
        return info.absolutePath() + QString::fromUtf8("\nフォルダが存在しません。");
    if (info.exists() && !info.isWritable())
        return file + QString::fromUtf8("\nこのファイルは読み取り専用です。");
    return {};
}

} // namespace

void TForm1::SaveAs1Click(QObject *) {
    QString title = FromSjis(SettingsTitle);
    SettingsFileName.clear();
    const QString chosen = ChooseFromList(this, SavePrompt);
    if (!InputQuery(this, QString::fromUtf8("設定のタイトルの入力"),
                    QString::fromUtf8("この設定のタイトルを入力してください。（メモ)"), title))
        return;
    // An unchanged title keeps its bytes, also where they are not valid code page 932.
    if (title != FromSjis(SettingsTitle)) SettingsTitle = ToSjis(title);

    if (!chosen.isEmpty()) {
        SettingsFileName = chosen;
        SaveSettings(SettingsFolder() + chosen);
        setWindowTitle(TitledCaption(SettingsTitle, chosen));
        return;
    }

    QFileDialog *dialog = SaveDialog1;
    dialog->setWindowTitle(QString::fromUtf8("設定をファイルに保存"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QString::fromUtf8("設定ファイル(.CFG) (*.CFG)"));
    dialog->setDefaultSuffix("CFG");
    CreateSettingsFolder(FsPath(SettingsFolder())); // to start in; a failure shows at the save
    dialog->setDirectory(SettingsFolder());
    bool confirmed = false;
    while (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        const QString file = dialog->selectedFiles().constFirst();
        const QString refusal = RefusalOf(file);
        if (refusal.isEmpty()) {
            SaveDialogLastFile = file;
            confirmed = true;
            break;
        }
        ShowWarningOk(this, refusal);
    }
    if (confirmed) {
        SettingsFileName = SaveDialogLastFile;
        SaveSettings(SaveDialogLastFile);
    }
    setWindowTitle(TitledCaption(SettingsTitle, NamePart(SaveDialogLastFile)));
}
