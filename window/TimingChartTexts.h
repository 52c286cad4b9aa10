#pragma once
// Every text the timing chart shows the operator (its window, menu, dialog and picture), in one
// table, so that they are translated in one place (context "TimingChart"). %1, %2 ... stand for
// what QString::arg fills in. The findings' texts are timing/TimingWarnings.cpp's.
#include <QString>

enum class ChartWord {
    // The window, its buttons and its menu.
    WindowTitle,
    Help,
    FitLasersButton,
    FitDeltaTButton,
    ShowAllButton,
    SettingsButton,
    // The same, short, for a narrow window.
    FitLasersShort,
    FitDeltaTShort,
    ShowAllShort,
    SettingsShort,
    FitLasersItem,
    FitDeltaTItem,
    ShowAllItem,
    SettingsItem,
    PivViewItem,
    SavePngItem,
    SaveSvgItem,
    SaveTitle,
    PngFilter,
    SvgFilter,
    SaveFailed,
    // The settings dialog.
    DialogTitle,
    FramesShown,
    CameraNameHint,
    CameraNameField,
    Exposure1Field,
    InterframeField,
    ExposureStartField,
    LightDelayField,
    FrameMarginField,
    UnsetHint,
    FrameMarginHint,
    ExtClockField,
    ExtClockHint,
    PeriodsField,
    Ok,
    Cancel,
    FramesProblem,
    DelaysProblem,
    ExtClockProblem,
    // The header.
    InternalTrigger,
    SentFrequency,
    PeriodsShown,
    ExternalRate,
    ExternalNoRate,
    NoPeriod,
    ZoomRange,
    NamedCamera,
    Camera,
    Settings,
    // The picture.
    Overview,
    AxisUnit,
    On,
    Off,
    LampState,
    LightState,
    PulseLabel,
    PulseLabelShort,
    OffViewLeft,
    OffViewRight,
    FrameName,
    FrameNameShort,
    DeltaTLabel,
    LampLabel,
    NoFindings,
    MoreFindings,
    FirstOfFindings,
};

// A word in the window's language: the Japanese source text or its translation.
QString ChartWords(ChartWord word);
