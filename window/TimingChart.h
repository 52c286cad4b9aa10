#pragma once
// The timing chart: the trigger period (or several) with the five channels' pulses against the
// trigger, in PIV mode read as a PIV picture (lamps and light pulses, delta t and each laser's
// lamp-to-light delay marked, the camera's two frames, a mark at each light), the findings about
// timing that cannot work, zoom and pan with an overview, and export as PNG and SVG.
//
// A picture is laid out first (ChartPlanOf: the unit of the view, the findings worded in it,
// the marks, and every text placed where it covers no other text and no trace), then painted in
// passes over one paint context, into any QPainter, so the window, an image and an SVG file
// show the same picture.
#include "timing/ChartOptions.h"
#include "timing/ChartScale.h"
#include "timing/ChartZoom.h"
#include "timing/TimingValues.h"
#include "timing/TimingWarnings.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QPainter;
class QLineEdit;
class QCheckBox;
class QSpinBox;
class QToolButton;

// Where the parts of the chart lie in the rectangle it is painted into.
struct ChartLayout {
    QRectF Header;   // what the span is, the camera and the settings: one or two lines
    QRectF Overview; // the whole span in small with the part shown; empty when all is shown
    QRectF Plot;     // the five traces, the time running left to right
    QRectF Axis;     // the tick labels under the plot
    QRectF Warnings; // the findings, one a line
    QRectF Row(int channel) const;
    double HighY(int channel) const; // a pulse's top
    double LowY(int channel) const;  // the base line
    // The x of a time: the plot's left edge at range.Start, its right edge at range.End.
    double X(const ChartRange &range, double count) const;
    // The time of an x, the inverse of X.
    double Time(const ChartRange &range, double x) const;
    // The x of a time in the overview, which shows `full`.
    double OverviewX(const ChartRange &full, double count) const;
};
ChartLayout ChartLayoutOf(const QRectF &area, int warningCount, bool overview = false,
                          int headerLines = 1);

// What the chart paints.
struct ChartPicture {
    TimingValues Values;
    ChartOptions Options;
    // Read as the PIV picture (lamps and light pulses, dt and the lamp-to-light delays marked):
    // in PIV mode, or outside it when the operator asks.
    bool PivView = false;
    ZoomFits Fits;
    QString SettingsTitle; // the settings file's title, named in the header
};
ChartPicture ChartPictureOf(const TimingValues &values, const ChartOptions &options = {},
                            bool pivViewOutsidePivMode = false,
                            const QString &settingsTitle = QString());

// The chart's font: the window's proportional Japanese font under the name of the family that
// the system really draws it with, so that an SVG file names a font that exists.
QFont ChartFont(bool bold = false);
// The font families an SVG file names for the chart's texts: that family first, then other
// Japanese fonts a viewer may have, a generic family last.
QString ChartFontFamilies();

// The colour of a channel's pulse when its output is on, of the delta t mark, of a camera frame
// and of the light marks.
QColor TraceColour(int channel);
QColor DeltaTColour();
QColor FrameColour(int frame);

// A dimension mark: a line from X1 to X2 at Y with arrow heads, and its label.
struct ChartMark {
    double X1 = 0, X2 = 0, Y = 0;
    // The end lies outside the view: the line ends there in a mark that says it continues.
    bool Cut1 = false, Cut2 = false;
    QRectF Label;
    QString Text;
    int FromRow = 0, ToRow = 0; // the rows of the edges it measures
};

// The camera's frames in the plot (frame 1, frame 2 of each period shown), cut to the plot;
// none without camera frames.
struct FrameBand {
    int Frame = 1; // 1 or 2
    QRectF Band;
};

// A light pulse where it comes (its AUX edge plus the laser's light delay), at the top of its AUX
// row's pulse.
struct LightMark {
    int Light = 1; // 1 or 2
    QPointF At;
};

// One text of the chart and the box it is drawn in (shortened to fit it).
enum class ChartTextRole {
    Header,
    OverviewName,
    AxisUnit,
    Tick,
    ChannelName,
    ChannelState,
    PulseLabel,
    FrameName,
    MarkLabel,
    Finding,
};
struct ChartText {
    ChartTextRole Role = ChartTextRole::Header;
    int Channel = -1; // the row of a row's text
    QRectF Box;
    QString Text;
    int Align = 0; // Qt::Alignment
    bool Bold = false;
    QColor Colour;
    QColor Mark; // a finding's: the square of its severity left of it (none when invalid)
};

// The chart laid out for one painting: the view's range and unit, the findings worded in it,
// the marks, the bands, what no text may cover (pulses, base lines, dimension lines, light
// marks) and every text, placed so that none covers another or any of those.
struct ChartPlan {
    ChartLayout Layout;
    ChartRange Range;
    ChartSpan Span;
    TimeUnit Unit = TimeUnit::Us;
    AxisScale Axis;
    std::vector<TimingWarning> Findings;
    std::array<bool, 5> Flagged{}; // a finding marks the channel red
    // In the PIV view: delta t between the two light pulses (AUX 1 to AUX 2) in AUX 2's row, and
    // the lamp-to-light delay of laser n (laser n to AUX n) in AUX n's row; each shown only
    // where its label finds room.
    std::optional<ChartMark> DeltaT;
    std::array<std::optional<ChartMark>, 2> Lamps;
    std::vector<FrameBand> Frames;
    std::vector<LightMark> Lights;
    std::vector<QRectF> Traces;
    std::vector<ChartText> Texts;
};
ChartPlan ChartPlanOf(const QRectF &area, const ChartPicture &picture, const ChartRange &range,
                      bool overview = false);

