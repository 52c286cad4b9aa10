#include "window/TimingChart.h"

#include "timing/ChartScale.h"
#include "timing/TimingRules.h"
#include "window/Dialogs.h"
#include "window/Fonts.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double HeaderHeight = 22, OverviewHeight = 30, AxisHeight = 22, LabelWidth = 96,
                 RightMargin = 16;
constexpr double LineHeight = 15;
// The pulse text stands above the pulse, the base line a little above the row's bottom.
constexpr double HighOffset = 18, LowOffset = 6;
constexpr int ButtonRowHeight = 28;

const QColor Background(255, 255, 255);
const QColor GridColour(225, 225, 225);
const QColor BorderColour(160, 160, 160);
const QColor TextColour(40, 40, 40);
const QColor ErrorColour(210, 0, 0);
const QColor WarningColour(215, 120, 0);
const QColor MarkColour(70, 70, 70);
const QColor DeltaColour(200, 0, 110);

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

double AsDouble(TimingCount c) {
    return static_cast<double>(c.Value());
}

QString SpanText(const TimingValues &values, const ChartOptions &options, const ChartSpan &span) {
    const QString periods =
        span.Periods > 1 ? QString::fromUtf8("  (%1周期を表示)").arg(span.Periods) : QString();
    const QString divider =
        QString::fromUtf8(DividerTexts[std::clamp(values.ExtClkDivIndex, 0, 5)]);
    switch (span.Kind) {
    case SpanKind::Period: {
        // The period is that of the frequency sent; say so where the F command rounds.
        QString sent;
        const std::optional<int64_t> milliHz = SentFrequencyMilliHz(values);
        if (milliHz && *milliHz != values.CameraFreqMilliHz.Value())
            sent = QString::fromUtf8(" (送信 %1)").arg(Q(FormatMilliHz(*milliHz)));
        return QString::fromUtf8("内部トリガー %1%2  1周期 %3")
                   .arg(Q(FormatFrequency(values)), sent, Q(FormatTimeCount(span.Period))) +
               periods;
    }
    case SpanKind::ExternalRate:
        return QString::fromUtf8("外部クロック %1 %2 (想定)  1周期 %3")
                   .arg(Q(FormatMilliHz(options.ExtClockMilliHz.value_or(0))), divider,
                        Q(FormatTimeCount(span.Period))) +
               periods;
    case SpanKind::External:
        return QString::fromUtf8("外部クロック %1  (表示: 最後のパルスの終わり + 10 %)")
            .arg(divider);
    case SpanKind::NoPeriod:
        break;
    }
    return QString::fromUtf8("内部周波数 %1: 周期がありません  (表示: 最後のパルスの終わり + 10 %)")
        .arg(Q(FormatFrequency(values)));
}

// The repeats of a pulse to draw: one per period shown, the first alone without a period.
int RepeatsOf(const ChartSpan &span) {
    return span.Period > 0 ? span.Periods : 1;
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

// An arrow head with its tip at `tip`, pointing left (direction -1) or right (+1).
void PaintArrowHead(QPainter &p, QPointF tip, int direction, const QColor &colour) {
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip + QPointF(-5.0 * direction, -3));
    head.lineTo(tip + QPointF(-5.0 * direction, 3));
    head.closeSubpath();
    p.fillPath(head, colour);
}

// Text drawn within `bounds` only: what does not fit is elided, so no painter clipping (which
// an SVG file may not keep) is needed.
void DrawTextIn(QPainter &p, const QRectF &bounds, int flags, const QString &text) {
    // Measured only when it may not fit: laying text out is most of a redraw's time.
    const QFontMetricsF metrics(p.font(), p.device());
    if (metrics.maxWidth() * static_cast<double>(text.size()) <= bounds.width())
        p.drawText(bounds, flags, text);
    else
        p.drawText(bounds, flags, metrics.elidedText(text, Qt::ElideRight, bounds.width()));
}

// A mark from the time `from` to `to` at y, cut to the plot, with its label above the line when
// it fits between the ends, else beside them, within the plot.
ChartMark MarkBetween(const ChartLayout &layout, const ChartRange &range, double from, double to,
                      double y, const QString &text) {
    const QRectF &plot = layout.Plot;
    const double at1 = layout.X(range, from), at2 = layout.X(range, to);
    const double x1 = std::clamp(at1, plot.left(), plot.right());
    const double x2 = std::clamp(at2, plot.left(), plot.right());
    ChartMark mark{x1, x2, y, x1 != at1, x2 != at2, {}, text};
    const QFontMetricsF metrics(ChartFont(true));
    const double width = metrics.horizontalAdvance(text) + 2, height = LineHeight;
    const double left = std::min(x1, x2), right = std::max(x1, x2);
    double x;
    if (right - left >= width + 12)
        x = (left + right - width) / 2;
    else if (left - 10 - width >= plot.left())
        x = left - 10 - width;
    else
        x = right + 10;
    x = std::clamp(x, plot.left() + 2, std::max(plot.left() + 2, plot.right() - width - 2));
    mark.Label = QRectF(x, y - height - 1, width, height);
    return mark;
}

} // namespace

