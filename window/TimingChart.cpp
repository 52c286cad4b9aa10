#include "window/TimingChart.h"

#include "timing/ChartScale.h"
#include "window/Dialogs.h"
#include "window/Fonts.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double HeaderHeight = 22, AxisHeight = 22, LabelWidth = 84, RightMargin = 16;
constexpr double LineHeight = 15;
// The pulse text stands above the pulse, the base line a little above the row's bottom.
constexpr double HighOffset = 18, LowOffset = 6;

const QColor Background(255, 255, 255);
const QColor GridColour(225, 225, 225);
const QColor FrameColour(160, 160, 160);
const QColor TextColour(40, 40, 40);
const QColor ErrorColour(210, 0, 0);
const QColor WarningColour(215, 120, 0);

constexpr std::array<QRgb, 5> Colours = {qRgb(30, 90, 180), qRgb(0, 140, 70), qRgb(205, 100, 0),
                                         qRgb(135, 60, 175), qRgb(130, 90, 30)};

// An output that is off is drawn in a pale version of its colour.
QColor Pale(const QColor &c, double amount) {
    const auto mix = [amount](int v) { return static_cast<int>(v + (255 - v) * amount); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

const char *const DividerTexts[6] = {"1/1 ↑", "1/2 ↑", "1/4 ↑", "1/1 ↓", "1/2 ↓", "1/4 ↓"};

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

QString SpanText(const TimingValues &values, const ChartSpan &span) {
    switch (span.Kind) {
    case SpanKind::Period:
        return QString::fromUtf8("内部トリガー %1  1周期 %2")
            .arg(Q(FormatFrequency(values)), Q(FormatTimeCount(span.End)));
    case SpanKind::External: {
        const int index = std::clamp(values.ExtClkDivIndex, 0, 5);
        return QString::fromUtf8("外部クロック %1  (表示: 最後のパルスの終わり + 10 %)")
            .arg(QString::fromUtf8(DividerTexts[index]));
    }
    case SpanKind::NoPeriod:
        break;
    }
    return QString::fromUtf8("内部周波数 %1: 周期がありません  (表示: 最後のパルスの終わり + 10 %)")
        .arg(Q(FormatFrequency(values)));
}

// Pixels far outside the plot are cut: a time far away must not make huge coordinates.
double Clip(double x, const QRectF &plot) {
    return std::clamp(x, plot.left() - 4, plot.right() + 4);
}

void PaintRedMark(QPainter &p, QPointF centre) {
    QPainterPath triangle;
    triangle.moveTo(centre + QPointF(0, -6));
    triangle.lineTo(centre + QPointF(6, 5));
    triangle.lineTo(centre + QPointF(-6, 5));
    triangle.closeSubpath();
    p.fillPath(triangle, ErrorColour);
    p.setPen(Qt::white);
    p.drawLine(centre + QPointF(0, -2), centre + QPointF(0, 1));
    p.drawPoint(centre + QPointF(0, 3));
}

} // namespace

QRectF ChartLayout::Row(int channel) const {
    const double h = Plot.height() / 5;
    return QRectF(Plot.left(), Plot.top() + h * channel, Plot.width(), h);
}

double ChartLayout::HighY(int channel) const {
    const QRectF row = Row(channel);
    return std::min(row.top() + HighOffset, row.center().y());
}

double ChartLayout::LowY(int channel) const {
    const QRectF row = Row(channel);
    return std::max(row.bottom() - LowOffset, row.center().y() + 1);
}

double ChartLayout::X(const ChartRange &range, double count) const {
    return Plot.left() + (count - range.Start) / (range.End - range.Start) * Plot.width();
}

double ChartLayout::Time(const ChartRange &range, double x) const {
    return range.Start + (x - Plot.left()) / Plot.width() * (range.End - range.Start);
}

ChartLayout ChartLayoutOf(const QRectF &area, int warningCount) {
    // The findings take at most 40 % of the height; what does not fit is counted on the last line.
    const int fitting = std::max(1, static_cast<int>(area.height() * 0.4 / LineHeight));
    const int lines = std::min(std::max(1, warningCount), fitting);
    const double warningsHeight = lines * LineHeight + 6;
    ChartLayout layout;
    layout.Header = QRectF(area.left(), area.top(), area.width(), HeaderHeight);
    const double plotHeight =
        std::max(10.0, area.height() - HeaderHeight - AxisHeight - warningsHeight);
    layout.Plot = QRectF(area.left() + LabelWidth, area.top() + HeaderHeight,
                         std::max(10.0, area.width() - LabelWidth - RightMargin), plotHeight);
    layout.Axis = QRectF(area.left(), layout.Plot.bottom(), area.width(), AxisHeight);
    layout.Warnings = QRectF(area.left(), layout.Axis.bottom(), area.width(), warningsHeight);
    return layout;
}

QColor TraceColour(int channel) {
    return QColor(Colours[static_cast<size_t>(std::clamp(channel, 0, 4))]);
}

void PaintTimingChart(QPainter &p, const QRectF &area, const TimingValues &values,
                      const std::vector<TimingWarning> &warnings, const ChartRange &range) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(area, Background);
    const ChartLayout layout = ChartLayoutOf(area, static_cast<int>(warnings.size()));
    const QRectF &plot = layout.Plot;
    const QFont font = OwnFont(PGothicName, 12);
    QFont bold = font;
    bold.setBold(true);
    p.setFont(font);
    const QFontMetricsF metrics(font, p.device());

    // What the span is, and the range shown when zoomed.
    const ChartSpan span = ChartSpanOf(values);
    QString header = SpanText(values, span);
    if (range.Start > 0 || range.End < span.End)
        header += QString::fromUtf8("   拡大表示 %1 – %2")
                      .arg(Q(FormatTimeCount(range.Start)), Q(FormatTimeCount(range.End)));
    p.setPen(TextColour);
    p.drawText(layout.Header.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, header);

    // Time axis: grid lines and labels at the ticks, the unit at the left.
    const int maxTicks = std::max(2, static_cast<int>(plot.width() / 70));
    const AxisScale axis = AxisScaleOf(range.Start, range.End, maxTicks);
    for (double t : axis.Ticks) {
        const double x = std::round(layout.X(range, t));
        p.setPen(GridColour);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(FrameColour);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        p.setPen(TextColour);
        p.drawText(QRectF(x - 40, layout.Axis.top() + 4, 80, LineHeight), Qt::AlignHCenter,
                   Q(TickLabel(axis, t)));
    }
    p.drawText(QRectF(layout.Axis.left() + 8, layout.Axis.top() + 4, LabelWidth - 16, LineHeight),
               Qt::AlignRight, axis.Millis ? "[ms]" : QString::fromUtf8("[µs]"));

    // The trigger at 0 and, with an internal trigger, the next one at the end of the period.
    p.setClipRect(plot);
    const double x0 = layout.X(range, 0);
    if (x0 >= plot.left() - 1 && x0 <= plot.right() + 1) {
        p.setPen(QPen(TextColour, 2));
        p.drawLine(QPointF(x0, plot.top()), QPointF(x0, plot.bottom()));
    }
    if (span.Kind == SpanKind::Period) {
        const double xn = layout.X(range, span.End);
        if (xn >= plot.left() - 1 && xn <= plot.right() + 1) {
            p.setPen(QPen(TextColour, 1, Qt::DashLine));
            p.drawLine(QPointF(xn, plot.top()), QPointF(xn, plot.bottom()));
        }
    }

    std::array<bool, 5> flagged{};
    for (const TimingWarning &w : warnings)
        for (int ch : w.Channels)
            if (ch >= 0 && ch < 5) flagged[static_cast<size_t>(ch)] = true;

    for (int ch = 0; ch < 5; ++ch) {
        const auto c = static_cast<size_t>(ch);
        const bool on = values.OutputOn[c];
        const QColor colour = on ? TraceColour(ch) : Pale(TraceColour(ch), 0.6);
        const QColor fill = on ? Pale(TraceColour(ch), 0.55) : Pale(TraceColour(ch), 0.88);
        const double delay = static_cast<double>(values.ChannelDelay[c].Value());
        const double end = delay + static_cast<double>(values.PulsWidth[c].Value());
        const double x1 = Clip(layout.X(range, std::min(delay, end)), plot);
        const double x2 = Clip(layout.X(range, std::max(delay, end)), plot);
        const double high = layout.HighY(ch), low = layout.LowY(ch);

        p.setClipRect(plot);
        if (x2 > x1) p.fillRect(QRectF(x1, high, x2 - x1, low - high), fill);
        p.setPen(QPen(colour, 1));
        const QPointF trace[] = {
            {plot.left() - 4, low}, {x1, low}, {x1, high}, {x2, high}, {x2, low},
            {plot.right() + 4, low}};
        p.drawPolyline(trace, 6);

        // The delay and the width written at the pulse, kept inside the plot.
        const QString text =
            QString::fromUtf8("ディレー %1  幅 %2")
                .arg(Q(FormatTimeCount(delay)),
                     Q(FormatTimeCount(static_cast<double>(values.PulsWidth[c].Value()))));
        const double textWidth = metrics.horizontalAdvance(text);
        const double textX = std::clamp(x1 + 3, plot.left() + 3, plot.right() - textWidth - 3);
        p.setPen(on ? TextColour : Pale(TextColour, 0.6));
        p.drawText(QPointF(textX, high - 4), text);
        p.setClipping(false);

        // The channel's name, ON or OFF under it, and the red mark of a finding.
        const QRectF row = layout.Row(ch);
        p.setFont(bold);
        p.setPen(flagged[c] ? ErrorColour : colour);
        p.drawText(QRectF(area.left() + 22, row.top() + 4, LabelWidth - 26, LineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, Q(std::string(ChannelLabel(ch))));
        p.setFont(font);
        p.setPen(on ? TextColour : Pale(TextColour, 0.5));
        p.drawText(
            QRectF(area.left() + 22, row.top() + 4 + LineHeight, LabelWidth - 26, LineHeight),
            Qt::AlignLeft | Qt::AlignVCenter, on ? "ON" : "OFF");
        if (flagged[c]) PaintRedMark(p, QPointF(area.left() + 11, row.top() + 4 + LineHeight / 2));
        if (ch > 0) {
            p.setPen(GridColour);
            p.drawLine(QPointF(plot.left(), row.top()), QPointF(plot.right(), row.top()));
        }
    }
    p.setPen(FrameColour);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    // The findings, errors in red and the others in orange; what does not fit is counted.
    const int fitting = static_cast<int>((layout.Warnings.height() - 6) / LineHeight);
    const int count = static_cast<int>(warnings.size());
    double y = layout.Warnings.top() + 4;
    if (count == 0) {
        p.setPen(Pale(TextColour, 0.3));
        p.drawText(QRectF(area.left() + 22, y, area.width() - 30, LineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("警告はありません。"));
    }
    for (int i = 0; i < count && i < fitting; ++i, y += LineHeight) {
        if (i == fitting - 1 && count > fitting) {
            p.setPen(TextColour);
            p.drawText(QRectF(area.left() + 22, y, area.width() - 30, LineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8("…ほか %1 件").arg(count - fitting + 1));
            break;
        }
        const TimingWarning &w = warnings[static_cast<size_t>(i)];
        const QColor mark = w.Severity == WarningSeverity::Error ? ErrorColour : WarningColour;
        p.fillRect(QRectF(area.left() + 10, y + 4, 7, 7), mark);
        p.setPen(w.Severity == WarningSeverity::Error ? ErrorColour : TextColour);
        p.drawText(QRectF(area.left() + 22, y, area.width() - 30, LineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, Q(w.Text));
    }
    p.restore();
}

// ---- The window.

TimingChartWindow::TimingChartWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName("TimingChartWindow");
    setWindowTitle(QString::fromUtf8("タイミングチャート"));
    setMinimumSize(420, 260);
    resize(820, 460);
    setMouseTracking(false);
    setToolTip(QString::fromUtf8(
        "ドラッグまたはホイールで拡大、ダブルクリックで元に戻します。右クリックで保存。"));
    SetTiming(Values);
}

void TimingChartWindow::SetTiming(const TimingValues &values) {
    Values = values;
    Found = TimingWarningsOf(values);
    // A zoom stays while it still lies within the new span.
    if (Zoom) ZoomTo(Zoom->Start, Zoom->End);
    update();
}

ChartRange TimingChartWindow::FullRange() const {
    return {0, ChartSpanOf(Values).End};
}

ChartRange TimingChartWindow::VisibleRange() const {
    return Zoom ? *Zoom : FullRange();
}

void TimingChartWindow::ZoomTo(double start, double end) {
    const ChartRange full = FullRange();
    if (!std::isfinite(start) || !std::isfinite(end)) return;
    if (start > end) std::swap(start, end);
    start = std::max(start, full.Start);
    end = std::min(end, full.End);
    if (end - start < MinSpanCounts) {
        const double centre = (start + end) / 2;
        start = std::max(full.Start, centre - MinSpanCounts / 2);
        end = std::min(full.End, start + MinSpanCounts);
    }
    if (start <= full.Start && end >= full.End)
        Zoom.reset();
    else
        Zoom = ChartRange{start, end};
    update();
}

void TimingChartWindow::ResetZoom() {
    Zoom.reset();
    update();
}

QImage TimingChartWindow::RenderImage(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    PaintTimingChart(p, QRectF(QPointF(0, 0), QSizeF(size)), Values, Found, VisibleRange());
    return image;
}

bool TimingChartWindow::ExportPng(const QString &path) const {
    return RenderImage(size()).save(path, "PNG");
}

bool TimingChartWindow::ExportSvg(const QString &path) const {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size());
    svg.setViewBox(rect());
    svg.setTitle(windowTitle());
    QPainter p;
    if (!p.begin(&svg)) return false;
    PaintTimingChart(p, QRectF(rect()), Values, Found, VisibleRange());
    return p.end();
}

void TimingChartWindow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    PaintTimingChart(p, QRectF(rect()), Values, Found, VisibleRange());
    if (DragFrom && DragTo) {
        const QRectF plot = ChartLayoutOf(QRectF(rect()), static_cast<int>(Found.size())).Plot;
        const double left = std::min(*DragFrom, *DragTo), right = std::max(*DragFrom, *DragTo);
        p.fillRect(QRectF(left, plot.top(), right - left, plot.height()), QColor(0, 120, 215, 50));
    }
}

void TimingChartWindow::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QRectF plot = ChartLayoutOf(QRectF(rect()), static_cast<int>(Found.size())).Plot;
    const double x = std::clamp(event->position().x(), plot.left(), plot.right());
    DragFrom = DragTo = x;
}

