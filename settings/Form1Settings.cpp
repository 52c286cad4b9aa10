// The main window's settings files: applying a file to the controls, merging the controls into
// a file, and the open and save commands of the file menu.
#include "app/Form1Unit.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "platform/WindowGeometry.h"
#include "settings/FileListUnit.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsValues.h"
#include "settings/WindowFileErrors.h"
#include "timing/TimingChart.h"
#include "timing/TimingValues.h"

#include <QAction>
#include <QComboBox>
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

const char *const LoadPrompt = "呼び出す設定ファイルの選択または[新規]";
const char *const SavePrompt = "保存ファイルの選択または新規ファイル";

// Geometry read from a file is taken as it stands, within the 16-bit range of window system
// coordinates: a wild value must not overflow Qt's rectangle arithmetic or make the window
// allocate gigabytes for its pixels.
int GeometryValue(int32_t value, int low) {
    return std::clamp<int32_t>(value, low, 32767);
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
    return "[" + FromSjis(title) + "]:" + ShownFileName(name);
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

std::array<QRadioButton *, 5> UsecRadios(const TForm1 &form) {
    return {form.RadioButton13, form.RadioButton5, form.RadioButton7, form.RadioButton9,
            form.RadioButton11};
}

// The window's settings as a file stores them.
SettingsValues ValuesOf(TForm1 &form) {
    SettingsValues values;
    const QRect geometry = form.OuterGeometry();
    values.Top = geometry.y();
    values.Left = geometry.x();
    values.Width = geometry.width();
    values.Height = geometry.height();
    values.CameraFreq = SjisTextOf(form.Edit1);
    values.CameraFUnit = form.RadioButton3->isChecked()   ? FrequencyUnit::ExternalClock
                         : form.RadioButton2->isChecked() ? FrequencyUnit::KHz
                                                          : FrequencyUnit::Hz;
    for (size_t ch = 0; ch < 5; ++ch)
        values.Delays[ch] = {SjisTextOf(form.DelayEdits[ch]), !form.MsecRadios[ch]->isChecked()};
    const auto checked = std::find_if(form.ExtClkMenuItems.begin(), form.ExtClkMenuItems.end(),
                                      [](const QAction *item) { return item->isChecked(); });
    values.ExtClkDiv = std::nullopt;
    if (checked != form.ExtClkMenuItems.end()) {
        form.ExtClkDivIndex = static_cast<int32_t>(checked - form.ExtClkMenuItems.begin());
        values.ExtClkDiv = form.ExtClkDivIndex;
    }
    values.PulsWidth = form.PulsWidth;
    values.Title = form.SettingsTitle;
    values.SerialPortNo = form.SerialPortName;
    values.SerialBPS = ToSjis(form.ComboBox1->currentText());
    values.SerialBits = ToSjis(form.ComboBox4->currentText());
    values.SerialParity = ToSjis(form.ComboBox5->currentText());
    values.SerialStopBit = ToSjis(form.ComboBox6->currentText());
    values.Separator = SjisTextOf(form.SeparaterText);
    values.Delimiter = form.CommandDelimiter;
    // The chart's keys only once the chart has a place (opened in this run, or given by the file
    // loaded).
    if (const std::optional<QRect> chart = form.CurrentChartGeometry())
        values.ChartForm = {chart->y(), chart->x(), chart->width(), chart->height()};
    values.AutoReconnect = form.AutoReconnect1->isChecked();
    // Once the panel knows the controller's stable name (identified, or from a file loaded).
    if (const std::string device = form.Session->RememberedDevice(); !device.empty())
        values.ControllerDevice = device;
    return values;
}

} // namespace

