// The panel on the session bus with several clients, against the simulator, on a bus of the
// benchmark's own:
// (1) a SetPulse call's round trip (from the call to its answer, the line echoed) with one
//     client, then with four clients calling at once, each on its own connection and thread, as
//     four scripts would; the panel takes calls one at a time, so a call may wait for the others;
// (2) the time from a change to its PropertiesChanged signal as a subscribed client receives it:
//     a change of the operator made in the panel's thread, and a script's SetOutputs from
//     another client (counted from the model's change, and from the call's send).
// The panel is a panel model with its bus service (no window) on the main thread; each client
// and the subscriber have a thread of their own.
#include "bench/BenchSupport.h"
#include "bench/ServedPanel.h"
#include "bus/PanelBusService.h"
#include "link/TtyDriver.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::Us;
constexpr int Calls = 400; // per client
constexpr int WarmUp = 20;
constexpr int Clients = 4;
constexpr int Changes = 300;
constexpr auto Long = std::chrono::minutes(5);

QDBusMessage PanelCall(const char *method, const QVariantList &arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(BusServiceName, BusObjectPath, BusInterfaceName, method);
    call.setArguments(arguments);
    return call;
}

// One client: its own connection, `count` SetPulse calls on its own channel, each waiting for
// its answer, timed after the warm-up. Starts when `go` is set.
void CallPulses(int client, int count, const std::atomic<bool> &go, std::vector<double> &times,
                std::atomic<int> &failures) {
    const QString name = QString("client-%1").arg(client);
    {
        QDBusConnection bus = ConnectSessionBus(name);
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < count + WarmUp; ++i) {
            const QDBusMessage call =
                PanelCall("SetPulse", {uint(1 + client % 4), QString::number(1000 + i % 500), "us",
                                       "10", "us"});
            const auto begin = Clock::now();
            const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
            const auto end = Clock::now();
            if (reply.type() != QDBusMessage::ReplyMessage) {
                failures.fetch_add(1);
                break;
            }
            if (i >= WarmUp) times.push_back(Us(end - begin));
        }
    }
    QDBusConnection::disconnectFromBus(name);
}

// `clients` clients calling at once; every call's round trip. False when a call failed.
bool CallsAtOnce(int clients, std::vector<double> &times) {
    std::vector<std::vector<double>> each(static_cast<size_t>(clients));
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            CallPulses(c, Calls, go, each[static_cast<size_t>(c)], failures);
            done.fetch_add(1);
        });
    go.store(true);
    // The panel answers in this thread's event loop while the clients call.
    const bool finished = bench::RunUntil([&] { return done.load() == clients; }, Long);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::vector<double> &client : each)
        times.insert(times.end(), client.begin(), client.end());
    return finished && failures.load() == 0;
}

// A client that follows the panel's properties: each PropertiesChanged as it arrives in its
// thread, with the names of the properties it carries.
class Subscriber : public QObject {
    Q_OBJECT
  public:
    struct Arrival {
        Clock::time_point At;
        QStringList Names;
    };
    // How many signals have carried `property`, and when the last one came.
    int Count(const QString &property, Clock::time_point *last = nullptr) {
        const std::lock_guard lock(Mutex);
        int count = 0;
        for (const Arrival &arrival : Arrivals)
            if (arrival.Names.contains(property)) {
                ++count;
                if (last) *last = arrival.At;
            }
        return count;
    }

  public slots:
    void Changed(const QString &, const QVariantMap &changed, const QStringList &) {
        const auto now = Clock::now();
        const std::lock_guard lock(Mutex);
        Arrivals.push_back({now, changed.keys()});
    }

  private:
    std::mutex Mutex;
    std::vector<Arrival> Arrivals;
};

// The operator changes the camera's delay in the panel's thread: from the action to the
// subscriber's PropertiesChanged carrying Delays. Each change waits for its line's echo.
bool OperatorChanges(PanelModel &panel, Subscriber &subscriber, std::vector<double> &times) {
    for (int i = 0; i < Changes + WarmUp; ++i) {
        const int before = subscriber.Count("Delays");
        const auto begin = Clock::now();
        if (!panel.SetDelay(0, i % 2 ? "0.2" : "0.1", true, ActionOrigin::Operator()).Done())
            return false;
        Clock::time_point arrived;
        if (!bench::RunUntil([&] { return subscriber.Count("Delays", &arrived) > before; }) ||
            !bench::RunUntil([&] { return panel.LinesAwaitingEcho().empty(); }))
            return false;
        if (i >= WarmUp) times.push_back(Us(arrived - begin));
    }
    return true;
}

