#pragma once
// The timing chart: one trigger period with the five channels' pulses against the trigger, the
// findings about timing that cannot work, zoom, and export as PNG and SVG. The painting takes any
// QPainter, so the window, an image and an SVG file show the same picture.
#include "timing/TimingValues.h"
#include "timing/TimingWarnings.h"

#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;

// The time range shown, in counts of 0.1 us.
struct ChartRange {
    double Start = 0, End = 1;
};

// Where the parts of the chart lie in the rectangle it is painted into.
struct ChartLayout {
    QRectF Header;   // what the span is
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
};
ChartLayout ChartLayoutOf(const QRectF &area, int warningCount);

// The colour of a channel's pulse when its output is on.
QColor TraceColour(int channel);

void PaintTimingChart(QPainter &painter, const QRectF &area, const TimingValues &values,
                      const std::vector<TimingWarning> &warnings, const ChartRange &range);

class TimingChartWindow : public QWidget {
    Q_OBJECT
  public:
    // Zooming stops at half a microsecond.
    static constexpr double MinSpanCounts = 5;

    explicit TimingChartWindow(QWidget *parent = nullptr);

    // The values drawn: what the controller would be sent, with the output states.
    void SetTiming(const TimingValues &values);
    const TimingValues &Timing() const { return Values; }
    const std::vector<TimingWarning> &Warnings() const { return Found; }

    ChartRange FullRange() const;
    ChartRange VisibleRange() const;
    void ZoomTo(double start, double end);
    void ResetZoom();

    // The chart as shown now (the zoom included) at `size`.
    QImage RenderImage(QSize size) const;
    // Write the chart at the window's size; false when the file cannot be written.
    bool ExportPng(const QString &path) const;
    bool ExportSvg(const QString &path) const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    void ExportWithDialog(bool svg);

    TimingValues Values;
    std::vector<TimingWarning> Found;
    std::optional<ChartRange> Zoom;         // none: the full span
    std::optional<double> DragFrom, DragTo; // x of a region being dragged
};
