// The timing chart's window: the settings dialog, zooming and panning through the chart's zoom
// value, the exports. Its picture is laid out and painted in TimingChartPaint.cpp.
#include "window/TimingChart.h"

#include "timing/ChartScale.h"
#include "timing/TimingRules.h"
#include "window/Dialogs.h"
#include "window/TimingChartTexts.h"

#include <QBuffer>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// The chart starts below this height; ChartArea, the button row's geometry and the painting all
// use it.
constexpr int ButtonRowHeight = 28;
// A wheel notch zooms by this factor; the plus and minus keys likewise.
constexpr double NotchZoom = 0.8;

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

// Escapes the double quote as well as the angle brackets and the ampersand, so the result fits
// both element content and a double-quoted attribute.
QString XmlEscaped(const QString &text) {
    return text.toHtmlEscaped();
}

// Each text of the plan as one whole SVG text element, anchored where the window's text is
// aligned, in the families a viewer may have: another font then changes a text's width from its
// anchor but never splits it or moves its start. A viewer that knows textLength (the browsers)
// fits each text to the width the window gave it, whatever font it has.
QByteArray SvgTexts(const ChartPlan &plan) {
    // Made once, at the first export, and kept; fonts need the application object, so this must
    // not move to a namespace-level constant.
    static const QFontMetricsF regular(ChartFont()), bold(ChartFont(true));
    const QString families = XmlEscaped(ChartFontFamilies());
    QString out = "<g font-size=\"" + QString::number(ChartFont().pixelSize()) +
                  "px\" font-family=\"" + families + "\">\n";
    for (const ChartText &t : plan.Texts) {
        const QFontMetricsF &metrics = t.Bold ? bold : regular;
        // Left-aligned text starts at the box's left edge; the branches below move the anchor for
        // the other two alignments.
        double x = t.Box.left();
        QString anchor = "start";
        if (t.Align & Qt::AlignHCenter) {
            x = t.Box.center().x();
            anchor = "middle";
        } else if (t.Align & Qt::AlignRight) {
            x = t.Box.right();
            anchor = "end";
        }
        // SVG places text by its baseline, so the font's height is centred in the box and the
        // ascent added: a box at 10 with height 20, font height 14 and ascent 11 gives 10 + 3 + 11
        // = 24.
        const double baseline =
            t.Box.top() + (t.Box.height() - metrics.height()) / 2 + metrics.ascent();
        // The numbers are filled in first. The strings follow in one call with several arguments,
        // which replaces their markers in a single pass, so a "%1" inside a chart text is not
        // taken for a marker.
        out += QString("<text x=\"%1\" y=\"%2\" textLength=\"%3\" "
                       "lengthAdjust=\"spacingAndGlyphs\" fill=\"%4\" text-anchor=\"%5\"%6 "
                       "xml:space=\"preserve\">%7</text>\n")
                   .arg(x, 0, 'f', 2)
                   .arg(baseline, 0, 'f', 2)
                   .arg(metrics.horizontalAdvance(t.Text), 0, 'f', 2)
                   .arg(t.Colour.name(), anchor,
                        t.Bold ? QString(" font-weight=\"bold\"") : QString(), XmlEscaped(t.Text));
    }
    return (out + "</g>\n").toUtf8();
}

} // namespace

// ---- The settings dialog.

namespace {

// A time in us as the fields show it: "200", "0.5".
QString UsText(int64_t counts) {
    // One decimal is written and a final ".0" dropped: 2000 counts of 0.1 us give "200.0" and then
    // "200", while 5 counts stay "0.5".
    return Q(FormatFixed(static_cast<double>(counts) / CountsPerUs, 0, 1))
        .remove(QRegularExpression("\\.0$"));
}

// A time in us as a count of 0.1 us, within 32 bits and not below zero.
std::optional<int64_t> UsCount(const QLineEdit *field) {
    // Gives nothing for text that is not a number, for a negative one and for a count above
    // 2147483647. Finer input is rounded to the nearest count: 0.26 us is 2.6 counts and becomes
    // 3.
    const std::optional<double> number = ReadNumber(field->text().toStdString());
    if (!number || *number < 0 || *number * CountsPerUs > 2147483647.0) return std::nullopt;
    return static_cast<int64_t>(std::llround(*number * CountsPerUs));
}

} // namespace

