// The automatic reconnect's rule: where it looks, and whether what a look finds is connected to.
// The search that gathers the facts (the watch, the clock, the connects) is tested through the
// controller session against the simulator (tst_session).
#include "protocol/ReconnectRule.h"

#include <QTest>

namespace {

// The node the last attempt left behind, and the same path's node as a look may find it.
const DeviceNode Known{5, 100, 0x8803, {10, 0}};

std::optional<DeviceNode> NodeNamed(const QString &name) {
    DeviceNode node = Known;
    if (name == "nothing") return std::nullopt;
    if (name == "new attributes") node.Changed = {10, 500};
    if (name == "other inode") node.Inode = 101;
    if (name == "other device number") node.Number = 0x8804;
    if (name == "other file system") node.Device = 6;
    return node;
}

QString NameOf(LookVerdict verdict) {
    switch (verdict) {
    case LookVerdict::NothingThere:
        return "nothing there";
    case LookVerdict::LeaveAlone:
        return "leave alone";
    case LookVerdict::Connect:
        return "connect";
    }
    return "?";
}

QString NameOf(LookPlace place) {
    switch (place) {
    case LookPlace::PreferredDevice:
        return "preferred device";
    case LookPlace::RememberedName:
        return "remembered name";
    case LookPlace::FirstOfList:
        return "first of the list";
    }
    return "?";
}

} // namespace

class TestReconnectRule : public QObject {
    Q_OBJECT
  private slots:
    void JudgeLook_data() {
        QTest::addColumn<QString>("found"); // "nothing", "known" or how it differs from Known
        QTest::addColumn<bool>("known");    // a node was left behind (Known)
        QTest::addColumn<bool>("made");     // the watch saw the name made since the attempt
        QTest::addColumn<bool>("refused");  // the last attempt was refused for permission
        QTest::addColumn<bool>("watched");  // a folder watch runs (else: looking by the clock)
        QTest::addColumn<QString>("verdict");
        auto row = [](const char *name, const char *found, bool known, bool made, bool refused,
                      bool watched, const char *verdict) {
            QTest::newRow(name) << found << known << made << refused << watched << verdict;
        };
        row("nothing at the path", "nothing", true, false, false, true, "nothing there");
        row("nothing at the path, none known", "nothing", false, false, false, true,
            "nothing there");
        row("nothing at the path, though a name was made", "nothing", true, true, false, true,
            "nothing there");
        row("none left behind: any node", "known", false, false, false, true, "connect");
        row("none left behind, by the clock", "known", false, false, false, false, "connect");
        row("the node left behind", "known", true, false, false, true, "leave alone");
        row("the node left behind, by the clock", "known", true, false, false, false,
            "leave alone");
        row("the node left behind, refused for permission", "known", true, false, true, true,
            "leave alone");
        row("another inode", "other inode", true, false, false, true, "connect");
        row("another device number", "other device number", true, false, false, true, "connect");
        row("another file system", "other file system", true, false, false, true, "connect");
        row("the same numbers, the name made anew", "known", true, true, false, true, "connect");
        row("new attributes alone (a udev change event, a chmod)", "new attributes", true, false,
            false, true, "leave alone");
        row("new attributes after a refused permission", "new attributes", true, false, true, true,
            "connect");
        row("new attributes, no watch to tell them from a new node", "new attributes", true, false,
            false, false, "connect");
        row("new attributes, the name made too", "new attributes", true, true, false, true,
            "connect");
    }
    void JudgeLook() {
        QFETCH(QString, found);
        QFETCH(bool, known);
        QFETCH(bool, made);
        QFETCH(bool, refused);
        QFETCH(bool, watched);
        QFETCH(QString, verdict);
        LookFacts facts;
        facts.Found = NodeNamed(found);
        if (known) facts.Known = Known;
        facts.NameMadeSinceAttempt = made;
        facts.RefusedForPermission = refused;
        facts.Watched = watched;
        QCOMPARE(NameOf(::JudgeLook(facts)), verdict);
    }

    void WhereToLook_data() {
        QTest::addColumn<bool>("preferred"); // a device named to use (--device)
        QTest::addColumn<bool>("wentAway");  // a device with the remembered name went away
        QTest::addColumn<QString>("place");
        QTest::newRow("the named device") << true << false << "preferred device";
        QTest::newRow("the named device, also after the remembered name went away")
            << true << true << "preferred device";
        QTest::newRow("the remembered name alone, after it went away")
            << false << true << "remembered name";
        QTest::newRow("else the first device of the list") << false << false << "first of the list";
    }
    void WhereToLook() {
        QFETCH(bool, preferred);
        QFETCH(bool, wentAway);
        QFETCH(QString, place);
        QCOMPARE(NameOf(::WhereToLook(preferred, wentAway)), place);
    }
};

QTEST_APPLESS_MAIN(TestReconnectRule)
#include "tst_reconnectrule.moc"
