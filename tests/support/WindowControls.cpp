/*
 * Finds the main window's controls by design name and C++ type and keeps plain pointers to them
 * for the tests. All lookups but the chart's are done once, in the constructor, so the window must
 * have built its controls, menus and save dialog by then, and the pointers hold only as long as
 * the window does. A name that is missing or found twice ends the test program there, before a
 * test can act on a wrong control. The chart window may come and go, so it is looked up at each
 * use.
 */
#include "tests/support/WindowControls.h"

#include "window/Picture.h"
#include "window/RadioGroup.h"
#include "window/TimingChart.h"
#include "window/ToggleButton.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The one object of kind T named `name` below `scope`. Kinds are told apart by C++ type, as
// not every control class has its own meta-object (a menu and its item share a design name).
template <typename T> T *Find(const QObject *scope, const char *name) {
    // Collects objects of that name at any depth below `scope`, then keeps those of kind T. The
    // scope therefore has to be narrow enough to leave exactly one.
    QList<T *> found;
    for (QObject *o : scope->findChildren<QObject *>(QString::fromLatin1(name)))
        if (auto *t = dynamic_cast<T *>(o)) found << t;
    if (found.size() != 1)
        qFatal("%lld controls named %s of the kind looked for below %s, not one",
               static_cast<long long>(found.size()), name, qPrintable(scope->objectName()));
    return found.constFirst();
}

// T comes from the member's declared type, so changing that type in the header also changes which
// kind of object is looked for.
template <typename T> void Bind(T *&member, const QObject *scope, const char *name) {
    member = Find<T>(scope, name);
}

} // namespace