// Fills the fields from the given options; what is unset there leaves its field empty, where the
// placeholder can show. The widgets are created without a parent and come to belong to the dialog
// when the form joins its layout.
ChartSettingsDialog::ChartSettingsDialog(const ChartOptions &options, QWidget *parent)
    : QDialog(parent) {
    setObjectName("ChartSettingsDialog");
    setWindowTitle(ChartWords(ChartWord::DialogTitle));
    auto *form = new QFormLayout;
    FramesShown = new QCheckBox(ChartWords(ChartWord::FramesShown));
    FramesShown->setObjectName("ChartFramesShown");
    const auto field = [](const char *name, const QString &hint = QString()) {
        auto *edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        edit->setMinimumWidth(180);
        return edit;
    };
    CameraName = field("ChartCameraName", ChartWords(ChartWord::CameraNameHint));
    Exposure1 = field("ChartExposure1");
    Interframe = field("ChartInterframe");
    ExposureStart = field("ChartExposureStart", ChartWords(ChartWord::UnsetHint));
    LightDelay = field("ChartLightDelay", ChartWords(ChartWord::UnsetHint));
    FrameMargin = field("ChartFrameMargin", ChartWords(ChartWord::FrameMarginHint));
    ExtClockRate = field("ChartExtClockRate", ChartWords(ChartWord::ExtClockHint));
    Periods = new QSpinBox;
    Periods->setObjectName("ChartPeriods");
    Periods->setRange(1, MaxChartPeriods);
    // Without frames the box stays unchecked and the three frame fields stay empty.
    if (options.Frames) {
        FramesShown->setChecked(true);
        CameraName->setText(Q(options.Frames->Name));
        Exposure1->setText(UsText(options.Frames->Exposure1Counts));
        Interframe->setText(UsText(options.Frames->InterframeCounts));
    }
    if (options.ExposureStartCounts) ExposureStart->setText(UsText(*options.ExposureStartCounts));
    if (options.LightDelayCounts) LightDelay->setText(UsText(*options.LightDelayCounts));
    if (options.FrameMarginCounts) FrameMargin->setText(UsText(*options.FrameMarginCounts));
    // Stored in thousandths of a hertz and shown in hertz. Three decimals are written first, so
    // trailing zeros can be stripped without touching the whole part: 1500 gives "1.500" and then
    // "1.5", and 1000000 gives "1000.000" and then "1000".
    if (options.ExtClockMilliHz)
        ExtClockRate->setText(
            Q(FormatFixed(static_cast<double>(*options.ExtClockMilliHz) / 1000, 0, 3))
                .remove(QRegularExpression("\\.?0+$")));
    Periods->setValue(options.Periods);
    form->addRow(FramesShown);
    form->addRow(ChartWords(ChartWord::CameraNameField), CameraName);
    form->addRow(ChartWords(ChartWord::Exposure1Field), Exposure1);
    form->addRow(ChartWords(ChartWord::InterframeField), Interframe);
    form->addRow(ChartWords(ChartWord::ExposureStartField), ExposureStart);
    form->addRow(ChartWords(ChartWord::LightDelayField), LightDelay);
    form->addRow(ChartWords(ChartWord::FrameMarginField), FrameMargin);
    form->addRow(ChartWords(ChartWord::ExtClockField), ExtClockRate);
    form->addRow(ChartWords(ChartWord::PeriodsField), Periods);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(ChartWords(ChartWord::Ok));
    buttons->button(QDialogButtonBox::Cancel)->setText(ChartWords(ChartWord::Cancel));
    // QDialog::accept is virtual, so the OK button reaches the override below, which checks the
    // fields before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Turns the fields into options, or returns nothing and names the first problem met: frames, then
// frame-edge figures, then the external clock. `problem` must point to a string, as a failure
// writes to it; on success it is left alone.
std::optional<ChartOptions> ChartSettingsDialog::Read(QString *problem) const {
    ChartOptions options;
    options.Periods = Periods->value();
    // While the frames are switched off their fields are not read at all, so unusable text in them
    // does not hold up the dialog.
    if (FramesShown->isChecked()) {
        const std::optional<int64_t> exposure = UsCount(Exposure1), gap = UsCount(Interframe);
        if (!exposure || !gap) {
            *problem = ChartWords(ChartWord::FramesProblem);
            return std::nullopt;
        }
        options.Frames = CameraFrames{CameraName->text().trimmed().toStdString(), *exposure, *gap};
    }
    // The frame-edge figures are kept apart from the frames, so that they stay while the frames
    // are switched off; an empty field leaves the figure unset.
    const std::pair<QLineEdit *, std::optional<int64_t> *> figures[] = {
        {ExposureStart, &options.ExposureStartCounts},
        {LightDelay, &options.LightDelayCounts},
        {FrameMargin, &options.FrameMarginCounts}};
    for (const auto &[edit, figure] : figures) {
        // Blank is a valid answer here, unlike in the exposure and interframe fields, where it
        // counts as a problem while the frames are on.
        if (edit->text().trimmed().isEmpty()) continue;
        *figure = UsCount(edit);
        if (!*figure) {
            *problem = ChartWords(ChartWord::DelaysProblem);
            return std::nullopt;
        }
    }
    if (!ExtClockRate->text().trimmed().isEmpty()) {
        const std::optional<double> hz = ReadNumber(ExtClockRate->text().toStdString());
        // The last test catches rates that are positive but round to nothing: 0.0004 Hz is 0.4
        // thousandths and would be stored as 0, whereas 0.0005 Hz rounds to 1 and passes.
        if (!hz || *hz <= 0 || *hz * 1000 > 2147483647.0 || std::llround(*hz * 1000) < 1) {
            *problem = ChartWords(ChartWord::ExtClockProblem);
            return std::nullopt;
        }
        options.ExtClockMilliHz = std::llround(*hz * 1000);
    }
    return options;
}

// Reads the fields anew. After an accepted dialog this succeeds, because accept() let it close
// only when the same reading did.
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
    setWindowTitle(ChartWords(ChartWord::WindowTitle));
    setMinimumSize(420, 290);
    resize(820, 490);
    // Without tracking, move events come only while a mouse button is held, which is all the drag
    // gestures need.
    setMouseTracking(false);
    // The chart takes the keyboard focus by click or Tab, and the tool buttons refuse it below, so
    // the zoom and pan keys go on working after a button was clicked.
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(ChartWords(ChartWord::Help));

    Buttons = new QWidget(this);
    auto *row = new QHBoxLayout(Buttons);
    row->setContentsMargins(6, 3, 6, 1);
    row->setSpacing(4);
    const auto button = [this, row](const char *name, ChartWord text) {
        auto *b = new QToolButton(Buttons);
        b->setObjectName(name);
        b->setText(ChartWords(text));
        b->setToolTip(ChartWords(text));
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    FitButton = button("ChartFitLasers", ChartWord::FitLasersButton);
    DeltaTButton = button("ChartFitDeltaT", ChartWord::FitDeltaTButton);
    AllButton = button("ChartShowAll", ChartWord::ShowAllButton);
    row->addStretch(1);
    SettingsButton = button("ChartSettings", ChartWord::SettingsButton);
    connect(FitButton, &QToolButton::clicked, this, &TimingChartWindow::FitLasers);
    connect(DeltaTButton, &QToolButton::clicked, this, &TimingChartWindow::FitDeltaT);
    connect(AllButton, &QToolButton::clicked, this, &TimingChartWindow::ShowAll);
    connect(SettingsButton, &QToolButton::clicked, this, &TimingChartWindow::EditOptions);
    // The button row is in no layout of the window, so its geometry is set by hand here and again
    // on each resize.
    Buttons->setGeometry(0, 0, width(), ButtonRowHeight);
    FitButtonTexts();
    // Gives the window a complete picture from default values, so that it can be painted before
    // any timing is set.
    ChangePicture(ChartPictureOf(Picture.Values));
}

// Tries the full texts first and the short ones if the row would be wider than the window. If
// those do not fit either, they stay. The width is measured after setText because the size hint
// depends on the text.
void TimingChartWindow::FitButtonTexts() {
    const std::pair<QToolButton *, std::pair<ChartWord, ChartWord>> texts[] = {
        {FitButton, {ChartWord::FitLasersButton, ChartWord::FitLasersShort}},
        {DeltaTButton, {ChartWord::FitDeltaTButton, ChartWord::FitDeltaTShort}},
        {AllButton, {ChartWord::ShowAllButton, ChartWord::ShowAllShort}},
        {SettingsButton, {ChartWord::SettingsButton, ChartWord::SettingsShort}}};
    for (const bool full : {true, false}) {
        int needed = 40; // the row's margins, spacing and a little room between the groups
        for (const auto &[button, words] : texts) {
            button->setText(ChartWords(full ? words.first : words.second));
            needed += button->sizeHint().width();
        }
        if (needed <= width()) return;
    }
}

// The new picture must be in place before the zoom is checked, since the check is against the new
// picture's ranges.
void TimingChartWindow::ChangePicture(ChartPicture picture) {
    Picture = std::move(picture);
    // A zoom that no longer lies within the span goes back to the opening view.
    Zoom = Zoom.KeptWithin(Picture.Fits);
    ForgetPlan();
}

void TimingChartWindow::ChangeZoom(const ChartZoom &zoom) {
    Zoom = zoom;
    ForgetPlan();
}

// The kept plan is checked against the chart area alone, so each change to the picture or the zoom
// has to come through here; otherwise the old plan would be painted again.
void TimingChartWindow::ForgetPlan() {
    KeptPlan.reset();
    update();
}

void TimingChartWindow::SetTiming(const TimingValues &values) {
    // ChartPictureOf makes a whole new picture, so the options, the PIV view choice and the title
    // are handed on; one left out would be lost at the next timing change.
    ChangePicture(ChartPictureOf(values, Picture.Options, PivViewOutside, Picture.SettingsTitle));
}

void TimingChartWindow::SetOptions(const ChartOptions &options) {
    ChangePicture(ChartPictureOf(Picture.Values, options, PivViewOutside, Picture.SettingsTitle));
}

void TimingChartWindow::SetSettingsTitle(const QString &title) {
    // The title does not affect the time ranges, so the zoom is left alone, but the planned texts
    // have to be made again.
    Picture.SettingsTitle = title;
    ForgetPlan();
}

void TimingChartWindow::SetPivViewOutsidePivMode(bool on) {
    PivViewOutside = on;
    // In PIV mode the view is on whatever the choice says. The choice is kept separately, so that
    // it holds again once the mode is left.
    Picture.PivView = Picture.Values.PivMode || on;
    ForgetPlan();
}

QRectF TimingChartWindow::ChartArea() const {
    return QRectF(0, ButtonRowHeight, width(), std::max(0, height() - ButtonRowHeight));
}

bool TimingChartWindow::OverviewShown() const {
    return Zoom.ShowsPart(Picture.Fits);
}

// Lays the chart out on first need and then returns the kept plan. Comparing the area makes a
// resize rebuild it without a call to ForgetPlan. The reference is good until the next change of
// picture, zoom or area; do not hold it across one.
const ChartPlan &TimingChartWindow::Plan() const {
    const QRectF area = ChartArea();
    if (!KeptPlan || KeptPlanArea != area) {
        KeptPlan = ChartPlanOf(area, Picture, VisibleRange(), OverviewShown());
        KeptPlanArea = area;
    }
    return *KeptPlan;
}

// Returned as a copy, so a mouse handler can go on using it after it has changed the zoom and so
// dropped the plan.
ChartLayout TimingChartWindow::Layout() const {
    return Plan().Layout;
}

ChartRange TimingChartWindow::FullRange() const {
    return Picture.Fits.Full;
}

ChartRange TimingChartWindow::FitRange() const {
    return Picture.Fits.Lasers;
}

ChartRange TimingChartWindow::DeltaTRange() const {
    return Picture.Fits.DeltaT;
}

ChartRange TimingChartWindow::VisibleRange() const {
    return Zoom.Shown(Picture.Fits);
}

void TimingChartWindow::ZoomTo(double start, double end) {
    ChangeZoom(Zoom.ZoomedTo(Picture.Fits, start, end));
}

void TimingChartWindow::FitLasers() {
    ChangeZoom(ChartZoom::Lasers());
}

void TimingChartWindow::FitDeltaT() {
    ChangeZoom(ChartZoom::DeltaT());
}

void TimingChartWindow::ShowAll() {
    ChangeZoom(ChartZoom::Full());
}

// Positive counts move the view to later times, as the right arrow does.
void TimingChartWindow::Pan(double counts) {
    ChangeZoom(Zoom.PannedBy(Picture.Fits, counts));
}

// Lays the picture out for the requested size and leaves the window's own plan alone; the visible
// range is the same as on screen.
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

// Paints the shapes into memory, adds the texts as elements of their own and writes the result in
// one go. The plan is made anew because the file's chart begins at 0, 0, while the window's begins
// below the button row.
bool TimingChartWindow::ExportSvg(const QString &path) const {
    const QSize size = ChartArea().size().toSize();
    const QRectF area(QPointF(0, 0), QSizeF(size));
    const ChartPlan plan = ChartPlanOf(area, Picture, VisibleRange(), OverviewShown());
    QBuffer shapes;
    QSvgGenerator svg;
    svg.setOutputDevice(&shapes);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    // Pixel sizes of the fonts stay pixels in the file.
    svg.setResolution(96);
    // The file names what it shows, as the header does.
    QStringList header;
    // The header texts are picked out by their role and joined to form the file's description.
    for (const ChartText &t : plan.Texts)
        if (t.Role == ChartTextRole::Header) header << t.Text;
    svg.setTitle(Picture.SettingsTitle.isEmpty() ? windowTitle()
                                                 : windowTitle() + " – " + Picture.SettingsTitle);
    svg.setDescription(header.join("  "));
    QPainter p;
    if (!p.begin(&svg)) return false;
    // The last argument keeps the texts out of the painted shapes; SvgTexts supplies them below.
    PaintTimingChart(p, area, Picture, plan, false);
    // The generator completes its document when painting ends, so the buffer is read only after
    // this.
    if (!p.end()) return false;
    // The texts go in whole after the shapes, on top as the window draws them.
    QByteArray content = shapes.data();
    // The shapes' groups name the painter's font too: the same list there, so that the file
    // names no family without the others after it.
    content = QString::fromUtf8(content)
                  .replace(QRegularExpression("font-family=\"[^\"]*\""),
                           "font-family=\"" + ChartFontFamilies().toHtmlEscaped() + "\"")
                  .toUtf8();
    // Inserting before the closing tag puts the texts last in the document, and SVG draws later
    // elements over earlier ones.
    const qsizetype end = content.lastIndexOf("</svg>");
    if (end < 0) return false;
    content.insert(end, SvgTexts(plan));
    // QSaveFile writes beside the target and replaces it at commit(), so returning early on a
    // failure leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(content) != content.size()) return false;
    return file.commit();
}

void TimingChartWindow::EditOptions() {
    ChartSettingsDialog dialog(Picture.Options, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (const std::optional<ChartOptions> options = dialog.Options()) {
        // The window takes the options over before the signal goes out, so a receiver already
        // finds it up to date. SetOptions called from elsewhere emits nothing.
        SetOptions(*options);
        emit OptionsEdited(*options);
    }
}

void TimingChartWindow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width(), ButtonRowHeight), palette().window());
    const ChartPlan &plan = Plan();
    PaintTimingChart(p, ChartArea(), Picture, plan);
    // The band of a zoom drag is laid half transparent over the finished chart; it is not part of
    // the plan, so dragging repaints without a new layout.
    if (DragFrom && DragTo) {
        const QRectF &plot = plan.Layout.Plot;
        const double left = std::min(*DragFrom, *DragTo), right = std::max(*DragFrom, *DragTo);
        p.fillRect(QRectF(left, plot.top(), right - left, plot.height()), QColor(0, 120, 215, 50));
    }
}