// Paints the chart; `overview` adds the small picture of the whole span.
void PaintTimingChart(QPainter &painter, const QRectF &area, const ChartPicture &picture,
                      const ChartRange &range, bool overview = false);
// Paints a plan laid out before; without `texts` every shape but no text (an SVG file gets its
// texts whole apart from the painter).
void PaintTimingChart(QPainter &painter, const QRectF &area, const ChartPicture &picture,
                      const ChartPlan &plan, bool texts = true);

// The chart's figures: the camera's name and frames, the delays of its exposure and of the
// light, the margin in a frame, the external clock's rate, the periods.
class ChartSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ChartSettingsDialog(const ChartOptions &options, QWidget *parent = nullptr);
    // What the fields say; nothing (and a message box) when a number cannot be taken.
    std::optional<ChartOptions> Options() const;
    void accept() override;

    QCheckBox *FramesShown = nullptr;
    QLineEdit *CameraName = nullptr, *Exposure1 = nullptr, *Interframe = nullptr,
              *ExposureStart = nullptr, *LightDelay = nullptr, *FrameMargin = nullptr,
              *ExtClockRate = nullptr;
    QSpinBox *Periods = nullptr;

  private:
    std::optional<ChartOptions> Read(QString *problem) const;
};

class TimingChartWindow : public QWidget {
    Q_OBJECT
  public:
    // Zooming stops at half a microsecond.
    static constexpr double MinSpanCounts = ChartZoom::MinSpan;

    explicit TimingChartWindow(QWidget *parent = nullptr);

    // The values drawn: what the controller would be sent, with the output states.
    void SetTiming(const TimingValues &values);
    const TimingValues &Timing() const { return Picture.Values; }
    void SetOptions(const ChartOptions &options);
    // The settings file's title (its bytes as text), named in the header and the exports.
    void SetSettingsTitle(const QString &title);
    // The PIV picture outside PIV mode too (not kept in the settings file).
    void SetPivViewOutsidePivMode(bool on);
    const ChartOptions &Options() const { return Picture.Options; }
    const ChartPicture &Shown() const { return Picture; }

    // The rectangle the chart is painted into (below the buttons), and its layout and plan now
    // (the findings worded in the view's unit among them). The plan is laid out once for what
    // it is made from and kept until that changes, so that a drag or wheel step that reads the
    // layout and the painting after it share one.
    QRectF ChartArea() const;
    ChartLayout Layout() const;
    const ChartPlan &Plan() const;
    bool OverviewShown() const;

    ChartRange FullRange() const;
    // The laser group with its margin, within the full range.
    ChartRange FitRange() const;
    // The two lights and the frame edge between them, within the full range.
    ChartRange DeltaTRange() const;
    ChartRange VisibleRange() const;
    void ZoomTo(double start, double end);
    void FitLasers();
    void FitDeltaT();
    void ShowAll();
    // Moves the view by `counts`, within the full range.
    void Pan(double counts);

    // The chart as shown now (the zoom included) at `size`.
    QImage RenderImage(QSize size) const;
    // Write the chart at the window's size; false when the file cannot be written.
    bool ExportPng(const QString &path) const;
    bool ExportSvg(const QString &path) const;
    // Opens the settings dialog; the figures taken are told by OptionsEdited.
    void EditOptions();

  signals:
    void OptionsEdited(const ChartOptions &options);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    void ExportWithDialog(bool svg);
    // The buttons' long texts where they fit the window's width, else their short ones.
    void FitButtonTexts();
    void ChangePicture(ChartPicture picture);
    void ChangeZoom(const ChartZoom &zoom);
    void ForgetPlan();
    void CentreOverviewAt(double x);

    // What the plan is made from: the picture, the zoom, the area (the window's size).
    ChartPicture Picture;
    bool PivViewOutside = false;
    ChartZoom Zoom;
    // The plan laid out for them, and the area it was laid out in; none after any other change
    // (ForgetPlan). The area is compared rather than forgotten on resizing, as a hidden window
    // takes its new size before its resize event comes.
    mutable std::optional<ChartPlan> KeptPlan;
    mutable QRectF KeptPlanArea;
    std::optional<double> DragFrom, DragTo; // x of a region being dragged
    bool OverviewDrag = false;
    // A grab of the plot with the middle button or Shift and the left: the x grabbed and the
    // range shown then.
    std::optional<std::pair<double, ChartRange>> PanGrab;
    QWidget *Buttons = nullptr;
    QToolButton *FitButton = nullptr, *DeltaTButton = nullptr, *AllButton = nullptr,
                *SettingsButton = nullptr;
};