// ---- Layout and the parts of the picture.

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

double ChartLayout::OverviewX(const ChartRange &full, double count) const {
    return Plot.left() + (count - full.Start) / (full.End - full.Start) * Plot.width();
}

ChartLayout ChartLayoutOf(const QRectF &area, int warningCount, bool overview) {
    // The findings take at most 40 % of the height; what does not fit is counted on the last line.
    const int fitting = std::max(1, static_cast<int>(area.height() * 0.4 / LineHeight));
    const int lines = std::min(std::max(1, warningCount), fitting);
    const double warningsHeight = lines * LineHeight + 6;
    ChartLayout layout;
    layout.Header = QRectF(area.left(), area.top(), area.width(), HeaderHeight);
    const double overviewHeight = overview ? OverviewHeight : 0;
    if (overview)
        layout.Overview =
            QRectF(area.left() + LabelWidth, area.top() + HeaderHeight,
                   std::max(10.0, area.width() - LabelWidth - RightMargin), OverviewHeight - 6);
    const double plotHeight =
        std::max(10.0, area.height() - HeaderHeight - overviewHeight - AxisHeight - warningsHeight);
    layout.Plot = QRectF(area.left() + LabelWidth, area.top() + HeaderHeight + overviewHeight,
                         std::max(10.0, area.width() - LabelWidth - RightMargin), plotHeight);
    layout.Axis = QRectF(area.left(), layout.Plot.bottom(), area.width(), AxisHeight);
    layout.Warnings = QRectF(area.left(), layout.Axis.bottom(), area.width(), warningsHeight);
    return layout;
}

ChartPicture ChartPictureOf(const TimingValues &values, const ChartOptions &options,
                            bool pivViewOutsidePivMode) {
    return {values, options, TimingWarningsOf(values, options),
            values.PivMode || pivViewOutsidePivMode};
}

QFont ChartFont(bool bold) {
    // The family the substitution really gives (IPA P Gothic, say), not the Windows name; asked
    // once, as the fonts installed do not change under a running panel.
    static const QString family = QFontInfo(OwnFont(PGothicName, 12)).family();
    QFont font = OwnFont(PGothicName, 12, bold);
    font.setFamily(family);
    return font;
}

QColor TraceColour(int channel) {
    return QColor(Colours[static_cast<size_t>(std::clamp(channel, 0, 4))]);
}

QColor DeltaTColour() {
    return DeltaColour;
}

QColor FrameColour(int frame) {
    return frame == 1 ? QColor(214, 230, 252) : QColor(252, 232, 206);
}

std::optional<ChartMark> DeltaTMarkOf(const ChartLayout &layout, const ChartRange &range,
                                      const ChartPicture &picture) {
    const TimingValues &v = picture.Values;
    if (!picture.PivView) return std::nullopt;
    const double aux1 = AsDouble(v.ChannelDelay[3]), aux2 = AsDouble(v.ChannelDelay[4]);
    // Above the lamp-to-light mark of the same row.
    const double y = std::round(std::max(layout.HighY(4) + LineHeight + 2, layout.LowY(4) - 26));
    return MarkBetween(layout, range, aux1, aux2, y,
                       QString::fromUtf8("Δt = %1").arg(Q(FormatTimeCount(aux2 - aux1))));
}

std::optional<ChartMark> LampMarkOf(const ChartLayout &layout, const ChartRange &range,
                                    const ChartPicture &picture, int laser) {
    const TimingValues &v = picture.Values;
    if (!picture.PivView || (laser != 1 && laser != 2)) return std::nullopt;
    const int light = laser + 2;
    const double lamp = AsDouble(v.ChannelDelay[static_cast<size_t>(laser)]);
    const double pulse = AsDouble(v.ChannelDelay[static_cast<size_t>(light)]);
    const double y = std::round(layout.LowY(light) - 8);
    return MarkBetween(layout, range, lamp, pulse, y,
                       QString::fromUtf8("ランプ→光 %1").arg(Q(FormatTimeCount(pulse - lamp))));
}

std::vector<FrameBand> FrameBandsOf(const ChartLayout &layout, const ChartRange &range,
                                    const ChartPicture &picture) {
    std::vector<FrameBand> bands;
    const std::optional<FrameTimes> frames = FrameTimesOf(picture.Values, picture.Options);
    if (!frames) return bands;
    const ChartSpan span = ChartSpanOf(picture.Values, picture.Options);
    const QRectF &plot = layout.Plot;
    for (int k = 0; k < RepeatsOf(span); ++k) {
        const double shift = k * span.Period;
        const std::pair<double, double> times[2] = {
            {frames->Frame1Start + shift, frames->Frame1End + shift},
            {frames->Frame2Start + shift, frames->Frame2End + shift}};
        for (int f = 0; f < 2; ++f) {
            const double left = std::max(plot.left(), layout.X(range, times[f].first));
            const double right = std::min(plot.right(), layout.X(range, times[f].second));
            if (right > left)
                bands.push_back({f + 1, QRectF(left, plot.top(), right - left, plot.height())});
        }
    }
    return bands;
}