void TForm1::LoadSettings(const QString &Path) {
    // A file that exists but cannot be read throws here, before any control is touched.
    std::optional<std::string> content;
    if (!Path.isEmpty())
        content = WithWindowFileErrors([&] { return ReadFileBytes(FsPath(Path)); });
    const SettingsValues values =
        ReadSettingsValues(content ? SettingsLines::Parse(*content) : SettingsLines());
    content.reset();

    SetOuterGeometry(GeometryValue(values.Left, -32768), GeometryValue(values.Top, -32768),
                     GeometryValue(values.Width, 1), GeometryValue(values.Height, 1));

    // Checking buttons and items in code runs none of the operator's handlers, so every text
    // stays as read until the caller refreshes the timing values.
    switch (values.CameraFUnit) {
    case FrequencyUnit::KHz:
        RadioButton2->setChecked(true);
        break;
    case FrequencyUnit::ExternalClock:
        RadioButton3->setChecked(true);
        break;
    case FrequencyUnit::Hz:
        RadioButton1->setChecked(true);
    }
    ComboBox2->setVisible(RadioButton3->isChecked());
    Edit1->setVisible(!RadioButton3->isChecked());
    SetSjisText(Edit1, values.CameraFreq);

    const std::array<QRadioButton *, 5> usecRadios = UsecRadios(*this);
    for (size_t ch = 0; ch < 5; ++ch) {
        (values.Delays[ch].Usec ? usecRadios[ch] : MsecRadios[ch])->setChecked(true);
        SetSjisText(DelayEdits[ch], values.Delays[ch].Text);
    }

    ExtClkDivIndex = values.ExtClkDiv.value_or(0);
    // The group unchecks the other five.
    ExtClkMenuItems[static_cast<size_t>(ExtClkDivIndex)]->setChecked(true);
    ComboBox2->setCurrentIndex(ExtClkDivIndex);

    // A width is taken as the timing rule stores one.
    for (size_t i = 0; i < 5; ++i)
        PulsWidth[i] = StorableWidth(TimingCount(values.PulsWidth[i])).value_or(DefaultPulsWidth);
    SettingsTitle = values.Title;

    if (LoadsAsNewFile(FileNameBytes(Path))) {
        setWindowTitle(QString::fromUtf8("KR7usb 新規ファイル"));
        SettingsFileName.clear();
    } else {
        SettingsFileName = NamePart(Path);
        setWindowTitle(TitledCaption(SettingsTitle, SettingsFileName));
    }

    SerialPortName = values.SerialPortNo.value_or(std::string());
    if (values.SerialPortNo) SelectItem(ComPortSelect, *values.SerialPortNo);
    const std::pair<const std::optional<std::string> &, QComboBox *> serialLists[] = {
        {values.SerialBPS, ComboBox1},
        {values.SerialBits, ComboBox4},
        {values.SerialParity, ComboBox5},
        {values.SerialStopBit, ComboBox6}};
    for (const auto &[value, box] : serialLists)
        if (value) SelectItem(box, *value);
    SetSjisText(SeparaterText, values.Separator);

    CommandDelimiter = values.Delimiter;
    if (values.DelimiterText) SetSjisText(DelimiterText, *values.DelimiterText);
    if (values.DelimiterCode) DelimiterCode->setCurrentIndex(*values.DelimiterCode);

    // The timing chart's place counts only when the file gives all four numbers. A file without
    // them leaves an open chart where it is, and a chart not opened yet without a place.
    if (values.ChartForm) {
        const auto &[top, left, width, height] = *values.ChartForm;
        const QRect place(GeometryValue(left, -32768), GeometryValue(top, -32768),
                          GeometryValue(width, 1), GeometryValue(height, 1));
        ChartGeometry = place;
        if (TimingChart) SetOuterGeometryOf(TimingChart, place);
    } else if (!TimingChart) {
        ChartGeometry.reset();
    }

    AutoReconnect1->setChecked(values.AutoReconnect);
    Session->SetAutoReconnect(values.AutoReconnect);
    // The name belongs to the lab computer rather than to the file: a file without it leaves
    // the one the panel knows. The session takes only a stable name, never an arbitrary path.
    if (values.ControllerDevice) Session->SetRememberedDevice(*values.ControllerDevice);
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
    const std::string nameBytes = FileNameBytes(NamePart(Path));
    if (nameBytes != InitSetFileName) WriteLastFileRecord(FsPath(SettingsFolder()), nameBytes);

    WithWindowFileErrors([&] {
        std::optional<std::string> content = ReadFileBytes(path);
        SettingsLines lines = content ? SettingsLines::Parse(*content) : SettingsLines();
        content.reset();
        MergeSettingsValues(ValuesOf(*this), lines);
        WriteSettingsFileSafely(path, lines.Serialize());
    });
}

void TForm1::Open1Click(QObject *) {
    SwitchAllOutputsOff();
    SettingsFileName.clear();
    const QString chosen = ChooseFromList(this, LoadPrompt);
    LoadSettings(SettingsFolder() +
                 (chosen.size() >= 4 ? chosen : QString::fromUtf8(InitSetFileName)));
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
        bool existing = false;
        const QString file = DialogPathOnDisk(dialog->selectedFiles().constFirst(), &existing);
        const QString refusal = RefusalOf(file);
        // The dialog did not see that a file with a name that is not UTF-8 exists, so it did
        // not ask before replacing it.
        if (refusal.isEmpty() && existing &&
            !AskYesNo(this,
                      QString::fromUtf8("%1 は既に存在します。\n置き換えますか?")
                          .arg(ShownFileName(NamePart(file))),
                      DefaultAnswer::No))
            continue;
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
