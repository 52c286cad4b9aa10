#pragma once
// The timing chart: the trigger period (or several) with the five channels' pulses against the
// trigger, in PIV mode read as a PIV picture (lamps and light pulses, delta t and each laser's
// lamp-to-light delay marked, the camera's two frames), the findings about timing that cannot
// work, zoom and pan with an overview, and export as PNG and SVG. The painting takes any
// QPainter, so the window, an image and an SVG file show the same picture.
#include "timing/ChartOptions.h"
#include "timing/TimingValues.h"
#include "timing/TimingWarnings.h"

#include <QDialog>
#include <QFont>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;
class QLineEdit;
class QCheckBox;
class QSpinBox;
class QToolButton;

// The time range shown, in counts of 0.1 us.
struct ChartRange {
    double Start = 0, End = 1;
};

// Where the parts of the chart lie in the rectangle it is painted into.
struct ChartLayout {
    QRectF Header;   // what the span is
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
ChartLayout ChartLayoutOf(const QRectF &area, int warningCount, bool overview = false);

// What the chart paints.
struct ChartPicture {
    TimingValues Values;
    ChartOptions Options;
    std::vector<TimingWarning> Warnings;
    // Read as the PIV picture (lamps and light pulses, dt and the lamp-to-light delays marked):
    // in PIV mode, or outside it when the operator asks.
    bool PivView = false;
};
ChartPicture ChartPictureOf(const TimingValues &values, const ChartOptions &options = {},
                            bool pivViewOutsidePivMode = false);

// The chart's font: the window's proportional Japanese font under the name of the family that
// the system really draws it with, so that an SVG file names a font that exists.
QFont ChartFont(bool bold = false);

// The colour of a channel's pulse when its output is on, and the colour of the delta t mark.
QColor TraceColour(int channel);
QColor DeltaTColour();

// A dimension mark: a line from X1 to X2 at Y with arrow heads, and its label.
struct ChartMark {
    double X1 = 0, X2 = 0, Y = 0;
    bool Cut1 = false, Cut2 = false; // the end lies outside the view: no arrow head there
    QRectF Label;
    QString Text;
};
// In the PIV view: delta t between the two light pulses (AUX 1 to AUX 2) in AUX 2's row, and the
// lamp-to-light delay of laser n (laser n to AUX n) in AUX n's row; nothing outside it.
std::optional<ChartMark> DeltaTMarkOf(const ChartLayout &layout, const ChartRange &range,
                                      const ChartPicture &picture);
std::optional<ChartMark> LampMarkOf(const ChartLayout &layout, const ChartRange &range,
                                    const ChartPicture &picture, int laser);

// The camera's frames in the plot (frame 1, frame 2 of each period shown), cut to the plot;
// none without camera frames.
struct FrameBand {
    int Frame = 1; // 1 or 2
    QRectF Band;
};
std::vector<FrameBand> FrameBandsOf(const ChartLayout &layout, const ChartRange &range,
                                    const ChartPicture &picture);
QColor FrameColour(int frame);

// Paints the chart; `overview` adds the small picture of the whole span.
void PaintTimingChart(QPainter &painter, const QRectF &area, const ChartPicture &picture,
                      const ChartRange &range, bool overview = false);

// The chart's figures: the camera's name and frames, the external clock's rate, the periods.
class ChartSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ChartSettingsDialog(const ChartOptions &options, QWidget *parent = nullptr);
    // What the fields say; nothing (and a message box) when a number cannot be taken.
    std::optional<ChartOptions> Options() const;
    void accept() override;

    QCheckBox *FramesShown = nullptr;
    QLineEdit *CameraName = nullptr, *Exposure1 = nullptr, *Interframe = nullptr,
              *ExtClockRate = nullptr;
    QSpinBox *Periods = nullptr;

  private:
    std::optional<ChartOptions> Read(QString *problem) const;
};

class TimingChartWindow : public QWidget {
    Q_OBJECT
  public:
    // Zooming stops at half a microsecond.
    static constexpr double MinSpanCounts = 5;

    explicit TimingChartWindow(QWidget *parent = nullptr);

    // The values drawn: what the controller would be sent, with the output states.
    void SetTiming(const TimingValues &values);
    const TimingValues &Timing() const { return Picture.Values; }
    const std::vector<TimingWarning> &Warnings() const { return Picture.Warnings; }
    void SetOptions(const ChartOptions &options);
    // The PIV picture outside PIV mode too (not kept in the settings file).
    void SetPivViewOutsidePivMode(bool on);
    const ChartOptions &Options() const { return Picture.Options; }
    const ChartPicture &Shown() const { return Picture; }

    // The rectangle the chart is painted into (below the buttons), and its layout now.
    QRectF ChartArea() const;
    ChartLayout Layout() const;
    bool OverviewShown() const;

    ChartRange FullRange() const;
    // The laser group with its margin, within the full range.
    ChartRange FitRange() const;
    ChartRange VisibleRange() const;
    void ZoomTo(double start, double end);
    // The view the chart opens with: the laser group when it is tiny against the period, else
    // everything. It follows the timing until the operator picks a view.
    void ResetZoom();
    void FitLasers();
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
    enum class View { Opening, Full, Fit, Zoomed };
    void ExportWithDialog(bool svg);
    // After the span changed: a zoom that no longer lies within it goes back to the opening view.
    void KeepViewValid();
    // The range within the full range, at least MinSpanCounts wide where the span allows.
    std::optional<ChartRange> ValidRange(double start, double end) const;
    void CentreOverviewAt(double x);

    ChartPicture Picture;
    bool PivViewOutside = false;
    View ViewChosen = View::Opening;
    ChartRange Zoom;                        // while View::Zoomed
    std::optional<double> DragFrom, DragTo; // x of a region being dragged
    bool OverviewDrag = false;
    // A grab of the plot with the middle button or Shift and the left: the x grabbed and the
    // range shown then.
    std::optional<std::pair<double, ChartRange>> PanGrab;
    QWidget *Buttons = nullptr;
    QToolButton *FitButton = nullptr, *AllButton = nullptr, *SettingsButton = nullptr;
};