void PaintTimingChart(QPainter &p, const QRectF &area, const ChartPicture &picture,
                      const ChartRange &range, bool overview) {
    const TimingValues &values = picture.Values;
    const std::vector<TimingWarning> &warnings = picture.Warnings;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = ChartFont(), bold = ChartFont(true);
    p.setFont(font);
    p.fillRect(area, Background);
    const ChartLayout layout = ChartLayoutOf(area, static_cast<int>(warnings.size()), overview);
    const QRectF &plot = layout.Plot;
    const QFontMetricsF metrics(font, p.device());
    // Every shape below is cut to the plot by hand: an SVG file need not keep a clip.
    const auto inPlot = [&plot](double x) { return std::clamp(x, plot.left(), plot.right()); };
    const auto visible = [&plot](double x) {
        return x >= plot.left() - 0.5 && x <= plot.right() + 0.5;
    };

    // What the span is, and the range shown when zoomed.
    const ChartSpan span = ChartSpanOf(values, picture.Options);
    const ChartRange full{0, span.End};
    QString header = SpanText(values, picture.Options, span);
    if (range.Start > full.Start || range.End < full.End)
        header += QString::fromUtf8("   拡大表示 %1 – %2")
                      .arg(Q(FormatTimeCount(range.Start)), Q(FormatTimeCount(range.End)));
    if (picture.Options.Frames && !picture.Options.Frames->Name.empty())
        header += QString::fromUtf8("   カメラ: %1").arg(Q(picture.Options.Frames->Name));
    p.setPen(TextColour);
    DrawTextIn(p, layout.Header.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, header);

    const int repeats = RepeatsOf(span);

    // The overview: the whole span in small, one lane a channel, and the part shown.
    if (overview) {
        const QRectF &box = layout.Overview;
        p.fillRect(box, QColor(246, 246, 246));
        const double lane = box.height() / 5;
        for (int ch = 0; ch < 5; ++ch) {
            const auto c = static_cast<size_t>(ch);
            if (values.PulseWidth[c].Value() <= 0) continue;
            const QColor colour = values.OutputOn[c] ? TraceColour(ch) : Pale(TraceColour(ch), 0.6);
            for (int k = 0; k < repeats; ++k) {
                const double start = AsDouble(values.ChannelDelay[c]) + k * span.Period;
                const double x1 =
                    std::clamp(layout.OverviewX(full, start), box.left(), box.right());
                const double x2 =
                    std::clamp(layout.OverviewX(full, start + AsDouble(values.PulseWidth[c])),
                               box.left(), box.right());
                p.fillRect(QRectF(x1, box.top() + lane * ch + 1, std::max(1.0, x2 - x1),
                                  std::max(1.0, lane - 1)),
                           colour);
            }
        }
        const double v1 = std::clamp(layout.OverviewX(full, range.Start), box.left(), box.right());
        const double v2 = std::clamp(layout.OverviewX(full, range.End), box.left(), box.right());
        const QRectF shown(v1, box.top(), std::max(2.0, v2 - v1), box.height());
        p.fillRect(shown, QColor(0, 120, 215, 40));
        p.setPen(QPen(QColor(0, 100, 200), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(shown);
        p.setPen(BorderColour);
        p.drawRect(box);
        p.setPen(TextColour);
        DrawTextIn(p, QRectF(area.left() + 4, box.top(), LabelWidth - 8, box.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8("全体"));
    }

    // The camera's frames behind everything, each named in the camera's row.
    for (const FrameBand &band : FrameBandsOf(layout, range, picture)) {
        p.fillRect(band.Band, FrameColour(band.Frame));
        p.setPen(Pale(TraceColour(0), 0.3));
        if (band.Band.left() > plot.left()) p.drawLine(band.Band.topLeft(), band.Band.bottomLeft());
        // Frame 1 opens with the camera's pulse: its name stands after the pulse.
        const double pulse =
            band.Frame == 1 && values.PulseWidth[0].Value() > 0
                ? layout.X(range, AsDouble(values.PulseWidth[0])) - layout.X(range, 0) + 2
                : 0;
        const double labelLeft = band.Band.left() + 3 + std::min(pulse, band.Band.width());
        const QRectF label(labelLeft, (layout.HighY(0) + layout.LowY(0)) / 2 - 7,
                           band.Band.right() - 3 - labelLeft, LineHeight);
        if (label.width() > 20) {
            p.setPen(Pale(TraceColour(0), 0.1));
            DrawTextIn(p, label, Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8("フレーム%1").arg(band.Frame));
        }
    }

    // Time axis: grid lines and labels at the ticks, the unit at the left.
    const int maxTicks = std::max(2, static_cast<int>(plot.width() / 70));
    const AxisScale axis = AxisScaleOf(range.Start, range.End, maxTicks);
    for (double t : axis.Ticks) {
        const double x = std::round(layout.X(range, t));
        p.setPen(GridColour);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(BorderColour);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        p.setPen(TextColour);
        p.drawText(QRectF(x - 40, layout.Axis.top() + 4, 80, LineHeight), Qt::AlignHCenter,
                   Q(TickLabel(axis, t)));
    }
    p.drawText(QRectF(layout.Axis.left() + 8, layout.Axis.top() + 4, LabelWidth - 16, LineHeight),
               Qt::AlignRight, axis.Millis ? "[ms]" : QString::fromUtf8("[µs]"));

    // The trigger at 0 and, with a period, each next one.
    for (int k = 0; k <= (span.Period > 0 ? repeats : 0); ++k) {
        const double x = layout.X(range, k * span.Period);
        if (!visible(x)) continue;
        p.setPen(k == 0 ? QPen(TextColour, 2) : QPen(TextColour, 1, Qt::DashLine));
        p.drawLine(QPointF(inPlot(x), plot.top()), QPointF(inPlot(x), plot.bottom()));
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
        const double delay = AsDouble(values.ChannelDelay[c]);
        const double width = AsDouble(values.PulseWidth[c]);
        const double high = layout.HighY(ch), low = layout.LowY(ch);

        // A width of zero or below gives no pulse: the base line alone.
        std::vector<QPointF> trace{{plot.left(), low}};
        if (width > 0) {
            for (int k = 0; k < repeats; ++k) {
                const double start = delay + k * span.Period;
                const double x1 = layout.X(range, start), x2 = layout.X(range, start + width);
                if (x2 < plot.left() || x1 > plot.right()) continue;
                const double left = inPlot(x1), right = inPlot(x2);
                p.fillRect(QRectF(left, high, right - left, low - high), fill);
                trace.push_back({left, low});
                trace.push_back({left, visible(x1) ? high : low});
                if (!visible(x1)) trace.push_back({left, high});
                trace.push_back({right, high});
                trace.push_back({right, low});
            }
        }
        trace.push_back({plot.right(), low});
        p.setPen(QPen(colour, 1));
        p.drawPolyline(trace.data(), static_cast<int>(trace.size()));

        // The delay and the width written at the first pulse, kept inside the plot.
        const QString text = QString::fromUtf8("ディレー %1  幅 %2")
                                 .arg(Q(FormatTimeCount(delay)), Q(FormatTimeCount(width)));
        const double advance = metrics.horizontalAdvance(text);
        const double textWidth = std::min(advance, plot.width() - 6);
        const double textX =
            std::clamp(layout.X(range, delay) + 3, plot.left() + 3, plot.right() - textWidth - 3);
        p.setPen(on ? TextColour : Pale(TextColour, 0.6));
        if (advance <= textWidth)
            p.drawText(QPointF(textX, high - 4), text);
        else
            DrawTextIn(p, QRectF(textX, high - 4 - metrics.ascent(), textWidth, metrics.height()),
                       Qt::AlignLeft | Qt::AlignTop, text);

        // The channel's name, its part in the PIV picture and ON or OFF under it, and the red
        // mark of a finding.
        const QRectF row = layout.Row(ch);
        const double labelLeft = area.left() + 22, labelWidth = LabelWidth - 26;
        p.setFont(bold);
        p.setPen(flagged[c] ? ErrorColour : colour);
        DrawTextIn(p, QRectF(labelLeft, row.top() + 4, labelWidth, LineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, Q(std::string(ChannelLabel(ch))));
        p.setFont(font);
        p.setPen(on ? TextColour : Pale(TextColour, 0.5));
        QString state = on ? "ON" : "OFF";
        if (picture.PivView && ch >= 1)
            state =
                (ch <= 2 ? QString::fromUtf8("ランプ ") : QString::fromUtf8("光%1 ").arg(ch - 2)) +
                state;
        DrawTextIn(p, QRectF(labelLeft, row.top() + 4 + LineHeight, labelWidth, LineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, state);
        if (flagged[c]) PaintRedMark(p, QPointF(area.left() + 11, row.top() + 4 + LineHeight / 2));
        if (ch > 0) {
            p.setPen(GridColour);
            p.drawLine(QPointF(plot.left(), row.top()), QPointF(plot.right(), row.top()));
        }
    }

    // The PIV marks: each laser's lamp-to-light delay, and delta t between the light pulses,
    // with dashed guides down from the edges they measure.
    struct Measured {
        std::optional<ChartMark> Mark;
        int FromRow, ToRow;
        QColor Colour;
    };
    const Measured marks[] = {{LampMarkOf(layout, range, picture, 1), 1, 3, MarkColour},
                              {LampMarkOf(layout, range, picture, 2), 2, 4, MarkColour},
                              {DeltaTMarkOf(layout, range, picture), 3, 4, DeltaColour}};
    for (const Measured &m : marks) {
        if (!m.Mark) continue;
        const ChartMark &mark = *m.Mark;
        p.setPen(QPen(Pale(m.Colour, 0.35), 1, Qt::DotLine));
        p.drawLine(QPointF(mark.X1, layout.HighY(m.FromRow)), QPointF(mark.X1, mark.Y));
        p.setPen(QPen(m.Colour, 1));
        const double left = std::min(mark.X1, mark.X2), right = std::max(mark.X1, mark.X2);
        const bool cutLeft = mark.X1 <= mark.X2 ? mark.Cut1 : mark.Cut2;
        const bool cutRight = mark.X1 <= mark.X2 ? mark.Cut2 : mark.Cut1;
        if (right - left >= 12 || cutLeft || cutRight) {
            p.drawLine(QPointF(left, mark.Y), QPointF(right, mark.Y));
            if (!cutLeft) PaintArrowHead(p, QPointF(left, mark.Y), -1, m.Colour);
            if (!cutRight) PaintArrowHead(p, QPointF(right, mark.Y), 1, m.Colour);
        } else {
            // Too short for arrows inside: they point in from outside.
            p.drawLine(QPointF(inPlot(left - 9), mark.Y), QPointF(inPlot(right + 9), mark.Y));
            PaintArrowHead(p, QPointF(left, mark.Y), 1, m.Colour);
            PaintArrowHead(p, QPointF(right, mark.Y), -1, m.Colour);
        }
        p.setFont(bold);
        p.setPen(m.Colour);
        DrawTextIn(p, mark.Label, Qt::AlignLeft | Qt::AlignVCenter, mark.Text);
        p.setFont(font);
    }

    p.setPen(BorderColour);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    // The findings, errors in red and the others in orange; what does not fit is counted.
    const int fitting = static_cast<int>((layout.Warnings.height() - 6) / LineHeight);
    const int count = static_cast<int>(warnings.size());
    double y = layout.Warnings.top() + 4;
    const QRectF lineBox(area.left() + 22, 0, area.width() - 30, LineHeight);
    if (count == 0) {
        p.setPen(Pale(TextColour, 0.3));
        DrawTextIn(p, lineBox.translated(0, y), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8("警告はありません。"));
    }
    for (int i = 0; i < count && i < fitting; ++i, y += LineHeight) {
        if (i == fitting - 1 && count > fitting) {
            p.setPen(TextColour);
            DrawTextIn(p, lineBox.translated(0, y), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8("…ほか %1 件").arg(count - fitting + 1));
            break;
        }
        const TimingWarning &w = warnings[static_cast<size_t>(i)];
        const QColor mark = w.Severity == WarningSeverity::Error ? ErrorColour : WarningColour;
        p.fillRect(QRectF(area.left() + 10, y + 4, 7, 7), mark);
        p.setPen(w.Severity == WarningSeverity::Error ? ErrorColour : TextColour);
        DrawTextIn(p, lineBox.translated(0, y), Qt::AlignLeft | Qt::AlignVCenter, Q(w.Text));
    }
    p.restore();
}

// ---- The settings dialog.

namespace {

// A time in us as the fields show it: "200", "0.5".
QString UsText(int64_t counts) {
    return Q(FormatFixed(static_cast<double>(counts) / CountsPerUs, 0, 1))
        .remove(QRegularExpression("\\.0$"));
}

} // namespace

ChartSettingsDialog::ChartSettingsDialog(const ChartOptions &options, QWidget *parent)
    : QDialog(parent) {
    setObjectName("ChartSettingsDialog");
    setWindowTitle(QString::fromUtf8("タイミングチャートの設定"));
    auto *form = new QFormLayout;
    FramesShown = new QCheckBox(QString::fromUtf8("カメラのフレームを表示する"));
    FramesShown->setObjectName("ChartFramesShown");
    CameraName = new QLineEdit;
    CameraName->setObjectName("ChartCameraName");
    CameraName->setPlaceholderText(QString::fromUtf8("カメラの名前 (任意)"));
    Exposure1 = new QLineEdit;
    Exposure1->setObjectName("ChartExposure1");
    Interframe = new QLineEdit;
    Interframe->setObjectName("ChartInterframe");
    ExtClockRate = new QLineEdit;
    ExtClockRate->setObjectName("ChartExtClockRate");
    ExtClockRate->setPlaceholderText(QString::fromUtf8("空欄: 周期の確認なし"));
    Periods = new QSpinBox;
    Periods->setObjectName("ChartPeriods");
    Periods->setRange(1, MaxChartPeriods);
    if (options.Frames) {
        FramesShown->setChecked(true);
        CameraName->setText(Q(options.Frames->Name));
        Exposure1->setText(UsText(options.Frames->Exposure1Counts));
        Interframe->setText(UsText(options.Frames->InterframeCounts));
    }
    if (options.ExtClockMilliHz)
        ExtClockRate->setText(
            Q(FormatFixed(static_cast<double>(*options.ExtClockMilliHz) / 1000, 0, 3))
                .remove(QRegularExpression("\\.?0+$")));
    Periods->setValue(options.Periods);
    for (QLineEdit *field : {CameraName, Exposure1, Interframe, ExtClockRate})
        field->setMinimumWidth(180);
    form->addRow(FramesShown);
    form->addRow(QString::fromUtf8("カメラ (プリセット名)"), CameraName);
    form->addRow(QString::fromUtf8("フレーム1の露光時間 [µs]"), Exposure1);
    form->addRow(QString::fromUtf8("フレーム間隔 [µs]"), Interframe);
    form->addRow(QString::fromUtf8("外部クロックの想定周波数 [Hz]"), ExtClockRate);
    form->addRow(QString::fromUtf8("表示する周期の数"), Periods);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

std::optional<ChartOptions> ChartSettingsDialog::Read(QString *problem) const {
    ChartOptions options;
    options.Periods = Periods->value();
    // A time in us as a count of 0.1 us, within 32 bits and not below zero.
    const auto usCount = [](const QLineEdit *field) -> std::optional<int64_t> {
        const std::optional<double> number = ReadNumber(field->text().toStdString());
        if (!number || *number < 0 || *number * CountsPerUs > 2147483647.0) return std::nullopt;
        return static_cast<int64_t>(std::llround(*number * CountsPerUs));
    };
    if (FramesShown->isChecked()) {
        const std::optional<int64_t> exposure = usCount(Exposure1), gap = usCount(Interframe);
        if (!exposure || !gap) {
            *problem = QString::fromUtf8(
                "フレーム1の露光時間とフレーム間隔には 0 以上の数値 (µs) を入力してください。");
            return std::nullopt;
        }
        options.Frames = CameraFrames{CameraName->text().trimmed().toStdString(), *exposure, *gap};
    }
    if (!ExtClockRate->text().trimmed().isEmpty()) {
        const std::optional<double> hz = ReadNumber(ExtClockRate->text().toStdString());
        if (!hz || *hz <= 0 || *hz * 1000 > 2147483647.0 || std::llround(*hz * 1000) < 1) {
            *problem = QString::fromUtf8(
                "外部クロックの想定周波数には 0 より大きい数値 (Hz) を入力してください。");
            return std::nullopt;
        }
        options.ExtClockMilliHz = std::llround(*hz * 1000);
    }
    return options;
}

std::optional<ChartOptions> ChartSettingsDialog::Options() const {
    QString problem;
    return Read(&problem);
}

void ChartSettingsDialog::accept() {
    QString problem;
    if (!Read(&problem)) {
        ShowWarningOk(this, problem);
        return; // the dialog stays open with what was typed
    }
    QDialog::accept();
}

// ---- The window.

TimingChartWindow::TimingChartWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName("TimingChartWindow");
    setWindowTitle(QString::fromUtf8("タイミングチャート"));
    setMinimumSize(420, 290);
    resize(820, 490);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QString::fromUtf8(
        "ドラッグまたはホイールで拡大、ダブルクリックで全体表示。Shift+"
        "ドラッグ、中ボタンのドラッグ、"
        "←→キーまたは上の全体図のドラッグで移動、F でレーザー群に合わせます。右クリックで保存。"));

    Buttons = new QWidget(this);
    auto *row = new QHBoxLayout(Buttons);
    row->setContentsMargins(6, 3, 6, 1);
    row->setSpacing(4);
    const auto button = [this, row](const char *name, const char *text) {
        auto *b = new QToolButton(Buttons);
        b->setObjectName(name);
        b->setText(QString::fromUtf8(text));
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    FitButton = button("ChartFitLasers", "レーザー群に合わせる (F)");
    AllButton = button("ChartShowAll", "全体表示 (0)");
    row->addStretch(1);
    SettingsButton = button("ChartSettings", "カメラ・周期の設定...");
    connect(FitButton, &QToolButton::clicked, this, &TimingChartWindow::FitLasers);
    connect(AllButton, &QToolButton::clicked, this, &TimingChartWindow::ShowAll);
    connect(SettingsButton, &QToolButton::clicked, this, &TimingChartWindow::EditOptions);
    Buttons->setGeometry(0, 0, width(), ButtonRowHeight);
    SetTiming(Picture.Values);
}

void TimingChartWindow::SetTiming(const TimingValues &values) {
    Picture = ChartPictureOf(values, Picture.Options, PivViewOutside);
    KeepViewValid();
    update();
}

void TimingChartWindow::SetOptions(const ChartOptions &options) {
    Picture = ChartPictureOf(Picture.Values, options, PivViewOutside);
    KeepViewValid();
    update();
}

void TimingChartWindow::SetPivViewOutsidePivMode(bool on) {
    PivViewOutside = on;
    Picture.PivView = Picture.Values.PivMode || on;
    update();
}

void TimingChartWindow::KeepViewValid() {
    if (ViewChosen != View::Zoomed) return;
    // A zoom stays while it still lies within the new span; otherwise the chart opens anew.
    const ChartRange full = FullRange();
    if (Zoom.Start >= full.End || Zoom.End <= full.Start) {
        ViewChosen = View::Opening;
        return;
    }
    const std::optional<ChartRange> kept = ValidRange(Zoom.Start, Zoom.End);
    if (!kept || (kept->Start <= full.Start && kept->End >= full.End))
        ViewChosen = View::Opening;
    else
        Zoom = *kept;
}

QRectF TimingChartWindow::ChartArea() const {
    return QRectF(0, ButtonRowHeight, width(), std::max(0, height() - ButtonRowHeight));
}

bool TimingChartWindow::OverviewShown() const {
    const ChartRange full = FullRange(), shown = VisibleRange();
    return shown.Start > full.Start || shown.End < full.End;
}

ChartLayout TimingChartWindow::Layout() const {
    return ChartLayoutOf(ChartArea(), static_cast<int>(Picture.Warnings.size()), OverviewShown());
}

ChartRange TimingChartWindow::FullRange() const {
    return {0, ChartSpanOf(Picture.Values, Picture.Options).End};
}

ChartRange TimingChartWindow::FitRange() const {
    const TimeRange group = LaserGroupOf(Picture.Values, Picture.Options);
    const ChartRange full = FullRange();
    // A group wholly outside the span (past the next trigger) has nothing to fit.
    if (group.End <= full.Start || group.Start >= full.End) return full;
    return ValidRange(group.Start, group.End).value_or(full);
}

std::optional<ChartRange> TimingChartWindow::ValidRange(double start, double end) const {
    const ChartRange full = FullRange();
    if (!std::isfinite(start) || !std::isfinite(end)) return std::nullopt;
    if (start > end) std::swap(start, end);
    start = std::clamp(start, full.Start, full.End);
    end = std::clamp(end, full.Start, full.End);
    if (end - start < MinSpanCounts) {
        // Widened about its centre, moved to stay within the span.
        const double width = std::min(MinSpanCounts, full.End - full.Start);
        start = std::clamp((start + end - width) / 2, full.Start, full.End - width);
        end = start + width;
    }
    if (!(end > start)) return std::nullopt;
    return ChartRange{start, end};
}

ChartRange TimingChartWindow::VisibleRange() const {
    switch (ViewChosen) {
    case View::Zoomed:
        return Zoom;
    case View::Fit:
        return FitRange();
    case View::Opening:
        if (LaserGroupTiny(Picture.Values, Picture.Options)) return FitRange();
        break;
    case View::Full:
        break;
    }
    return FullRange();
}

void TimingChartWindow::ZoomTo(double start, double end) {
    const std::optional<ChartRange> range = ValidRange(start, end);
    if (!range) return;
    const ChartRange full = FullRange();
    if (range->Start <= full.Start && range->End >= full.End) {
        ViewChosen = View::Full;
    } else {
        ViewChosen = View::Zoomed;
        Zoom = *range;
    }
    update();
}

void TimingChartWindow::ResetZoom() {
    ViewChosen = View::Opening;
    update();
}

void TimingChartWindow::FitLasers() {
    ViewChosen = View::Fit;
    update();
}

void TimingChartWindow::ShowAll() {
    ViewChosen = View::Full;
    update();
}

void TimingChartWindow::Pan(double counts) {
    const ChartRange shown = VisibleRange(), full = FullRange();
    const double width = shown.End - shown.Start;
    const double start = std::clamp(shown.Start + counts, full.Start, full.End - width);
    ZoomTo(start, start + width);
}

QImage TimingChartWindow::RenderImage(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    PaintTimingChart(p, QRectF(QPointF(0, 0), QSizeF(size)), Picture, VisibleRange(),
                     OverviewShown());
    return image;
}

bool TimingChartWindow::ExportPng(const QString &path) const {
    return RenderImage(ChartArea().size().toSize()).save(path, "PNG");
}

bool TimingChartWindow::ExportSvg(const QString &path) const {
    const QSize size = ChartArea().size().toSize();
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    // Pixel sizes of the fonts stay pixels in the file.
    svg.setResolution(96);
    svg.setTitle(windowTitle());
    QPainter p;
    if (!p.begin(&svg)) return false;
    p.setFont(ChartFont()); // every group of the file names the family drawn with
    PaintTimingChart(p, QRectF(QPointF(0, 0), QSizeF(size)), Picture, VisibleRange(),
                     OverviewShown());
    return p.end();
}

void TimingChartWindow::EditOptions() {
    ChartSettingsDialog dialog(Picture.Options, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (const std::optional<ChartOptions> options = dialog.Options()) {
        SetOptions(*options);
        emit OptionsEdited(*options);
    }
}

void TimingChartWindow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width(), ButtonRowHeight), palette().window());
    PaintTimingChart(p, ChartArea(), Picture, VisibleRange(), OverviewShown());
    if (DragFrom && DragTo) {
        const QRectF plot = Layout().Plot;
        const double left = std::min(*DragFrom, *DragTo), right = std::max(*DragFrom, *DragTo);
        p.fillRect(QRectF(left, plot.top(), right - left, plot.height()), QColor(0, 120, 215, 50));
    }
}

void TimingChartWindow::resizeEvent(QResizeEvent *event) {
    Buttons->setGeometry(0, 0, width(), ButtonRowHeight);
    QWidget::resizeEvent(event);
}

void TimingChartWindow::CentreOverviewAt(double x) {
    const ChartLayout layout = Layout();
    const ChartRange full = FullRange(), shown = VisibleRange();
    const double at = full.Start + (x - layout.Overview.left()) / layout.Overview.width() *
                                       (full.End - full.Start);
    Pan(at - (shown.Start + shown.End) / 2);
}

void TimingChartWindow::mousePressEvent(QMouseEvent *event) {
    const ChartLayout layout = Layout();
    const bool grab = event->button() == Qt::MiddleButton ||
                      (event->button() == Qt::LeftButton && event->modifiers() & Qt::ShiftModifier);
    if (grab && layout.Plot.contains(event->position())) {
        // The plot follows the pointer, as a sheet pulled along.
        PanGrab = std::pair(event->position().x(), VisibleRange());
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (OverviewShown() && layout.Overview.adjusted(0, -2, 0, 2).contains(event->position())) {
        // The overview pans: the view follows the pointer while the button is down.
        OverviewDrag = true;
        CentreOverviewAt(event->position().x());
        return;
    }
    const double x = std::clamp(event->position().x(), layout.Plot.left(), layout.Plot.right());
    DragFrom = DragTo = x;
}

void TimingChartWindow::mouseMoveEvent(QMouseEvent *event) {
    if (PanGrab) {
        const auto &[x, range] = *PanGrab;
        const double countsPerPixel = (range.End - range.Start) / Layout().Plot.width();
        const double width = range.End - range.Start, full = FullRange().End;
        const double start = std::clamp(range.Start - (event->position().x() - x) * countsPerPixel,
                                        0.0, full - width);
        ZoomTo(start, start + width);
        return;
    }
    if (OverviewDrag) {
        CentreOverviewAt(event->position().x());
        return;
    }
    if (!DragFrom) return QWidget::mouseMoveEvent(event);
    const QRectF plot = Layout().Plot;
    DragTo = std::clamp(event->position().x(), plot.left(), plot.right());
    update();
}

void TimingChartWindow::mouseReleaseEvent(QMouseEvent *event) {
    if (PanGrab) {
        PanGrab.reset();
        unsetCursor();
        return;
    }
    if (event->button() == Qt::LeftButton && OverviewDrag) {
        OverviewDrag = false;
        return;
    }
    if (event->button() != Qt::LeftButton || !DragFrom) return QWidget::mouseReleaseEvent(event);
    const double from = *DragFrom, to = *DragTo;
    DragFrom.reset();
    DragTo.reset();
    if (std::abs(to - from) >= 4) {
        const ChartLayout layout = Layout();
        const ChartRange range = VisibleRange();
        ZoomTo(layout.Time(range, from), layout.Time(range, to));
    }
    update();
}

void TimingChartWindow::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) ShowAll();
}

void TimingChartWindow::wheelEvent(QWheelEvent *event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const ChartLayout layout = Layout();
    const ChartRange range = VisibleRange();
    // The time under the pointer stays where it is.
    const double x = std::clamp(event->position().x(), layout.Plot.left(), layout.Plot.right());
    const double at = layout.Time(range, x);
    const double factor = std::pow(0.8, steps);
    ZoomTo(at - (at - range.Start) * factor, at + (range.End - at) * factor);
    event->accept();
}

void TimingChartWindow::keyPressEvent(QKeyEvent *event) {
    const ChartRange shown = VisibleRange();
    const double width = shown.End - shown.Start, centre = (shown.Start + shown.End) / 2;
    // Arrows move by a quarter of the view, with Shift by a whole view.
    const double step = event->modifiers() & Qt::ShiftModifier ? width : width / 4;
    switch (event->key()) {
    case Qt::Key_Left:
        Pan(-step);
        break;
    case Qt::Key_Right:
        Pan(step);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomTo(centre - width * 0.4, centre + width * 0.4);
        break;
    case Qt::Key_Minus:
        ZoomTo(centre - width * 0.625, centre + width * 0.625);
        break;
    case Qt::Key_F:
        FitLasers();
        break;
    case Qt::Key_0:
    case Qt::Key_Home:
        ShowAll();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TimingChartWindow::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    QAction *fit = menu.addAction(QString::fromUtf8("レーザー群に合わせる"));
    QAction *all = menu.addAction(QString::fromUtf8("全体表示"));
    QAction *settings = menu.addAction(QString::fromUtf8("カメラ・周期の設定..."));
    QAction *pivView = menu.addAction(QString::fromUtf8("PIVモード外でもPIVの見方で表示"));
    pivView->setObjectName("ChartPivView");
    pivView->setCheckable(true);
    pivView->setChecked(PivViewOutside);
    menu.addSeparator();
    QAction *png = menu.addAction(QString::fromUtf8("PNG画像として保存..."));
    QAction *svg = menu.addAction(QString::fromUtf8("SVG画像として保存..."));
    png->setObjectName("ChartSavePng");
    svg->setObjectName("ChartSaveSvg");
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == fit) FitLasers();
    if (chosen == all) ShowAll();
    if (chosen == settings) EditOptions();
    if (chosen == pivView) SetPivViewOutsidePivMode(pivView->isChecked());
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