void TimingChartWindow::mouseMoveEvent(QMouseEvent *event) {
    if (!DragFrom) return QWidget::mouseMoveEvent(event);
    const QRectF plot = ChartLayoutOf(QRectF(rect()), static_cast<int>(Found.size())).Plot;
    DragTo = std::clamp(event->position().x(), plot.left(), plot.right());
    update();
}

void TimingChartWindow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !DragFrom) return QWidget::mouseReleaseEvent(event);
    const double from = *DragFrom, to = *DragTo;
    DragFrom.reset();
    DragTo.reset();
    if (std::abs(to - from) >= 4) {
        const ChartLayout layout = ChartLayoutOf(QRectF(rect()), static_cast<int>(Found.size()));
        const ChartRange range = VisibleRange();
        ZoomTo(layout.Time(range, from), layout.Time(range, to));
    }
    update();
}

void TimingChartWindow::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) ResetZoom();
}

void TimingChartWindow::wheelEvent(QWheelEvent *event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const ChartLayout layout = ChartLayoutOf(QRectF(rect()), static_cast<int>(Found.size()));
    const ChartRange range = VisibleRange();
    // The time under the pointer stays where it is.
    const double x = std::clamp(event->position().x(), layout.Plot.left(), layout.Plot.right());
    const double at = layout.Time(range, x);
    const double factor = std::pow(0.8, steps);
    ZoomTo(at - (at - range.Start) * factor, at + (range.End - at) * factor);
    event->accept();
}

void TimingChartWindow::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    QAction *png = menu.addAction(QString::fromUtf8("PNG画像として保存..."));
    QAction *svg = menu.addAction(QString::fromUtf8("SVG画像として保存..."));
    png->setObjectName("ChartSavePng");
    svg->setObjectName("ChartSaveSvg");
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == png) ExportWithDialog(false);
    if (chosen == svg) ExportWithDialog(true);
}

void TimingChartWindow::ExportWithDialog(bool svg) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path = QFileDialog::getSaveFileName(
        this, QString::fromUtf8("タイミングチャートの保存"),
        folder + (svg ? "/timing-chart.svg" : "/timing-chart.png"),
        svg ? QString::fromUtf8("SVG画像 (*.svg)") : QString::fromUtf8("PNG画像 (*.png)"), nullptr,
        QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    if (!(svg ? ExportSvg(path) : ExportPng(path)))
        ShowWarningOk(this, path + QString::fromUtf8("\nに保存できませんでした。"));
}
