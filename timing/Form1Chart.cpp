// The timing chart's menu command, and the announcement of changed timing that keeps the chart
// in step with the window.
#include "app/Form1Unit.h"
#include "platform/WindowGeometry.h"
#include "timing/TimingChart.h"

#include <QGuiApplication>
#include <QScreen>
#include <utility>

void TForm1::TimingChart1Click(QObject *) {
    const bool first = !TimingChart;
    if (first) {
        TimingChart = new TimingChartWindow(this);
        connect(this, &TForm1::TimingChanged, TimingChart,
                [this] { TimingChart->SetTiming(CurrentTiming()); });
        if (!ChartGeometry) {
            // First opened without a stored place: beside the main window, within its screen.
            const QRect main = OuterGeometry();
            QRect place(main.right() + 9, main.top(), TimingChart->width(), TimingChart->height());
            if (const QScreen *screen = this->screen()) {
                const QRect free = screen->availableGeometry();
                place.moveLeft(
                    std::max(free.left(), std::min(place.left(), free.right() - place.width())));
                place.moveTop(
                    std::max(free.top(), std::min(place.top(), free.bottom() - place.height())));
            }
            TimingChart->move(place.topLeft());
        }
    }
    TimingChart->SetTiming(CurrentTiming());
    TimingChart->show();
    // The stored place is the outer one: it is set once the window has its frame.
    if (first && ChartGeometry) SetOuterGeometryOf(TimingChart, *ChartGeometry);
    TimingChart->raise();
    TimingChart->activateWindow();
}

std::optional<QRect> TForm1::CurrentChartGeometry() const {
    if (TimingChart) return OuterGeometryOf(TimingChart);
    return ChartGeometry;
}

TForm1::TimingChangeScope::TimingChangeScope(TForm1 *form) : Form(form) {
    ++Form->TimingChangeDepth;
}

TForm1::TimingChangeScope::~TimingChangeScope() {
    if (--Form->TimingChangeDepth > 0) return;
    TimingValues now = Form->CurrentTiming();
    if (Form->AnnouncedTiming == now) return;
    Form->AnnouncedTiming.emplace(std::move(now));
    emit Form->TimingChanged();
}
