// Redrawing the timing chart after a commit, at 1000 x 400 pixels: the committed entry, the
// window's notification, the chart taking the new values and finding the warnings, and the
// whole picture laid out and painted; against the painting alone into an image of the same
// size. Once for the generic picture, once for the PIV picture with the camera's frames on the
// laser group, where the most marks and texts are placed.
#include "bench/BenchSupport.h"
#include "platform/Paths.h"
#include "window/MainWindow.h"
#include "window/TimingChart.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::Us;
constexpr int Redraws = 2000;
constexpr int WarmUp = 50;

// `Redraws` timed rounds after `WarmUp` untimed ones, each `commit(round)` with the chart
// window's repaint (its time into `Commit`), then the painting alone of what the chart shows
// into `Image` (its time into `Paint`). The two pictures differ only in what a round commits.
template <typename CommitRound>
void TimeRedraws(TimingChartWindow &Chart, QImage &Image, CommitRound commit,
                 std::vector<double> &Commit, std::vector<double> &Paint) {
    for (int I = 0; I < Redraws + WarmUp; ++I) {
        const auto Begin = Clock::now();
        commit(I);
        Chart.repaint();
        const auto Painted = Clock::now();
        {
            QPainter P(&Image);
            PaintTimingChart(P, QRectF(0, 0, 1000, 400), Chart.Shown(), Chart.VisibleRange(),
                             Chart.OverviewShown());
        }
        const auto End = Clock::now();
        if (I >= WarmUp) {
            Commit.push_back(Us(Painted - Begin));
            Paint.push_back(Us(End - Painted));
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir Folder;
    SetSettingsFolder(Folder.path());

    // The window as start-up leaves it, unconnected (a commit then sends nothing): 59.94 Hz,
    // every delay in msec, laser 1 and laser 2 on with their pulses close together.
    PanelModel Panel;
    MainWindow Form(Panel);
    bench::WriteFile(Folder.filePath("Bench.CFG"),
                     "CameraFreq=59.94\r\nCameraFUnit=0\r\nCameraDlyUnit=0\r\n"
                     "Laser1Delay=1\r\nLaser1Unit=0\r\nLaser2Delay=1.02\r\nLaser2Unit=0\r\n"
                     "Aux1Unit=0\r\nAux2Unit=0\r\n");
    Panel.LoadStartSettings(Folder.filePath("Bench.CFG"));
    Panel.StartConnected();
    const ActionOrigin Operator = ActionOrigin::Operator();
    Panel.SwitchOutput(1, true, Operator);
    Panel.SwitchOutput(2, true, Operator);

    bench::Control<QAction>(Form, "TimingChart1")->trigger();
    auto *Chart = bench::Control<TimingChartWindow>(Form, "TimingChartWindow");
    Chart->resize(1000, 400);
    QCoreApplication::processEvents();

    std::vector<double> Commit, Paint;
    QImage Image(1000, 400, QImage::Format_RGB32);
    // Each commit moves laser 1, so every round has new values to draw.
    TimeRedraws(
        *Chart, Image, [&](int I) { Panel.SetDelay(1, I % 2 ? "1" : "1.0005", true, Operator); },
        Commit, Paint);
    if (Chart->Timing().ChannelDelay[1] != Panel.CurrentTiming().ChannelDelay[1]) {
        std::fprintf(stderr, "chart_redraw: the chart did not follow the commits\n");
        return 1;
    }

    // The PIV picture at 15 Hz with the camera's frames, opened on the laser group: the most
    // marks and texts to place. Each commit moves delta t.
    ChartOptions Frames;
    Frames.Frames = CameraFrames{"DF-2000", 900, 2};
    Panel.SetChartFigures(Frames);
    Panel.SetFrequency("15", FrequencyMode::Hz, Operator);
    Panel.SetDelay(0, "1.1", true, Operator);
    Panel.SetPivMode(true, Operator);
    for (const auto &[Index, Text] :
         {std::pair(0, "1.18"), std::pair(1, "0.18"), std::pair(2, "0.18"), std::pair(3, "0.1")})
        Panel.SetPivValue(Index, Text, Operator);
    std::vector<double> PivCommit, PivPaint;
    TimeRedraws(
        *Chart, Image, [&](int I) { Panel.SetPivValue(3, I % 2 ? "0.1" : "0.1005", Operator); },
        PivCommit, PivPaint);
    if (!Chart->Shown().PivView || !Chart->OverviewShown() || Chart->Plan().Texts.size() < 20) {
        std::fprintf(stderr, "chart_redraw: the PIV picture is not the one meant\n");
        return 1;
    }

    const bench::Figures C = bench::Summarise(Commit), P = bench::Summarise(Paint);
    const bench::Figures PC = bench::Summarise(PivCommit), PP = bench::Summarise(PivPaint);
    std::printf("timing chart at 1000 x 400 pixels, %d redraws (%s platform)\n", Redraws,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  commit, notification and window repaint: median %7.1f us   p99 %7.1f us   "
                "(goal: under 2000 us)\n",
                C.Median, C.P99);
    std::printf("  painting alone into an image:            median %7.1f us   p99 %7.1f us\n",
                P.Median, P.P99);
    std::printf("PIV picture at 15 Hz with frames, on the laser group\n");
    std::printf("  commit, notification and window repaint: median %7.1f us   p99 %7.1f us   "
                "(goal: under 2000 us)\n",
                PC.Median, PC.P99);
    std::printf("  painting alone into an image:            median %7.1f us   p99 %7.1f us\n",
                PP.Median, PP.P99);
    return 0;
}