void TimingChartWindow::resizeEvent(QResizeEvent *event) {
    FitButtonTexts();
    Buttons->setGeometry(0, 0, width(), ButtonRowHeight);
    QWidget::resizeEvent(event);
}

// Maps a place in the overview to a time of the full range and pans by its distance from the
// view's centre. With the overview at 100, 400 wide, and a full range of 0 to 8000, x = 200 means
// 2000; a view of 1000 to 2000 has its centre at 1500 and pans by 500.
void TimingChartWindow::CentreOverviewAt(double x) {
    const ChartLayout layout = Layout();
    const ChartRange full = FullRange(), shown = VisibleRange();
    const double at = full.Start + (x - layout.Overview.left()) / layout.Overview.width() *
                                       (full.End - full.Start);
    Pan(at - (shown.Start + shown.End) / 2);
}

// Starts one of three gestures: pulling the plot, panning in the overview, or marking a range to
// zoom to. The state set here decides what the move and release handlers do.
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
    // Two pixels above and below count as well, which makes the narrow strip easier to hit.
    if (OverviewShown() && layout.Overview.adjusted(0, -2, 0, 2).contains(event->position())) {
        // The overview pans: the view follows the pointer while the button is down.
        OverviewDrag = true;
        CentreOverviewAt(event->position().x());
        return;
    }
    // A press beside the plot starts the band at the nearest edge.
    const double x = std::clamp(event->position().x(), layout.Plot.left(), layout.Plot.right());
    DragFrom = DragTo = x;
}

