// The timing chart laid out and painted: the layout of its parts, the plan of one painting
// (the view's unit, the findings worded in it, the marks, and every text placed where it covers
// no other text and no trace), and the painting in passes over one paint context.
#include "window/TimingChart.h"

#include "platform/UiLanguage.h"
#include "timing/TimingRules.h"
#include "window/Fonts.h"
#include "window/TimingChartTexts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double HeaderLineTop = 4, OverviewHeight = 30, AxisHeight = 22, LabelWidth = 96,
                 RightMargin = 16;
constexpr double LineHeight = 15;
// The pulse text stands above the pulse, the base line a little above the row's bottom.
constexpr double HighOffset = 18, LowOffset = 6;
// A row keeps at least this height against the findings: a line of text and a pulse under it.
constexpr double LeastRowHeight = 30;
// Room between two pieces of the header, and the least room a shortened piece is worth.
constexpr double HeaderGap = 18, LeastPiece = 60;
// Where the names of the channels and the findings begin, right of the red mark.
constexpr double ColumnLeft = 22;

const QColor Background(255, 255, 255);
const QColor GridColour(225, 225, 225);
const QColor BorderColour(160, 160, 160);
const QColor TextColour(40, 40, 40);
const QColor ErrorColour(210, 0, 0);
const QColor WarningColour(215, 120, 0);
const QColor MarkColour(70, 70, 70);
const QColor DeltaColour(200, 0, 110);
const QColor LightMarkColour(250, 200, 0);

constexpr std::array<QRgb, 5> Colours = {qRgb(30, 90, 180), qRgb(0, 140, 70), qRgb(205, 100, 0),
                                         qRgb(135, 60, 175), qRgb(130, 90, 30)};

const char *const DividerTexts[6] = {"1/1 ↑", "1/2 ↑", "1/4 ↑", "1/1 ↓", "1/2 ↓", "1/4 ↓"};