WindowControls::WindowControls(MainWindow *window) : Window(window), TimingChart(window) {
    // The controls below the client area: the window's dialogs, its children too, reuse
    // design names (the pulse widths dialog has its own Edit1 to Edit5).
    Bind(ClientArea, Window, "ClientArea");
    const QObject *area = ClientArea;

    Bind(CameraGroup, area, "CameraGroup");
    ChannelGroups[0] = CameraGroup;
    const char *const groups[] = {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4"};
    // The tables from here on are indexed by channel, with the camera at 0. The design numbers do
    // not follow that order: channel 1 has SpeedButton1 and Edit2, while the camera has
    // SpeedButton3 and Edit10. Reordering a table would make tests press another channel's
    // controls.
    const char *const outputs[] = {"SpeedButton3", "SpeedButton1", "SpeedButton2", "SpeedButton4",
                                   "SpeedButton5"};
    const char *const delays[] = {"Edit10", "Edit2", "Edit3", "Edit4", "Edit5"};
    const char *const msec[] = {"RadioButton12", "RadioButton4", "RadioButton6", "RadioButton8",
                                "RadioButton10"};
    const char *const usec[] = {"RadioButton13", "RadioButton5", "RadioButton7", "RadioButton9",
                                "RadioButton11"};
    // Like `groups`, this table has no camera entry and is read with ch - 1: channel 2 takes
    // GroupBox2 and SpeedButton8.
    const char *const pivOutputs[] = {"SpeedButton6", "SpeedButton8", "SpeedButton7",
                                      "SpeedButton9"};
    for (size_t ch = 0; ch < ChannelCount; ++ch) {
        // Channel 0 is skipped here and in the next line: its group is CameraGroup, set above, and
        // it has no PIV output button to bind.
        if (ch > 0) Bind(ChannelGroups[ch], area, groups[ch - 1]);
        if (ch > 0) Bind(PivOutputButtons[ch], area, pivOutputs[ch - 1]);
        Bind(OutputButtons[ch], area, outputs[ch]);
        Bind(DelayEntries[ch], area, delays[ch]);
        Bind(MsecChoices[ch], area, msec[ch]);
        Bind(UsecChoices[ch], area, usec[ch]);
    }
    Bind(CameraUnitFrame, area, "CameraUnitFrame");
    Bind(FrequencyEntry, area, "Edit1");
    Bind(HzChoice, area, "RadioButton1");
    Bind(KHzChoice, area, "RadioButton2");
    Bind(ExtChoice, area, "RadioButton3");
    Bind(ExtClockList, area, "ComboBox2");
    Bind(PivModeButton, area, "PIVmodeBtn");
    Bind(ConnectionStatusLabel, area, "Label12");
    Bind(EchoMismatchLabel, area, "Label13");
    Bind(ScriptNoteLabel, area, "ScriptNote");

    Bind(PivGroup, area, "PIVGroup");
    // From here on many controls are looked up below their own group box instead of the whole
    // client area. Such a control has to stay inside its group in the window, or the lookup ends
    // the program.
    Bind(PivPicture, PivGroup, "Image1");
    Bind(PivUnitLabel, PivGroup, "Label5");
    Bind(PivUnitChoice, PivGroup, "PIVunit");
    // The order is that of the PIV index, not of the names: index 1 is Edit8 and index 2 is Edit7.
    // EntryWidget depends on it.
    const char *const pivEntries[] = {"Edit6", "Edit8", "Edit7", "Edit9"};
    for (size_t i = 0; i < PivEntryCount; ++i)
        Bind(PivEntries[i], PivGroup, pivEntries[i]);

    Bind(CommandPanel, area, "GroupBox6");
    Bind(SendHistoryHeading, CommandPanel, "Label2");
    Bind(ClearSendHistoryButton, CommandPanel, "Button2");
    Bind(SendHistory, CommandPanel, "Memo2");
    Bind(SeparatorLabel, CommandPanel, "Label1");
    Bind(SeparatorEntry, CommandPanel, "SeparaterText");
    Bind(DelimiterLabel, CommandPanel, "Label11");
    Bind(DelimiterTextEntry, CommandPanel, "DelimiterText");
    Bind(DelimiterPlusLabel, CommandPanel, "Label7");
    Bind(DelimiterCodeList, CommandPanel, "DelimiterCode");
    Bind(ManualCommandEntry, CommandPanel, "ManuSendStr");
    Bind(ManualSendButton, CommandPanel, "ManuSendBtn");
    Bind(ManualSendNote, CommandPanel, "Label6");
    Bind(ReceiveHistoryHeading, CommandPanel, "Label3");
    Bind(ClearReceiveHistoryButton, CommandPanel, "Button3");
    Bind(ReceiveHistory, CommandPanel, "Memo1");

    Bind(PortPanel, area, "GroupBox7");
    Bind(DtrChoice, PortPanel, "DTRout");
    Bind(RtsChoice, PortPanel, "RTSout");
    Bind(LineStatePanel, PortPanel, "Panel2");
    // The four line state labels are looked up below Panel2, one level deeper than the DTR and RTS
    // choices.
    Bind(DsrLabel, LineStatePanel, "DSRstus");
    Bind(CtsLabel, LineStatePanel, "CTSstus");
    Bind(DcdLabel, LineStatePanel, "DCDstus");
    Bind(RiLabel, LineStatePanel, "RIstus");
    Bind(SerialSettingsGroup, PortPanel, "GroupBox5");
    // The position in this table is the index tests use in SerialLists; ComPortSelect is at 1.
    const char *const serialLists[] = {"ComboBox1", "ComPortSelect", "ComboBox4", "ComboBox5",
                                       "ComboBox6"};
    for (size_t i = 0; i < SerialListCount; ++i)
        Bind(SerialLists[i], SerialSettingsGroup, serialLists[i]);
    Bind(OpenPortButton, PortPanel, "Button1");
    Bind(OpenPortLabel, PortPanel, "Label4");
    Bind(CheckPortButton, PortPanel, "Button4");
    Bind(RefreshPortListButton, PortPanel, "Button5");
    Bind(FindControllerButton, PortPanel, "Button6");
    Bind(LinkStateLabel, PortPanel, "Label10");

    // The menu bar is searched for from the window itself, as it is not looked for in the client
    // area.
    const QMenuBar *bar = Find<QMenuBar>(Window, "MainMenu1");
    Bind(FileMenu, bar, "File1");
    // Actions are found as children of their menu. An action that is merely added to a menu but
    // has another parent would not be found here.
    Bind(OpenAction, FileMenu, "Open1");
    Bind(SaveAsAction, FileMenu, "SaveAs1");
    Bind(ExitAction, FileMenu, "Exit1");
    Bind(OptionsMenu, bar, "N3");
    Bind(PulseWidthsAction, OptionsMenu, "N1");
    Bind(ExtClockMenu, OptionsMenu, "N4");
    // The index in ExtClockActions follows this order, so N112 is at 3. The table needs as many
    // names as the array has places, since the loop runs over the array's size.
    const char *const extClock[] = {"N111", "N121", "N141", "N112", "N122", "N142"};
    for (size_t i = 0; i < ExtClockActions.size(); ++i)
        Bind(ExtClockActions[i], ExtClockMenu, extClock[i]);
    Bind(OtherMenu, bar, "N5");
    Bind(FontAction, OtherMenu, "N6");
    Bind(ReconnectAction, OtherMenu, "KR7usb1");
    Bind(AutoReconnectAction, OtherMenu, "AutoReconnect1");
    Bind(ShowPortPanelAction, OtherMenu, "EnableCommBoxt");
    Bind(ShowCommandPanelAction, OtherMenu, "EnableMemoBox");
    Bind(TimingChartAction, OtherMenu, "TimingChart1");
    Bind(ScriptsAllowedAction, OtherMenu, "ScriptsAllowed1");

    // Searched from the window, since the dialog is the window's child and lies outside the client
    // area.
    Bind(SaveDialog, Window, "SaveDialog1");
}

// Turns a model entry into its line edit. What is neither the frequency nor a delay is taken for a
// PIV entry, so a new kind of PanelEntry needs a case of its own before the last line.
QLineEdit *WindowControls::EntryWidget(PanelEntry entry) const {
    if (entry == PanelEntry::Frequency) return FrequencyEntry;
    if (IsDelayEntry(entry))
        return DelayEntries.at(static_cast<size_t>(ChannelOfDelayEntry(entry)));
    return PivEntries.at(static_cast<size_t>(PivIndexOf(entry)));
}

// Returns null while no chart is open. Only direct children of the window count, and two charts at
// once end the program. The pointer should not be kept across steps that may close the chart.
TimingChartWindow *WindowControls::ChartLookup::data() const {
    const QList<TimingChartWindow *> charts = Window->findChildren<TimingChartWindow *>(
        QStringLiteral("TimingChartWindow"), Qt::FindDirectChildrenOnly);
    if (charts.size() > 1)
        qFatal("the main window holds %lld chart windows", static_cast<long long>(charts.size()));
    return charts.isEmpty() ? nullptr : charts.constFirst();
}

// For tests that need an open chart: a closed one ends the program with a message instead of a
// null pointer being followed. To ask whether a chart is open, use data().
TimingChartWindow *WindowControls::ChartLookup::operator->() const {
    TimingChartWindow *chart = data();
    if (!chart) qFatal("the timing chart window (TimingChartWindow) is not open");
    return chart;
}