void TimingChartWindow::mouseMoveEvent(QMouseEvent *event) {
    // Worked out from the position and range at the press, so rounding does not add up over many
    // moves. With 1000 to 2000 on 500 pixels, one pixel is 2 counts; 50 pixels to the right give a
    // start of 1000 - 100 = 900 and an end of 1900.
    if (PanGrab) {
        const auto &[x, range] = *PanGrab;
        const double countsPerPixel = range.Width() / Layout().Plot.width();
        const double start = range.Start - (event->position().x() - x) * countsPerPixel;
        ZoomTo(start, start + range.Width());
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
    // Copied before the reset, which ends the drag whether or not a zoom follows.
    const double from = *DragFrom, to = *DragTo;
    DragFrom.reset();
    DragTo.reset();
    // Less than 4 pixels of travel counts as a click and leaves the zoom alone; the update below
    // still clears the band.
    if (std::abs(to - from) >= 4) {
        const ChartLayout layout = Layout();
        const ChartRange range = VisibleRange();
        ZoomTo(layout.Time(range, from), layout.Time(range, to));
    }
    update();
}

void TimingChartWindow::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt sends this in place of the second press, so no band is started and the release that
    // follows finds no drag to finish.
    if (event->button() == Qt::LeftButton) ShowAll();
}