// A script switches laser 1 on and off with SetOutputs from its own thread: from the model's
// change (OutputChanged, in the panel's thread) and from the call's send to the subscriber's
// PropertiesChanged carrying OutputMask.
bool ScriptChanges(PanelModel &panel, Subscriber &subscriber, std::vector<double> &fromChange,
                   std::vector<double> &fromCall) {
    std::atomic<bool> armed{false};
    std::atomic<Clock::rep> changedAt{0};
    const QMetaObject::Connection watch =
        QObject::connect(&panel, &PanelModel::OutputChanged, &panel, [&](int, bool) {
            if (armed.exchange(false)) changedAt.store(Clock::now().time_since_epoch().count());
        });
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    std::thread script([&] {
        {
            QDBusConnection bus = ConnectSessionBus("script");
            for (int i = 0; i < Changes + WarmUp && !failed; ++i) {
                const int before = subscriber.Count("OutputMask");
                armed.store(true);
                const auto begin = Clock::now();
                const QStringList on = i % 2 ? QStringList() : QStringList{"laser1"};
                if (bus.call(PanelCall("SetOutputs", {on}), QDBus::Block, 10000).type() !=
                    QDBusMessage::ReplyMessage) {
                    failed.store(true);
                    break;
                }
                Clock::time_point arrived;
                const auto deadline = Clock::now() + std::chrono::seconds(5);
                while (subscriber.Count("OutputMask", &arrived) <= before) {
                    if (Clock::now() > deadline) {
                        failed.store(true);
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
                if (failed || i < WarmUp) continue;
                const Clock::time_point changed{Clock::duration(changedAt.load())};
                fromChange.push_back(Us(arrived - changed));
                fromCall.push_back(Us(arrived - begin));
            }
        }
        QDBusConnection::disconnectFromBus("script");
        done.store(true);
    });
    const bool finished = bench::RunUntil([&] { return done.load(); }, Long);
    script.join();
    QObject::disconnect(watch);
    return finished && !failed;
}

void Print(const char *what, const std::vector<double> &times, const char *goal = "") {
    const bench::Figures f = bench::Summarise(times);
    std::printf("  %-44s median %7.1f us  p99 %7.1f us%s\n", what, f.Median, f.P99, goal);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit()); // nothing written into the real one
    QProcess daemon;
    if (!bench::StartPrivateBus(daemon)) {
        std::fprintf(stderr, "bus_clients: dbus-daemon did not start (package dbus)\n");
        return 1;
    }
    ControllerSim sim;
    if (!sim.Start()) return 1;
    SetPreferredDevice(sim.SlavePath());
    RegisterBusTypes();
    std::unique_ptr<PanelModel> panel = bench::StartServedPanel();
    if (!panel) {
        std::fprintf(stderr, "bus_clients: the panel did not start\n");
        return 1;
    }

    std::vector<double> alone, together;
    if (!CallsAtOnce(1, alone) || !CallsAtOnce(Clients, together)) {
        std::fprintf(stderr, "bus_clients: a SetPulse call failed\n");
        return 1;
    }

    QThread subscriberThread;
    Subscriber subscriber;
    subscriber.moveToThread(&subscriberThread);
    subscriberThread.start();
    QDBusConnection follower = ConnectSessionBus("subscriber");
    if (!follower.connect(BusServiceName, BusObjectPath, "org.freedesktop.DBus.Properties",
                          "PropertiesChanged", &subscriber,
                          SLOT(Changed(QString, QVariantMap, QStringList)))) {
        std::fprintf(stderr, "bus_clients: cannot follow PropertiesChanged\n");
        return 1;
    }
    std::vector<double> byOperator, fromChange, fromCall;
    const bool followed = OperatorChanges(*panel, subscriber, byOperator) &&
                          ScriptChanges(*panel, subscriber, fromChange, fromCall);
    subscriberThread.quit();
    subscriberThread.wait();
    if (!followed) {
        std::fprintf(stderr, "bus_clients: a change was not announced\n");
        return 1;
    }
    panel.reset();
    SetPreferredDevice("");
    daemon.terminate();
    daemon.waitForFinished();

    std::printf("SetPulse on the session bus against the simulator, %d calls per client\n", Calls);
    Print("one client, call to answer:", alone);
    Print("four clients at once, call to answer:", together, "   (goal: median under 2000 us)");
    std::printf("PropertiesChanged as a subscribed client receives it, %d changes each\n", Changes);
    Print("operator's delay, action to signal:", byOperator, "   (goal: under 5000 us)");
    Print("script's SetOutputs, model change to signal:", fromChange, "   (goal: under 5000 us)");
    Print("script's SetOutputs, call sent to signal:", fromCall);
    return 0;
}

#include "bus_clients.moc"