// An output that is off is drawn in a pale version of its colour.
QColor Pale(const QColor &c, double amount) {
    const auto mix = [amount](int v) { return static_cast<int>(v + (255 - v) * amount); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

double AsDouble(TimingCount c) {
    return static_cast<double>(c.Value());
}

// The repeats of a pulse to draw: one per period shown, the first alone without a period.
int RepeatsOf(const ChartSpan &span) {
    return span.Period > 0 ? span.Periods : 1;
}

// A pulse's part in the plot.
struct VisiblePulse {
    double Left, Right; // cut to the plot
    bool LeftShown;     // its rising edge lies in the plot
};

std::vector<VisiblePulse> VisiblePulsesOf(const ChartLayout &layout, const ChartRange &range,
                                          const ChartSpan &span, const TimingValues &values,
                                          int channel) {
    std::vector<VisiblePulse> pulses;
    const auto c = static_cast<size_t>(channel);
    const double delay = AsDouble(values.ChannelDelay[c]), width = AsDouble(values.PulseWidth[c]);
    if (!(width > 0)) return pulses;
    const QRectF &plot = layout.Plot;
    for (int k = 0; k < RepeatsOf(span); ++k) {
        const double start = delay + k * span.Period;
        const double x1 = layout.X(range, start), x2 = layout.X(range, start + width);
        if (x2 < plot.left() || x1 > plot.right()) continue;
        const auto inPlot = [&plot](double x) { return std::clamp(x, plot.left(), plot.right()); };
        const auto shown = [&plot](double x) {
            return x >= plot.left() - 0.5 && x <= plot.right() + 0.5;
        };
        pulses.push_back({inPlot(x1), inPlot(x2), shown(x1)});
    }
    return pulses;
}

// A thin line as a rectangle that a text may not cover.
QRectF LineBox(double x1, double x2, double y) {
    return QRectF(std::min(x1, x2), y - 1, std::max(1.0, std::abs(x2 - x1)), 2);
}

// The texts placed so far and what they may not cover.
class TextPlacer {
  public:
    // Two texts in the plot stand at least this far apart side by side, so that they read as
    // two; a dimension line keeps this far from another above or below it.
    static constexpr double TextGap = 6, LineGap = 3;

    TextPlacer(std::vector<QRectF> &traces, std::vector<ChartText> &texts)
        : Traces(traces), Texts(texts) {}
    // Whether `box` lies within `bounds` and covers no text placed (nor comes nearer one side by
    // side than TextGap) and no trace.
    bool Fits(const QRectF &box, const QRectF &bounds) const {
        if (box.left() < bounds.left() - 0.01 || box.right() > bounds.right() + 0.01 ||
            box.top() < bounds.top() - 0.01 || box.bottom() > bounds.bottom() + 0.01)
            return false;
        if (!FreeOfTexts(box.adjusted(-TextGap, 0, TextGap, 0))) return false;
        for (const QRectF &trace : Traces)
            if (trace.intersects(box)) return false;
        return true;
    }
    bool FreeOfTexts(const QRectF &box) const {
        for (const ChartText &t : Texts)
            if (t.Box.intersects(box)) return false;
        return true;
    }
    // Whether a dimension line may run in `line`: over no text, apart from the dimension lines
    // placed, and over no light mark; with `atEnds`, a light mark at either end of the line may
    // cover it (where the rows are too low for anything else: the line then points at it).
    bool FreeForLine(const QRectF &line, bool atEnds) const {
        if (!FreeOfTexts(line)) return false;
        for (const QRectF &light : Lights) {
            const bool atEnd = std::abs(light.center().x() - line.left()) < 1 ||
                               std::abs(light.center().x() - line.right()) < 1;
            if (light.intersects(line) && !(atEnds && atEnd)) return false;
        }
        const QRectF apart = line.adjusted(0, -LineGap, 0, LineGap);
        for (const QRectF &other : Lines)
            if (other.intersects(apart)) return false;
        return true;
    }
    void Place(ChartText text) { Texts.push_back(std::move(text)); }
    void BlockLine(const QRectF &line) {
        Traces.push_back(line);
        Lines.push_back(line);
    }
    void BlockLight(const QRectF &light) {
        Traces.push_back(light);
        Lights.push_back(light);
    }

  private:
    std::vector<QRectF> &Traces;
    std::vector<ChartText> &Texts;
    std::vector<QRectF> Lines, Lights;
};

// The fonts of a plan and their widths. A redraw measures mostly the texts of the one before:
// the widths are kept (laying text out is most of a redraw's time), a few thousand at most.
class ChartFonts {
  public:
    // A text's box width: its advance and a pixel either side.
    double Width(const QString &text, bool bold = false) const {
        QHash<QString, double> &known = Known[bold ? 1 : 0];
        if (const auto found = known.constFind(text); found != known.constEnd()) return *found;
        if (known.size() > 4000) known.clear();
        const double width = (bold ? BoldMetrics : RegularMetrics).horizontalAdvance(text) + 2;
        known.insert(text, width);
        return width;
    }
    // The text, or as much of it as fits `width` with an ellipsis.
    QString Elided(const QString &text, double width, bool bold = false) const {
        if (Width(text, bold) <= width) return text;
        return (bold ? BoldMetrics : RegularMetrics).elidedText(text, Qt::ElideRight, width - 2);
    }

  private:
    QFont Regular = ChartFont(), Bold = ChartFont(true);
    QFontMetricsF RegularMetrics{Regular}, BoldMetrics{Bold};
    mutable std::array<QHash<QString, double>, 2> Known;
};

QString SpanText(const ChartPicture &picture, const ChartSpan &span, TimeUnit unit) {
    const TimingValues &values = picture.Values;
    const QString periods =
        span.Periods > 1 ? ChartWords(ChartWord::PeriodsShown).arg(span.Periods) : QString();
    const QString divider =
        QString::fromUtf8(DividerTexts[std::clamp(values.ExtClkDivIndex, 0, 5)]);
    switch (span.Kind) {
    case SpanKind::Period: {
        // The period is that of the frequency sent; say so where the F command rounds.
        QString sent;
        const std::optional<int64_t> milliHz = SentFrequencyMilliHz(values);
        if (milliHz && *milliHz != values.CameraFreqMilliHz.Value())
            sent = ChartWords(ChartWord::SentFrequency).arg(Q(FormatMilliHz(*milliHz)));
        return ChartWords(ChartWord::InternalTrigger)
                   .arg(Q(FormatFrequency(values)), sent, Q(FormatTimeIn(span.Period, unit))) +
               periods;
    }
    case SpanKind::ExternalRate:
        return ChartWords(ChartWord::ExternalRate)
                   .arg(Q(FormatMilliHz(picture.Options.ExtClockMilliHz.value_or(0))), divider,
                        Q(FormatTimeIn(span.Period, unit))) +
               periods;
    case SpanKind::External:
        return ChartWords(ChartWord::ExternalNoRate).arg(divider);
    case SpanKind::NoPeriod:
        break;
    }
    return ChartWords(ChartWord::NoPeriod).arg(Q(FormatFrequency(values)));
}

// The header's pieces, most important first: the trigger and its period, the range shown (shown
// only when `zoomed`), the camera's frames, the settings' title.
struct HeaderPiece {
    QString Text;
    bool Shown = true;
};
std::vector<HeaderPiece> HeaderPiecesOf(const ChartPicture &picture, const ChartSpan &span,
                                        const ChartRange &range, TimeUnit unit, bool zoomed) {
    std::vector<HeaderPiece> pieces{{SpanText(picture, span, unit)}};
    pieces.push_back(
        {ChartWords(ChartWord::ZoomRange)
             .arg(Q(FormatTimeIn(range.Start, unit)), Q(FormatTimeIn(range.End, unit))),
         zoomed});
    if (const std::optional<CameraFrames> &frames = picture.Options.Frames) {
        const QString exposure =
            Q(FormatTimeIn(static_cast<double>(frames->Exposure1Counts), unit));
        const QString interframe =
            Q(FormatTimeIn(static_cast<double>(frames->InterframeCounts), unit));
        pieces.push_back(
            {frames->Name.empty()
                 ? ChartWords(ChartWord::Camera).arg(exposure, interframe)
                 : ChartWords(ChartWord::NamedCamera).arg(Q(frames->Name), exposure, interframe)});
    }
    if (!picture.SettingsTitle.isEmpty())
        pieces.push_back({ChartWords(ChartWord::Settings).arg(picture.SettingsTitle)});
    return pieces;
}

// The pieces flowed into at most two lines of `width`: each piece's line and left edge and the
// text as it fits. A piece too long for the room left is shortened or, with less than
// LeastPiece left, goes to the next line or is left out.
struct FlowedPiece {
    int Line = 0;
    double Left = 0, Width = 0;
    QString Text;
};
std::vector<std::optional<FlowedPiece>> FlowHeader(const std::vector<HeaderPiece> &pieces,
                                                   double width, const ChartFonts &fonts) {
    std::vector<std::optional<FlowedPiece>> flowed;
    int line = 0;
    double x = 0;
    for (const HeaderPiece &piece : pieces) {
        const double needed = fonts.Width(piece.Text);
        if (x > 0 && x + needed > width && line == 0) {
            line = 1;
            x = 0;
        }
        const double room = width - x;
        if (room < std::min(needed, LeastPiece)) {
            flowed.push_back(std::nullopt);
            continue;
        }
        const QString text = needed <= room ? piece.Text : fonts.Elided(piece.Text, room);
        const double w = std::min(needed, room);
        flowed.push_back(FlowedPiece{line, x, w, text});
        x += w + HeaderGap;
    }
    return flowed;
}

int HeaderLinesOf(const std::vector<std::optional<FlowedPiece>> &flowed) {
    int lines = 1;
    for (const auto &piece : flowed)
        if (piece) lines = std::max(lines, piece->Line + 1);
    return lines;
}

// The state under a channel's name: ON or OFF, in the PIV view with its part (lamp, light).
QString StateText(const ChartPicture &picture, int channel) {
    const QString state = ChartWords(
        picture.Values.OutputOn[static_cast<size_t>(channel)] ? ChartWord::On : ChartWord::Off);
    if (!picture.PivView || channel < 1) return state;
    return channel <= 2 ? ChartWords(ChartWord::LampState).arg(state)
                        : ChartWords(ChartWord::LightState).arg(channel - 2).arg(state);
}

// The plan being made: what every placing step shares.
struct Planner {
    const ChartPicture &Picture;
    const ChartFonts &Fonts;
    ChartPlan &Plan;
    TextPlacer Placer;
    QString Time(double counts) const { return Q(FormatTimeIn(counts, Plan.Unit)); }
    const ChartLayout &Layout() const { return Plan.Layout; }
    // What a row's texts may take: the row from its top to just above its base line, across
    // the plot.
    QRectF RowBounds(int channel) const {
        const QRectF row = Layout().Row(channel), &plot = Layout().Plot;
        return QRectF(plot.left() + 2, row.top() + 1, plot.width() - 4,
                      Layout().LowY(channel) - 1 - (row.top() + 1));
    }
    ChartText Text(ChartTextRole role, int channel, const QRectF &box, const QString &text,
                   int align, bool bold, const QColor &colour) const {
        return ChartText{role, channel, box, text, align, bold, colour, QColor()};
    }
};

void PlaceHeader(Planner &p, const std::vector<HeaderPiece> &pieces,
                 const std::vector<std::optional<FlowedPiece>> &flowed) {
    const QRectF &header = p.Layout().Header;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!flowed[i]) continue;
        const FlowedPiece &piece = *flowed[i];
        const QRectF box(header.left() + 8 + piece.Left,
                         header.top() + HeaderLineTop + piece.Line * LineHeight, piece.Width,
                         LineHeight);
        p.Placer.Place(p.Text(ChartTextRole::Header, -1, box, piece.Text,
                              Qt::AlignLeft | Qt::AlignVCenter, false, TextColour));
    }
}