void TimingChartWindow::wheelEvent(QWheelEvent *event) {
    // An ordinary wheel notch is 120 units. Two notches forward give 0.8 squared, 0.64 of the
    // span; one back gives 1 / 0.8 = 1.25 times. Finer wheels yield fractions of a step, and a
    // purely sideways turn gives 0.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const ChartLayout layout = Layout();
    // The time under the pointer stays where it is.
    const double x = std::clamp(event->position().x(), layout.Plot.left(), layout.Plot.right());
    ChangeZoom(
        Zoom.ZoomedAbout(Picture.Fits, layout.Time(VisibleRange(), x), std::pow(NotchZoom, steps)));
    event->accept();
}

void TimingChartWindow::keyPressEvent(QKeyEvent *event) {
    const ChartRange shown = VisibleRange();
    const double centre = (shown.Start + shown.End) / 2;
    // Arrows move by a quarter of the view, with Shift by a whole view.
    const double step = event->modifiers() & Qt::ShiftModifier ? shown.Width() : shown.Width() / 4;
    switch (event->key()) {
    case Qt::Key_Left:
        Pan(-step);
        break;
    case Qt::Key_Right:
        Pan(step);
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so it works without Shift too.
    case Qt::Key_Equal:
        ChangeZoom(Zoom.ZoomedAbout(Picture.Fits, centre, NotchZoom));
        break;
    case Qt::Key_Minus:
        // The reciprocal, 1.25, so that one minus takes back one plus as far as the span allows.
        ChangeZoom(Zoom.ZoomedAbout(Picture.Fits, centre, 1 / NotchZoom));
        break;
    case Qt::Key_F:
        FitLasers();
        break;
    case Qt::Key_D:
        FitDeltaT();
        break;
    case Qt::Key_0:
    case Qt::Key_Home:
        ShowAll();
        break;
    default:
        // Other keys go to the base class, which leaves them for the parent to handle.
        QWidget::keyPressEvent(event);
    }
}

