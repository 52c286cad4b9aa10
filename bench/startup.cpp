// The panel's start-up against the least a program can do to show the same file list: both
// programs are started in turn, each until its start-up file list is on screen
// (KR7_STARTUP_PROBE, window/Startup.h), and the time from the start to that moment and the
// resident memory then are compared. The panel runs with a session bus of the run's own, as on
// a desktop, and once with --no-dbus.
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 21;

struct Start {
    double Ms = 0;
    double RssMb = 0;
};

// Starts `program` and waits until it tells that its list is shown; false when it does not.
bool StartOnce(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment, Start &start) {
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return false;
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(20000))
        out += process.readAllStandardOutput();
    start.Ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    process.waitForFinished(10000);
    const qsizetype at = out.indexOf("rss-kb=");
    if (at < 0) return false;
    start.RssMb = out.mid(at + 7).trimmed().toDouble() / 1024.0;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString folder = home.filePath("settings");
    QDir().mkpath(folder);
    // A lab's folder: a few settings files, so the list has rows to read and show.
    for (int i = 1; i <= 8; ++i)
        bench::WriteFile(folder + QString("/RUN%1.CFG").arg(i),
                         "CameraFreq=15\r\nCameraFUnit=0\r\nLaser1Delay=1\r\nAux1Delay=1.1\r\n"
                         "TitleName=PIV run\r\n");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_STATE_HOME", home.filePath("state"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KR7_STARTUP_PROBE", "1");
    // A private session bus for the run, the one the programs started get.
    QProcess bus;
    if (!bench::StartPrivateBus(bus)) {
        std::fprintf(stderr, "startup: dbus-daemon is needed (Debian package dbus)\n");
        return 1;
    }
    environment.insert("DBUS_SESSION_BUS_ADDRESS",
                       QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")));

    const QString panel = KR7PANEL_PROGRAM, list = STARTUP_LIST_PROGRAM;
    const QStringList panelArguments{"--settings-dir", folder};
    std::vector<double> panelMs, panelMb, quietMs, quietMb, listMs, listMb;
    for (int round = 0; round < Rounds; ++round) {
        // The three take turns, so that whatever else the machine does hits them alike.
        Start a, b, c;
        if (!StartOnce(panel, panelArguments, environment, a) ||
            !StartOnce(panel, panelArguments + QStringList{"--no-dbus"}, environment, b) ||
            !StartOnce(list, {folder}, environment, c)) {
            std::fprintf(stderr, "startup: a program did not show its list\n");
            return 1;
        }
        // The first round warms the file cache and is not counted.
        if (round == 0) continue;
        panelMs.push_back(a.Ms), panelMb.push_back(a.RssMb);
        quietMs.push_back(b.Ms), quietMb.push_back(b.RssMb);
        listMs.push_back(c.Ms), listMb.push_back(c.RssMb);
    }
    bus.terminate();
    bus.waitForFinished();

    const auto median = [](const std::vector<double> &values) {
        return bench::Summarise(values).Median;
    };
    const double list0 = median(listMs), listMem = median(listMb);
    const double panel0 = median(panelMs), panelMem = median(panelMb);
    const double quiet0 = median(quietMs), quietMem = median(quietMb);
    std::printf("start-up file list shown (median of %d starts each)\n", Rounds - 1);
    std::printf("  the list alone             %7.1f ms  %6.1f MB\n", list0, listMem);
    std::printf("  kr7panel, session bus      %7.1f ms  %6.1f MB   %.2fx time  %.2fx memory\n",
                panel0, panelMem, panel0 / list0, panelMem / listMem);
    std::printf("  kr7panel --no-dbus         %7.1f ms  %6.1f MB   %.2fx time  %.2fx memory\n",
                quiet0, quietMem, quiet0 / list0, quietMem / listMem);
    std::printf("goal: at most 1.15x in time and 1.20x in memory with a session bus\n");
    return 0;
}