void PlaceOverviewName(Planner &p, const QRectF &area) {
    const QRectF &box = p.Layout().Overview;
    if (box.isEmpty()) return;
    const QString name = ChartWords(ChartWord::Overview);
    const double width = p.Fonts.Width(name);
    p.Placer.Place(p.Text(ChartTextRole::OverviewName, -1,
                          QRectF(std::max(area.left() + 4, box.left() - 8 - width),
                                 box.center().y() - LineHeight / 2, width, LineHeight),
                          name, Qt::AlignRight | Qt::AlignVCenter, false, TextColour));
}

// The axis's unit under the channels' names, and a label at each tick that finds room.
void PlaceAxis(Planner &p, const QRectF &area) {
    const ChartLayout &layout = p.Layout();
    const double top = layout.Axis.top() + 4;
    const QString unit = ChartWords(ChartWord::AxisUnit).arg(Q(TimeUnitText(p.Plan.Unit)));
    p.Placer.Place(p.Text(ChartTextRole::AxisUnit, -1,
                          QRectF(area.left() + ColumnLeft, top, p.Fonts.Width(unit), LineHeight),
                          unit, Qt::AlignLeft | Qt::AlignVCenter, false, TextColour));
    const QRectF bounds(area.left(), top, area.width(), LineHeight);
    for (double t : p.Plan.Axis.Ticks) {
        const QString label = Q(TickLabel(p.Plan.Axis, t));
        const double width = p.Fonts.Width(label);
        const double x = std::round(layout.X(p.Plan.Range, t));
        // Centred on its tick, or moved in at the chart's right edge.
        const QRectF box(std::min(x - width / 2, area.right() - 2 - width), top, width, LineHeight);
        if (p.Placer.Fits(box, bounds))
            p.Placer.Place(p.Text(ChartTextRole::Tick, -1, box, label,
                                  Qt::AlignHCenter | Qt::AlignVCenter, false, TextColour));
    }
}

// Each channel's name, with its state under it where the row has room for two lines, beside it
// where it has room for that, else the name alone (the trace's colour still tells the state).
void PlaceChannelNames(Planner &p, const QRectF &area) {
    const ChartLayout &layout = p.Layout();
    const double left = area.left() + ColumnLeft, width = LabelWidth - 26;
    for (int ch = 0; ch < 5; ++ch) {
        const QRectF row = layout.Row(ch);
        const bool on = p.Picture.Values.OutputOn[static_cast<size_t>(ch)];
        const QColor colour = on ? TraceColour(ch) : Pale(TraceColour(ch), 0.6);
        const QString name =
            Q(TranslatedText("TimingWarnings", std::string(ChannelLabel(ch)).c_str()));
        const double nameWidth = std::min(width, p.Fonts.Width(name, true));
        const double top =
            row.top() + std::min(4.0, std::max(0.0, (row.height() - LineHeight) / 2));
        p.Placer.Place(
            p.Text(ChartTextRole::ChannelName, ch, QRectF(left, top, nameWidth, LineHeight),
                   p.Fonts.Elided(name, width, true), Qt::AlignLeft | Qt::AlignVCenter, true,
                   p.Plan.Flagged[static_cast<size_t>(ch)] ? ErrorColour : colour));
        const QString state = StateText(p.Picture, ch);
        const QColor stateColour = on ? TextColour : Pale(TextColour, 0.5);
        const double stateWidth = p.Fonts.Width(state);
        if (top + 2 * LineHeight <= row.bottom()) {
            p.Placer.Place(
                p.Text(ChartTextRole::ChannelState, ch,
                       QRectF(left, top + LineHeight, std::min(width, stateWidth), LineHeight),
                       p.Fonts.Elided(state, width), Qt::AlignLeft | Qt::AlignVCenter, false,
                       stateColour));
            continue;
        }
        // One line: the state (or ON / OFF alone) beside the name.
        const QString shortState = ChartWords(on ? ChartWord::On : ChartWord::Off);
        for (const QString &text : {state, shortState}) {
            const double w = p.Fonts.Width(text);
            if (nameWidth + 4 + w > width) continue;
            p.Placer.Place(p.Text(ChartTextRole::ChannelState, ch,
                                  QRectF(left + nameWidth + 4, top, w, LineHeight), text,
                                  Qt::AlignLeft | Qt::AlignVCenter, false, stateColour));
            break;
        }
    }
}