void TimingChartWindow::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    QAction *fit = menu.addAction(ChartWords(ChartWord::FitLasersItem));
    QAction *deltaT = menu.addAction(ChartWords(ChartWord::FitDeltaTItem));
    QAction *all = menu.addAction(ChartWords(ChartWord::ShowAllItem));
    QAction *settings = menu.addAction(ChartWords(ChartWord::SettingsItem));
    QAction *pivView = menu.addAction(ChartWords(ChartWord::PivViewItem));
    pivView->setObjectName("ChartPivView");
    pivView->setCheckable(true);
    pivView->setChecked(PivViewOutside);
    menu.addSeparator();
    QAction *png = menu.addAction(ChartWords(ChartWord::SavePngItem));
    QAction *svg = menu.addAction(ChartWords(ChartWord::SaveSvgItem));
    png->setObjectName("ChartSavePng");
    svg->setObjectName("ChartSaveSvg");
    // Gives null when the menu is dismissed; none of the comparisons below then matches and
    // nothing happens.
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == fit) FitLasers();
    if (chosen == deltaT) FitDeltaT();
    if (chosen == all) ShowAll();
    if (chosen == settings) EditOptions();
    // Choosing the item has already flipped its check mark, so the new state is read from it.
    if (chosen == pivView) SetPivViewOutsidePivMode(pivView->isChecked());
    if (chosen == png) ExportWithDialog(false);
    if (chosen == svg) ExportWithDialog(true);
}

void TimingChartWindow::ExportWithDialog(bool svg) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path =
        QFileDialog::getSaveFileName(this, ChartWords(ChartWord::SaveTitle),
                                     folder + (svg ? "/timing-chart.svg" : "/timing-chart.png"),
                                     ChartWords(svg ? ChartWord::SvgFilter : ChartWord::PngFilter),
                                     nullptr, QFileDialog::DontUseNativeDialog);
    // An empty path means that the operator cancelled, which is no failure and brings no warning.
    if (path.isEmpty()) return;
    if (!(svg ? ExportSvg(path) : ExportPng(path)))
        ShowWarningOk(this, ChartWords(ChartWord::SaveFailed).arg(path));
}