// The findings, errors in red and the others in orange; what does not fit is counted: on the
// last line, or with only one line before the first finding.
void PlaceFindings(Planner &p, const QRectF &area) {
    const ChartLayout &layout = p.Layout();
    const std::vector<TimingWarning> &findings = p.Plan.Findings;
    const int fitting = std::max(1, static_cast<int>((layout.Warnings.height() - 6) / LineHeight));
    const int count = static_cast<int>(findings.size());
    const double width = area.width() - ColumnLeft - 8;
    const auto line = [&](int i, const QString &text, const QColor &colour, const QColor &mark) {
        const QString shown = p.Fonts.Elided(text, width);
        if (shown.isEmpty()) return;
        const QRectF box(area.left() + ColumnLeft, layout.Warnings.top() + 4 + i * LineHeight,
                         std::min(width, p.Fonts.Width(shown)), LineHeight);
        ChartText t = p.Text(ChartTextRole::Finding, -1, box, shown,
                             Qt::AlignLeft | Qt::AlignVCenter, false, colour);
        t.Mark = mark;
        p.Placer.Place(std::move(t));
    };
    if (count == 0) line(0, ChartWords(ChartWord::NoFindings), Pale(TextColour, 0.3), QColor());
    for (int i = 0; i < count && i < fitting; ++i) {
        if (i == fitting - 1 && count > fitting && fitting > 1) {
            line(i, ChartWords(ChartWord::MoreFindings).arg(count - fitting + 1), TextColour,
                 QColor());
            break;
        }
        const TimingWarning &w = findings[static_cast<size_t>(i)];
        const bool error = w.Severity == WarningSeverity::Error;
        // With room for one line only, that line says how many there are.
        const QString text = count > 1 && fitting == 1
                                 ? ChartWords(ChartWord::FirstOfFindings).arg(count).arg(Q(w.Text))
                                 : Q(w.Text);
        line(i, text, error ? ErrorColour : TextColour, error ? ErrorColour : WarningColour);
    }
}

// A dimension mark from the time `from` to `to` in row `row`, its line at the first height
// where it and its label (above the line between the ends, else beside them) cover nothing
// placed before; the shorter text when the longer finds no room; none when neither does, or
// when both ends lie on one side outside the view.
std::optional<ChartMark> PlaceMark(Planner &p, double from, double to, int fromRow, int row,
                                   double preferredY, const std::vector<QString> &texts,
                                   const QColor &colour) {
    const ChartLayout &layout = p.Layout();
    const QRectF &plot = layout.Plot;
    const double at1 = layout.X(p.Plan.Range, from), at2 = layout.X(p.Plan.Range, to);
    if ((at1 < plot.left() && at2 < plot.left()) || (at1 > plot.right() && at2 > plot.right()))
        return std::nullopt;
    const double x1 = std::clamp(at1, plot.left(), plot.right());
    const double x2 = std::clamp(at2, plot.left(), plot.right());
    const bool cut1 = x1 != at1, cut2 = x2 != at2;
    const double left = std::min(x1, x2), right = std::max(x1, x2);
    // Too short for arrows inside: they point in from outside, 9 pixels long.
    const bool outsideArrows = right - left < 12 && !cut1 && !cut2;
    const double lineLeft = outsideArrows ? left - 9 : left;
    const double lineRight = outsideArrows ? right + 9 : right;
    const QRectF bounds = p.RowBounds(row);
    // The heights to try: the one preferred, then the others nearest it first.
    std::vector<double> heights;
    for (double y = std::ceil(layout.Row(row).top() + 4); y <= layout.LowY(row) - 3; y += 2)
        heights.push_back(y);
    std::stable_sort(heights.begin(), heights.end(), [preferredY](double a, double b) {
        return std::abs(a - preferredY) < std::abs(b - preferredY);
    });
    for (const QString &text : texts)
        for (const bool atEnds : {false, true}) {
            const double width = p.Fonts.Width(text, true);
            for (const double y : heights) {
                const QRectF line = LineBox(lineLeft, lineRight, y);
                if (!p.Placer.FreeForLine(line, atEnds)) continue;
                const QRectF labels[] = {
                    // Above the line, between its ends.
                    right - left >= width + 12
                        ? QRectF((left + right - width) / 2, y - 2 - LineHeight, width, LineHeight)
                        : QRectF(),
                    // Beside the ends, on the line's height.
                    QRectF(lineLeft - 4 - width, y - LineHeight / 2, width, LineHeight),
                    QRectF(lineRight + 4, y - LineHeight / 2, width, LineHeight),
                    // Above the line, beside an end.
                    QRectF(lineLeft - 4 - width, y - 2 - LineHeight, width, LineHeight),
                    QRectF(lineRight + 4, y - 2 - LineHeight, width, LineHeight)};
                for (const QRectF &label : labels) {
                    if (label.isNull() || !p.Placer.Fits(label, bounds)) continue;
                    p.Placer.Place(p.Text(ChartTextRole::MarkLabel, row, label, text,
                                          Qt::AlignLeft | Qt::AlignVCenter, true, colour));
                    p.Placer.BlockLine(line);
                    return ChartMark{x1, x2, y, cut1, cut2, label, text, fromRow, row};
                }
            }
        }
    return std::nullopt;
}

void PlacePivMarks(Planner &p) {
    if (!p.Picture.PivView) return;
    const TimingValues &v = p.Picture.Values;
    const ChartLayout &layout = p.Layout();
    const double aux1 = AsDouble(v.ChannelDelay[3]), aux2 = AsDouble(v.ChannelDelay[4]);
    const QString dt = p.Time(aux2 - aux1);
    p.Plan.DeltaT = PlaceMark(p, aux1, aux2, 3, 4,
                              std::max(layout.HighY(4) + LineHeight + 2, layout.LowY(4) - 26),
                              {ChartWords(ChartWord::DeltaTLabel).arg(dt), dt}, DeltaColour);
    for (int laser = 1; laser <= 2; ++laser) {
        const int light = laser + 2;
        const double lamp = AsDouble(v.ChannelDelay[static_cast<size_t>(laser)]);
        const double pulse = AsDouble(v.ChannelDelay[static_cast<size_t>(light)]);
        const QString lead = p.Time(pulse - lamp);
        p.Plan.Lamps[static_cast<size_t>(laser - 1)] =
            PlaceMark(p, lamp, pulse, laser, light, layout.LowY(light) - 8,
                      {ChartWords(ChartWord::LampLabel).arg(lead), lead}, MarkColour);
    }
}

// Each frame's name in the camera's row, after the camera's pulse: shortened, not left out,
// where the band is narrow.
void PlaceFrameNames(Planner &p) {
    const ChartLayout &layout = p.Layout();
    const QRectF bounds = p.RowBounds(0);
    const double middle = (layout.HighY(0) + layout.LowY(0)) / 2 - LineHeight / 2;
    const std::vector<VisiblePulse> camera =
        VisiblePulsesOf(layout, p.Plan.Range, p.Plan.Span, p.Picture.Values, 0);
    for (const FrameBand &band : p.Plan.Frames) {
        const QString number = QString::number(band.Frame);
        const QString names[] = {ChartWords(ChartWord::FrameName).arg(number),
                                 ChartWords(ChartWord::FrameNameShort).arg(number), number};
        // At the band's start, after the camera's pulse, or a little further in, past a name
        // just before it.
        std::vector<double> lefts{band.Band.left() + 3};
        for (const VisiblePulse &pulse : camera)
            if (pulse.Right >= band.Band.left() && pulse.Left <= band.Band.right())
                lefts.push_back(pulse.Right + 3);
        for (int step = 1; step <= 8; ++step)
            lefts.push_back(lefts.back() + 4);
        const QRectF within(band.Band.left(), bounds.top(), band.Band.width(), bounds.height());
        const auto place = [&]() {
            for (const QString &name : names) {
                const double width = p.Fonts.Width(name);
                for (const double top : {middle, bounds.top() + 1})
                    for (const double left : lefts) {
                        const QRectF box(left, top, width, LineHeight);
                        if (!p.Placer.Fits(box, within)) continue;
                        p.Placer.Place(p.Text(ChartTextRole::FrameName, 0, box, name,
                                              Qt::AlignLeft | Qt::AlignVCenter, false,
                                              Pale(TraceColour(0), 0.1)));
                        return;
                    }
            }
        };
        place();
    }
}

// The delay and the width written at each channel's first pulse in view, in the free room above
// it or beside it, shortened where there is less; a pulse outside the view gets its text at
// that edge with an arrow to it.
void PlacePulseLabels(Planner &p) {
    const ChartLayout &layout = p.Layout();
    const QRectF &plot = layout.Plot;
    const std::array<int, 5> order =
        p.Picture.PivView ? std::array<int, 5>{3, 4, 1, 2, 0} : std::array<int, 5>{0, 1, 2, 3, 4};
    for (const int ch : order) {
        const auto c = static_cast<size_t>(ch);
        const TimingValues &v = p.Picture.Values;
        const bool on = v.OutputOn[c];
        const double delay = AsDouble(v.ChannelDelay[c]), width = AsDouble(v.PulseWidth[c]);
        const QString d = p.Time(delay), w = p.Time(width);
        std::vector<QString> texts{ChartWords(ChartWord::PulseLabel).arg(d, w),
                                   ChartWords(ChartWord::PulseLabelShort).arg(d, w), d};
        const QRectF bounds = p.RowBounds(ch);
        const double lane = layout.Row(ch).top() + 2;
        // Where the pulse (or with no width, its delay) stands in view.
        double left = layout.X(p.Plan.Range, delay), right = left;
        const std::vector<VisiblePulse> pulses =
            VisiblePulsesOf(layout, p.Plan.Range, p.Plan.Span, v, ch);
        if (!pulses.empty()) {
            left = pulses.front().Left;
            right = pulses.front().Right;
        }
        const bool offLeft = pulses.empty() && left < plot.left();
        const bool offRight = pulses.empty() && (left > plot.right() || (width > 0 && !offLeft));
        if (offLeft || offRight)
            for (QString &text : texts)
                text = ChartWords(offLeft ? ChartWord::OffViewLeft : ChartWord::OffViewRight)
                           .arg(text);
        const auto place = [&]() {
            for (const QString &text : texts) {
                const double tw = p.Fonts.Width(text);
                std::vector<double> xs;
                if (offLeft) {
                    xs = {plot.left() + 3};
                } else if (offRight) {
                    xs = {plot.right() - 3 - tw};
                } else {
                    xs = {left + 3, right + 3, left - 3 - tw};
                    // Moved in at the plot's edge, where the text is not wider than the plot.
                    if (plot.right() - 3 - tw >= plot.left() + 3)
                        xs.push_back(std::clamp(left + 3, plot.left() + 3, plot.right() - 3 - tw));
                }
                for (const double x : xs) {
                    const QRectF box(x, lane, tw, LineHeight);
                    if (!p.Placer.Fits(box, bounds)) continue;
                    p.Placer.Place(p.Text(ChartTextRole::PulseLabel, ch, box, text,
                                          Qt::AlignLeft | Qt::AlignVCenter, false,
                                          on ? TextColour : Pale(TextColour, 0.6)));
                    return;
                }
            }
        };
        place();
    }
}

} // namespace

// ---- Layout, picture, fonts, colours.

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

ChartLayout ChartLayoutOf(const QRectF &area, int warningCount, bool overview, int headerLines) {
    const double headerHeight = HeaderLineTop + std::clamp(headerLines, 1, 2) * LineHeight + 3;
    const double overviewHeight = overview ? OverviewHeight : 0;
    // The findings take at most 40 % of the height, and leave the rows room for a pulse with
    // its text; what does not fit is counted.
    const double room =
        std::min(area.height() * 0.4, area.height() - headerHeight - overviewHeight - AxisHeight -
                                          5 * LeastRowHeight - 6);
    const int fitting = std::max(1, static_cast<int>(room / LineHeight));
    const int lines = std::min(std::max(1, warningCount), fitting);
    const double warningsHeight = lines * LineHeight + 6;
    ChartLayout layout;
    layout.Header = QRectF(area.left(), area.top(), area.width(), headerHeight);
    if (overview)
        layout.Overview =
            QRectF(area.left() + LabelWidth, area.top() + headerHeight,
                   std::max(10.0, area.width() - LabelWidth - RightMargin), OverviewHeight - 6);
    const double plotHeight =
        std::max(10.0, area.height() - headerHeight - overviewHeight - AxisHeight - warningsHeight);
    layout.Plot = QRectF(area.left() + LabelWidth, area.top() + headerHeight + overviewHeight,
                         std::max(10.0, area.width() - LabelWidth - RightMargin), plotHeight);
    layout.Axis = QRectF(area.left(), layout.Plot.bottom(), area.width(), AxisHeight);
    layout.Warnings = QRectF(area.left(), layout.Axis.bottom(), area.width(), warningsHeight);
    return layout;
}

ChartPicture ChartPictureOf(const TimingValues &values, const ChartOptions &options,
                            bool pivViewOutsidePivMode, const QString &settingsTitle) {
    return {values, options, values.PivMode || pivViewOutsidePivMode, ZoomFitsOf(values, options),
            settingsTitle};
}

QFont ChartFont(bool bold) {
    // The family the substitution really gives (IPA P Gothic, say), not the Windows name; asked
    // once, as the fonts installed do not change under a running panel.
    static const QString family = QFontInfo(OwnFont(PGothicName, 12)).family();
    QFont font = OwnFont(PGothicName, 12, bold);
    font.setFamily(family);
    return font;
}

QString ChartFontFamilies() {
    // A viewer without the family drawn with takes the next it has; a generic family last, so
    // that no viewer falls back to a font without Japanese.
    QStringList families{ChartFont().family()};
    for (const char *other : {"IPAPGothic", "IPAexGothic", "Noto Sans CJK JP", "Source Han Sans JP",
                              "Yu Gothic", "Meiryo", "MS PGothic", "Hiragino Sans"})
        if (!families.contains(QString::fromUtf8(other))) families << QString::fromUtf8(other);
    QStringList quoted;
    for (const QString &family : families)
        quoted << "'" + QString(family).remove('\'').remove('"').remove('&').remove('<') + "'";
    return quoted.join(", ") + ", sans-serif";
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

// ---- The plan.

ChartPlan ChartPlanOf(const QRectF &area, const ChartPicture &picture, const ChartRange &range,
                      bool overview) {
    static const ChartFonts fonts;
    const TimingValues &values = picture.Values;
    ChartPlan plan;
    plan.Range = range;
    plan.Span = ChartSpanOf(values, picture.Options);
    plan.Unit = TimeUnitOfSpan(range.End - range.Start);
    plan.Findings = TimingWarningsOf(values, picture.Options, plan.Unit, TranslatedText);
    for (const TimingWarning &w : plan.Findings)
        for (int ch : w.Channels)
            if (ch >= 0 && ch < 5) plan.Flagged[static_cast<size_t>(ch)] = true;

    const ChartRange full{0, plan.Span.End};
    const bool zoomed = range.Start > full.Start || range.End < full.End;
    const std::vector<HeaderPiece> pieces =
        HeaderPiecesOf(picture, plan.Span, range, plan.Unit, zoomed);
    // The lines the header takes are counted with the range shown, zoomed or not, so that the
    // chart does not jump as the operator zooms; the pieces shown then flow without a gap.
    std::vector<HeaderPiece> shownPieces;
    for (const HeaderPiece &piece : pieces)
        if (piece.Shown) shownPieces.push_back(piece);
    const std::vector<std::optional<FlowedPiece>> flowed =
        FlowHeader(shownPieces, area.width() - 16, fonts);
    plan.Layout =
        ChartLayoutOf(area, static_cast<int>(plan.Findings.size()), overview,
                      std::max(HeaderLinesOf(FlowHeader(pieces, area.width() - 16, fonts)),
                               HeaderLinesOf(flowed)));
    const ChartLayout &layout = plan.Layout;
    const QRectF &plot = layout.Plot;
    plan.Axis =
        AxisScaleOf(range.Start, range.End, std::max(2, static_cast<int>(plot.width() / 70)));

    // What no text may cover: each visible pulse and each base line.
    for (int ch = 0; ch < 5; ++ch) {
        const double high = layout.HighY(ch), low = layout.LowY(ch);
        for (const VisiblePulse &pulse : VisiblePulsesOf(layout, range, plan.Span, values, ch))
            plan.Traces.push_back(
                QRectF(pulse.Left, high, std::max(1.0, pulse.Right - pulse.Left), low - high));
        plan.Traces.push_back(LineBox(plot.left(), plot.right(), low));
    }

    // The camera's frames, each period's.
    if (const std::optional<FrameTimes> frames = FrameTimesOf(values, picture.Options)) {
        for (int k = 0; k < RepeatsOf(plan.Span); ++k) {
            const double shift = k * plan.Span.Period;
            const std::pair<double, double> times[2] = {
                {frames->Frame1Start + shift, frames->Frame1End + shift},
                {frames->Frame2Start + shift, frames->Frame2End + shift}};
            for (int f = 0; f < 2; ++f) {
                const double left = std::max(plot.left(), layout.X(range, times[f].first));
                const double right = std::min(plot.right(), layout.X(range, times[f].second));
                if (right > left)
                    plan.Frames.push_back(
                        {f + 1, QRectF(left, plot.top(), right - left, plot.height())});
            }
        }
    }

    // Each light pulse where it comes, in its AUX row.
    if (picture.PivView) {
        const LightTimes lights = LightTimesOf(values, picture.Options);
        for (int k = 0; k < RepeatsOf(plan.Span); ++k)
            for (int n = 1; n <= 2; ++n) {
                const double x = layout.X(range, (n == 1 ? lights.Light1 : lights.Light2) +
                                                     k * plan.Span.Period);
                if (x < plot.left() - 0.5 || x > plot.right() + 0.5) continue;
                const double y = (layout.HighY(n + 2) + layout.LowY(n + 2)) / 2;
                plan.Lights.push_back({n, QPointF(x, y)});
            }
    }

    Planner planner{picture, fonts, plan, TextPlacer(plan.Traces, plan.Texts)};
    for (const LightMark &light : plan.Lights)
        planner.Placer.BlockLight(QRectF(light.At.x() - 5, light.At.y() - 5, 10, 10));
    PlaceHeader(planner, shownPieces, flowed);
    PlaceOverviewName(planner, area);
    PlaceAxis(planner, area);
    PlaceChannelNames(planner, area);
    PlaceFindings(planner, area);
    // In the plot, what matters most finds its room first.
    PlacePivMarks(planner);
    PlaceFrameNames(planner);
    PlacePulseLabels(planner);
    return plan;
}

// ---- The painting, in passes over one paint context.

namespace {

struct ChartPaint {
    QPainter &P;
    const QRectF &Area;
    const ChartPicture &Picture;
    const ChartPlan &Plan;
    bool Texts;
    const ChartLayout &Layout() const { return Plan.Layout; }
    double InPlot(double x) const {
        return std::clamp(x, Layout().Plot.left(), Layout().Plot.right());
    }
    // Draws the texts of `role` (of `channel` when one is given).
    void DrawTexts(ChartTextRole role, int channel = -1) const {
        if (!Texts) return;
        static const QFont regular = ChartFont(), bold = ChartFont(true);
        for (const ChartText &t : Plan.Texts) {
            if (t.Role != role || (channel >= 0 && t.Channel != channel)) continue;
            P.setFont(t.Bold ? bold : regular);
            P.setPen(t.Colour);
            P.drawText(t.Box, t.Align, t.Text);
        }
    }
};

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

// Where a dimension line runs out of the view: two open chevrons pointing on, so that it reads
// as continuing rather than as a trace that ends there.
void PaintContinues(QPainter &p, QPointF edge, int direction, const QColor &colour) {
    p.setPen(QPen(colour, 1));
    for (const double back : {0.0, 5.0}) {
        const QPointF tip = edge + QPointF(-back * direction, 0);
        p.drawLine(tip, tip + QPointF(-4.0 * direction, -4));
        p.drawLine(tip, tip + QPointF(-4.0 * direction, 4));
    }
}

// A light pulse: a small star at its time.
void PaintLightMark(QPainter &p, QPointF at) {
    QPainterPath star;
    for (int i = 0; i < 8; ++i) {
        const double r = i % 2 == 0 ? 5.0 : 2.0, a = (i - 2) * std::numbers::pi / 4;
        const QPointF point = at + QPointF(r * std::cos(a), r * std::sin(a));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    p.fillPath(star, LightMarkColour);
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(star);
}

void PaintHeader(const ChartPaint &c) {
    c.DrawTexts(ChartTextRole::Header);
}

// The whole span in small, one lane a channel, and the part shown.
void PaintOverview(const ChartPaint &c) {
    const QRectF &box = c.Layout().Overview;
    if (box.isEmpty()) return;
    QPainter &p = c.P;
    const TimingValues &values = c.Picture.Values;
    const ChartRange full{0, c.Plan.Span.End};
    p.fillRect(box, QColor(246, 246, 246));
    const double lane = box.height() / 5;
    const auto inBox = [&box](double x) { return std::clamp(x, box.left(), box.right()); };
    for (int ch = 0; ch < 5; ++ch) {
        const auto k = static_cast<size_t>(ch);
        if (values.PulseWidth[k].Value() <= 0) continue;
        const QColor colour = values.OutputOn[k] ? TraceColour(ch) : Pale(TraceColour(ch), 0.6);
        for (int r = 0; r < RepeatsOf(c.Plan.Span); ++r) {
            const double start = AsDouble(values.ChannelDelay[k]) + r * c.Plan.Span.Period;
            const double x1 = inBox(c.Layout().OverviewX(full, start));
            const double x2 =
                inBox(c.Layout().OverviewX(full, start + AsDouble(values.PulseWidth[k])));
            p.fillRect(QRectF(x1, box.top() + lane * ch + 1, std::max(1.0, x2 - x1),
                              std::max(1.0, lane - 1)),
                       colour);
        }
    }
    const double v1 = inBox(c.Layout().OverviewX(full, c.Plan.Range.Start));
    const double v2 = inBox(c.Layout().OverviewX(full, c.Plan.Range.End));
    const QRectF shown(v1, box.top(), std::max(2.0, v2 - v1), box.height());
    p.fillRect(shown, QColor(0, 120, 215, 40));
    p.setPen(QPen(QColor(0, 100, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(shown);
    p.setPen(BorderColour);
    p.drawRect(box);
    c.DrawTexts(ChartTextRole::OverviewName);
}

// The camera's frames behind everything, each named in the camera's row.
void PaintFrames(const ChartPaint &c) {
    QPainter &p = c.P;
    for (const FrameBand &band : c.Plan.Frames) {
        p.fillRect(band.Band, FrameColour(band.Frame));
        p.setPen(Pale(TraceColour(0), 0.3));
        if (band.Band.left() > c.Layout().Plot.left())
            p.drawLine(band.Band.topLeft(), band.Band.bottomLeft());
    }
    c.DrawTexts(ChartTextRole::FrameName);
}

// Grid lines and tick marks at the ticks, their labels and the unit.
void PaintAxis(const ChartPaint &c) {
    QPainter &p = c.P;
    const QRectF &plot = c.Layout().Plot;
    for (double t : c.Plan.Axis.Ticks) {
        const double x = std::round(c.Layout().X(c.Plan.Range, t));
        p.setPen(GridColour);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(BorderColour);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
    }
    c.DrawTexts(ChartTextRole::Tick);
    c.DrawTexts(ChartTextRole::AxisUnit);
}

// The trigger at 0 and, with a period, each next one.
void PaintTriggers(const ChartPaint &c) {
    QPainter &p = c.P;
    const QRectF &plot = c.Layout().Plot;
    const ChartSpan &span = c.Plan.Span;
    for (int k = 0; k <= (span.Period > 0 ? RepeatsOf(span) : 0); ++k) {
        const double x = c.Layout().X(c.Plan.Range, k * span.Period);
        if (x < plot.left() - 0.5 || x > plot.right() + 0.5) continue;
        p.setPen(k == 0 ? QPen(TextColour, 2) : QPen(TextColour, 1, Qt::DashLine));
        p.drawLine(QPointF(c.InPlot(x), plot.top()), QPointF(c.InPlot(x), plot.bottom()));
    }
}

// Each channel's trace (solid when its output is on, pale when off), its name and state, the
// red mark of a finding, and the delay and width at its pulse.
void PaintRows(const ChartPaint &c) {
    QPainter &p = c.P;
    const QRectF &plot = c.Layout().Plot;
    const TimingValues &values = c.Picture.Values;
    for (int ch = 0; ch < 5; ++ch) {
        const auto k = static_cast<size_t>(ch);
        const bool on = values.OutputOn[k];
        const QColor colour = on ? TraceColour(ch) : Pale(TraceColour(ch), 0.6);
        const QColor fill = on ? Pale(TraceColour(ch), 0.55) : Pale(TraceColour(ch), 0.88);
        const double high = c.Layout().HighY(ch), low = c.Layout().LowY(ch);
        // A width of zero or below gives no pulse: the base line alone.
        std::vector<QPointF> trace{{plot.left(), low}};
        for (const VisiblePulse &pulse :
             VisiblePulsesOf(c.Layout(), c.Plan.Range, c.Plan.Span, values, ch)) {
            p.fillRect(QRectF(pulse.Left, high, pulse.Right - pulse.Left, low - high), fill);
            trace.push_back({pulse.Left, low});
            trace.push_back({pulse.Left, pulse.LeftShown ? high : low});
            if (!pulse.LeftShown) trace.push_back({pulse.Left, high});
            trace.push_back({pulse.Right, high});
            trace.push_back({pulse.Right, low});
        }
        trace.push_back({plot.right(), low});
        p.setPen(QPen(colour, 1));
        p.drawPolyline(trace.data(), static_cast<int>(trace.size()));
        const QRectF row = c.Layout().Row(ch);
        // The red mark of a finding, beside the channel's name.
        if (c.Plan.Flagged[k])
            for (const ChartText &t : c.Plan.Texts)
                if (t.Role == ChartTextRole::ChannelName && t.Channel == ch)
                    PaintRedMark(p, QPointF(c.Area.left() + 11, t.Box.center().y()));
        if (ch > 0) {
            p.setPen(GridColour);
            p.drawLine(QPointF(plot.left(), row.top()), QPointF(plot.right(), row.top()));
        }
    }
    c.DrawTexts(ChartTextRole::ChannelName);
    c.DrawTexts(ChartTextRole::ChannelState);
    c.DrawTexts(ChartTextRole::PulseLabel);
}

// The PIV marks: each laser's lamp-to-light delay and delta t between the light pulses, with
// dotted guides down from the edges they measure.
void PaintPivMarks(const ChartPaint &c) {
    QPainter &p = c.P;
    const std::pair<const std::optional<ChartMark> *, QColor> marks[] = {
        {&c.Plan.Lamps[0], MarkColour},
        {&c.Plan.Lamps[1], MarkColour},
        {&c.Plan.DeltaT, DeltaColour}};
    for (const auto &[measured, colour] : marks) {
        if (!*measured) continue;
        const ChartMark &mark = **measured;
        if (!mark.Cut1) {
            p.setPen(QPen(Pale(colour, 0.35), 1, Qt::DotLine));
            p.drawLine(QPointF(mark.X1, c.Layout().HighY(mark.FromRow)), QPointF(mark.X1, mark.Y));
        }
        p.setPen(QPen(colour, 1));
        const double left = std::min(mark.X1, mark.X2), right = std::max(mark.X1, mark.X2);
        const bool cutLeft = mark.X1 <= mark.X2 ? mark.Cut1 : mark.Cut2;
        const bool cutRight = mark.X1 <= mark.X2 ? mark.Cut2 : mark.Cut1;
        if (right - left >= 12 || cutLeft || cutRight) {
            p.drawLine(QPointF(left, mark.Y), QPointF(right, mark.Y));
            if (cutLeft)
                PaintContinues(p, QPointF(left, mark.Y), -1, colour);
            else
                PaintArrowHead(p, QPointF(left, mark.Y), -1, colour);
            if (cutRight)
                PaintContinues(p, QPointF(right, mark.Y), 1, colour);
            else
                PaintArrowHead(p, QPointF(right, mark.Y), 1, colour);
        } else {
            // Too short for arrows inside: they point in from outside.
            p.drawLine(QPointF(c.InPlot(left - 9), mark.Y), QPointF(c.InPlot(right + 9), mark.Y));
            PaintArrowHead(p, QPointF(left, mark.Y), 1, colour);
            PaintArrowHead(p, QPointF(right, mark.Y), -1, colour);
        }
    }
    c.DrawTexts(ChartTextRole::MarkLabel);
}

void PaintLights(const ChartPaint &c) {
    for (const LightMark &light : c.Plan.Lights)
        PaintLightMark(c.P, light.At);
}

// The findings, errors in red and the others in orange, each with a square of its colour.
void PaintFindings(const ChartPaint &c) {
    for (const ChartText &t : c.Plan.Texts)
        if (t.Role == ChartTextRole::Finding && t.Mark.isValid())
            c.P.fillRect(QRectF(c.Area.left() + 10, t.Box.top() + 4, 7, 7), t.Mark);
    c.DrawTexts(ChartTextRole::Finding);
}

} // namespace

void PaintTimingChart(QPainter &painter, const QRectF &area, const ChartPicture &picture,
                      const ChartPlan &plan, bool texts) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(ChartFont());
    painter.fillRect(area, Background);
    const ChartPaint paint{painter, area, picture, plan, texts};
    // Back to front; every shape is cut to the plot by hand (an SVG file need not keep a clip).
    PaintHeader(paint);
    PaintOverview(paint);
    PaintFrames(paint);
    PaintAxis(paint);
    PaintTriggers(paint);
    PaintRows(paint);
    PaintPivMarks(paint);
    PaintLights(paint);
    painter.setPen(BorderColour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plan.Layout.Plot);
    PaintFindings(paint);
    painter.restore();
}

void PaintTimingChart(QPainter &painter, const QRectF &area, const ChartPicture &picture,
                      const ChartRange &range, bool overview) {
    PaintTimingChart(painter, area, picture, ChartPlanOf(area, picture, range, overview));
}
