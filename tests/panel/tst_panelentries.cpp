// The timing entries on the panel model, with the lines its actions put on the wire as the
// controller simulator receives them; no window. Tidying and counting the texts, their colours,
// the delay units, the frequency mode and the external clock, what committing an entry sends,
// and nothing before the panel is ready.
#include "panel/PanelModel.h"
#include "tests/support/CountText.h"
#include "tests/support/ModelSupport.h"
#include "timing/TimingRules.h"

#include <QTest>
#include <algorithm>

namespace {

// One step of the operator's on an entry, by the entry's index in PanelEntry: "type ENTRY TEXT"
// (the rest of the step is the text, also empty), "leave ENTRY", "commit ENTRY" (Enter: the
// entry's value set as a whole), "usec CHANNEL" / "msec CHANNEL" (a delay unit), "take" (an
// action of the operator's that sends nothing: the camera's unit clicked again, which takes what
// every entry shows).
void Do(PanelModel &model, const QString &step) {
    const QStringList words = step.split(' ');
    const auto entry = [&words] { return static_cast<PanelEntry>(words[1].toInt()); };
    if (words[0] == "type") {
        model.EditEntry(entry(), step.section(' ', 2).toStdString());
    } else if (words[0] == "leave") {
        model.LeaveEntry(entry());
    } else if (words[0] == "commit") {
        PressEnterIn(model, entry());
    } else if (words[0] == "usec" || words[0] == "msec") {
        model.SetDelayUnit(words[1].toInt(), words[0] == "msec", Operator);
    } else if (words[0] == "take") {
        model.SetDelayUnit(0, model.DelayInMsec(0), Operator);
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

QString Type(PanelEntry entry, const QString &text) {
    return QString("type %1 %2").arg(static_cast<int>(entry)).arg(text);
}
QString Leave(PanelEntry entry) {
    return QString("leave %1").arg(static_cast<int>(entry));
}
QString Commit(PanelEntry entry) {
    return QString("commit %1").arg(static_cast<int>(entry));
}

// The widths of the wire test file (usec), with `width` (a count) for `channel`.
std::array<std::string, ChannelCount> WidthsWith(const PanelModel &model, int channel,
                                                 int32_t width) {
    std::array<std::string, ChannelCount> texts;
    for (size_t ch = 0; ch < ChannelCount; ++ch)
        texts[ch] = FormatWidth(model.PulseWidths()[ch]);
    texts[static_cast<size_t>(channel)] = FormatWidth(width);
    return texts;
}

} // namespace

class PanelEntriesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ModelWire> W;
    PanelModel &Model() { return W->Model(); }
    QString Wire() { return QString::fromStdString(W->Wire()); }
    QString Text(PanelEntry entry) { return QString::fromStdString(Model().EntryText(entry)); }

  private slots:
    void init() {
        W = std::make_unique<ModelWire>();
        QVERIFY(SessionOf(Model()).IsIdentified());
    }
    void cleanup() { W.reset(); }

    void CountsAndColours_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("msec");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<bool>("red");
        QTest::newRow("0.12 ms") << 1 << true << "0.12" << 5000 << 1200LL << false;
        QTest::newRow("1.25 us") << 2 << false << "1.25" << 5000 << 12LL << false;
        QTest::newRow("-1.25 us red") << 3 << false << "-1.25" << 5000 << -12LL << true;
        QTest::newRow("-0.1 us shows normal") << 4 << false << "-0.1" << 5000 << 0LL << false;
        QTest::newRow("-0.2 us") << 0 << false << "-0.2" << 5000 << -1LL << true;
        QTest::newRow("empty us counts 50") << 1 << false << "" << 5000 << 500LL << false;
        QTest::newRow("too large keeps its value")
            << 1 << true << "999999" << 5000 << 9999990000LL << true;
        // The end, delay + width, must fit in 32 bits too.
        QTest::newRow("end too large") << 2 << true << "214748.3647" << 1 << 2147483647LL << true;
        QTest::newRow("end just fits") << 3 << true << "214748.3647" << 0 << 2147483647LL << false;
        QTest::newRow("negative width ends in range")
            << 4 << true << "214748.3647" << -5000 << 2147483647LL << false;
    }
    void CountsAndColours() {
        QFETCH(int, channel);
        QFETCH(bool, msec);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(qlonglong, count);
        QFETCH(bool, red);
        Model().SetPulseWidthTexts(WidthsWith(Model(), channel, width), Operator);
        QCOMPARE(Model().PulseWidths()[static_cast<size_t>(channel)], width);
        Model().SetDelayUnit(channel, msec, Operator);
        QCOMPARE(Model().DelayInMsec(channel), msec);
        const TimingCount before = Model().Delay(channel);
        Do(Model(), Type(DelayEntryOf(channel), text));
        Do(Model(), Leave(DelayEntryOf(channel)));
        // Leaving shows what the text stands for and takes nothing.
        QCOMPARE(Model().EntryRed(DelayEntryOf(channel)), red);
        QCOMPARE(Text(DelayEntryOf(channel)), text); // tidy texts stay as typed
        QCOMPARE(Model().Delay(channel), before);
        QCOMPARE(Wire(), QString()); // leaving an entry or choosing a unit sends nothing
        // Enter takes it (and sends it unless it is refused).
        Do(Model(), Commit(DelayEntryOf(channel)));
        QCOMPARE(Model().Delay(channel), count);
        QCOMPARE(Model().EntryRed(DelayEntryOf(channel)), red);
    }

    void EveryWriteAndColourIsTold() {
        // The view shows what the model tells: every text written and every colour set.
        std::vector<std::pair<PanelEntry, QString>> written;
        std::vector<std::pair<PanelEntry, bool>> coloured;
        connect(&Model(), &PanelModel::EntryWritten, this,
                [&](PanelEntry e, const QString &t) { written.emplace_back(e, t); });
        connect(&Model(), &PanelModel::EntryColoured, this,
                [&](PanelEntry e, bool red) { coloured.emplace_back(e, red); });
        Do(Model(), Type(PanelEntry::Aux1Delay, "-1x"));
        QVERIFY(written.empty()); // typing is the view's own text
        Do(Model(), Leave(PanelEntry::Aux1Delay));
        // The entry left and the PIV picture it moves are written; every entry is coloured as
        // its text reads.
        for (int i = 0; i < PanelEntryCount; ++i) {
            const auto entry = static_cast<PanelEntry>(i);
            const auto w = std::find_if(written.rbegin(), written.rend(),
                                        [entry](const auto &p) { return p.first == entry; });
            const auto c = std::find_if(coloured.rbegin(), coloured.rend(),
                                        [entry](const auto &p) { return p.first == entry; });
            if (entry == PanelEntry::Aux1Delay || IsPivEntry(entry))
                QVERIFY2(w != written.rend(), qPrintable(QString::number(i)));
            if (w != written.rend()) QCOMPARE(w->second, Text(entry));
            // AUX 1's PIV entry keeps its colour outside PIV mode; the intervals are coloured.
            if (entry == PanelEntry::PivAux1Delay) continue;
            QVERIFY2(c != coloured.rend(), qPrintable(QString::number(i)));
            QCOMPARE(c->second, Model().EntryRed(entry));
        }
        QCOMPARE(Text(PanelEntry::Aux1Delay), QString("-1"));
        QVERIFY(Model().EntryRed(PanelEntry::Aux1Delay));
        QVERIFY(Model().EntryRed(PanelEntry::PivLaser1Lead)); // AUX 1 before laser 1
        QVERIFY(!Model().EntryRed(PanelEntry::Laser1Delay));
    }

    void FrequencyModes() {
        QCOMPARE(Model().Mode(), FrequencyMode::Hz);
        // Choosing the chosen mode again sends its line again.
        Model().SetFrequencyUnit(FrequencyMode::Hz, Operator);
        QCOMPARE(Model().Mode(), FrequencyMode::Hz);
        QCOMPARE(Wire(), QString("F 59.94/S0 1000/E0 1500\r"));
        Do(Model(), Type(PanelEntry::Frequency, "2"));
        Do(Model(), Leave(PanelEntry::Frequency));
        QCOMPARE(Model().FrequencyMilliHz(), 59940); // taken by the next action
        QCOMPARE(Wire(), QString());
        // kHz reads the same number in the new unit.
        Model().SetFrequencyUnit(FrequencyMode::KHz, Operator);
        QCOMPARE(Text(PanelEntry::Frequency), QString("2"));
        QCOMPARE(Model().FrequencyMilliHz(), 2000000);
        QCOMPARE(Wire(), QString("F 2000/S0 1000/E0 1500\r"));
        Do(Model(), Type(PanelEntry::Frequency, "3000"));
        Do(Model(), Leave(PanelEntry::Frequency));
        QVERIFY(Model().EntryRed(PanelEntry::Frequency)); // does not fit in 32 bits
        Model().SetFrequencyUnit(FrequencyMode::KHz, Operator);
        QCOMPARE(Wire(), QString()); // a frequency that cannot be sent sends nothing

        std::vector<FrequencyMode> told;
        std::vector<int> indexes;
        connect(&Model(), &PanelModel::FrequencyModeChanged, this,
                [&](FrequencyMode m) { told.push_back(m); });
        connect(&Model(), &PanelModel::ExtClockIndexChanged, this,
                [&](int i) { indexes.push_back(i); });
        Model().SelectExternalClock(4, Operator);
        QCOMPARE(Wire(), QString()); // the menu only remembers its divider outside Ext
        Model().SetFrequencyUnit(FrequencyMode::Ext, Operator);
        QCOMPARE(Model().FrequencyMilliHz(), 0);
        QVERIFY(!Model().FrequencyEntryShown());
        QCOMPARE(Model().ExtClockIndex(), 4);
        QCOMPARE(told, std::vector<FrequencyMode>{FrequencyMode::Ext});
        QCOMPARE(indexes.back(), 4);
        QCOMPARE(Wire(), QString("X -2\r"));

        Do(Model(), Type(PanelEntry::Frequency, "1"));
        Model().SetFrequencyUnit(FrequencyMode::Hz, Operator);
        QVERIFY(Model().FrequencyEntryShown());
        QCOMPARE(told.back(), FrequencyMode::Hz);
        QCOMPARE(Wire(), QString("F 1.00/S0 1000/E0 1500\r"));
    }

    void ExternalClockChoices_data() {
        QTest::addColumn<bool>("ext");     // the external clock chosen first
        QTest::addColumn<QString>("kind"); // "menu" or "list"
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("line");
        QTest::newRow("menu in Hz remembers") << false << "menu" << 4 << "";
        QTest::newRow("menu in Ext") << true << "menu" << 2 << "X 4\r";
        QTest::newRow("menu in Ext, falling edge") << true << "menu" << 5 << "X -4\r";
        QTest::newRow("list item in Ext") << true << "list" << 3 << "X -1\r";
        QTest::newRow("list item beyond the list ignored") << true << "list" << 9 << "";
        QTest::newRow("menu item beyond the menu ignored") << true << "menu" << 6 << "";
    }
    void ExternalClockChoices() {
        QFETCH(bool, ext);
        QFETCH(QString, kind);
        QFETCH(int, index);
        QFETCH(QString, line);
        if (ext) {
            Model().SetFrequencyUnit(FrequencyMode::Ext, Operator);
            QCOMPARE(Wire(), QString("X 1\r"));
        }
        std::vector<int> told;
        connect(&Model(), &PanelModel::ExtClockIndexChanged, this,
                [&](int i) { told.push_back(i); });
        if (kind == "menu")
            Model().SelectExternalClock(index, Operator);
        else
            Model().UseExternalClock(index, Operator);
        const int kept = index > 5 ? 0 : index;
        QCOMPARE(Model().ExtClockIndex(), kept);
        if (index > 5)
            QVERIFY(told.empty());
        else
            QCOMPARE(told, std::vector<int>{kept});
        QCOMPARE(Wire(), line);
        QCOMPARE(Model().Mode(), ext ? FrequencyMode::Ext : FrequencyMode::Hz);
        if (!ext) {
            // Ext chosen afterwards uses the divider remembered.
            Model().SetFrequencyUnit(FrequencyMode::Ext, Operator);
            QCOMPARE(Wire(), QString("X -2\r"));
        }
    }

    void UnitChangeKeepsCount_data() {
        QTest::addColumn<QString>("text"); // laser 1's delay in msec
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<QString>("usec");
        QTest::addColumn<QString>("msec"); // back in msec, as counted
        QTest::addColumn<bool>("red");
        QTest::newRow("1.5 ms") << "1.5" << 15000LL << "1500.0"
                                << "1.5000" << false;
        // Out of range stays out of range, shown with its true value in either unit.
        QTest::newRow("beyond 32 bits") << "300000" << 3000000000LL << "300000000.0"
                                        << "300000.0000" << true;
    }
    void UnitChangeKeepsCount() {
        QFETCH(QString, text);
        QFETCH(qlonglong, count);
        QFETCH(QString, usec);
        QFETCH(QString, msec);
        QFETCH(bool, red);
        Do(Model(), Type(PanelEntry::Laser1Delay, text));
        Do(Model(), "take");
        QCOMPARE(Model().Delay(1), count);
        QCOMPARE(Model().EntryRed(PanelEntry::Laser1Delay), red);
        std::vector<std::pair<int, bool>> units;
        connect(&Model(), &PanelModel::DelayUnitChanged, this,
                [&](int ch, bool m) { units.emplace_back(ch, m); });
        Model().SetDelayUnit(1, false, Operator);
        QCOMPARE(Text(PanelEntry::Laser1Delay), usec);
        QCOMPARE(Model().Delay(1), count);
        QCOMPARE(Model().EntryRed(PanelEntry::Laser1Delay), red);
        QCOMPARE(Model().AnyEntryRefusesOutputs(), red);
        // The other delays are shown again in their own unit, then tidied.
        QCOMPARE(Text(PanelEntry::Laser2Delay), QString("1.5000"));
        Model().SetDelayUnit(1, true, Operator);
        QCOMPARE(Text(PanelEntry::Laser1Delay), msec);
        QCOMPARE(Model().Delay(1), count);
        QCOMPARE(Model().EntryRed(PanelEntry::Laser1Delay), red);
        // The choice is told to every view (another front end may have made it); the view whose
        // radio button made it shows it already.
        QCOMPARE(units, (std::vector<std::pair<int, bool>>{{1, false}, {1, true}}));
        QCOMPARE(Wire(), QString());
    }

    void LeavingAnEntryTidies() {
        Do(Model(), Type(PanelEntry::Laser1Delay, "12abc"));
        QCOMPARE(Model().Delay(1), 10000); // typing alone counts nothing
        Do(Model(), Leave(PanelEntry::Laser1Delay));
        QCOMPARE(Text(PanelEntry::Laser1Delay), QString("12"));
        QCOMPARE(Model().Delay(1), 10000);        // nor does leaving
        Model().SetDelayUnit(2, false, Operator); // laser 2 in usec: an action takes all
        QCOMPARE(Model().Delay(1), 120000);
        Do(Model(), Type(PanelEntry::Laser2Delay, "abc"));
        Do(Model(), Leave(PanelEntry::Laser2Delay));
        QCOMPARE(Text(PanelEntry::Laser2Delay), QString());
        Do(Model(), Type(PanelEntry::Frequency, " 25.5Hz"));
        Do(Model(), Leave(PanelEntry::Frequency));
        QCOMPARE(Text(PanelEntry::Frequency), QString("25.5"));
        Do(Model(), "take");
        QCOMPARE(Model().Delay(2), 500);
        QCOMPARE(Model().FrequencyMilliHz(), 25500);
        QCOMPARE(Wire(), QString());
    }

    void PivViewFollowsDelays() {
        Do(Model(), Type(PanelEntry::Laser1Delay, "1"));
        Do(Model(), Type(PanelEntry::Laser2Delay, "2"));
        Do(Model(), Type(PanelEntry::Aux1Delay, "3"));
        Do(Model(), Type(PanelEntry::Aux2Delay, "3"));
        Do(Model(), "take");
        QCOMPARE(Model().PivUnitIndex(), 0);
        QCOMPARE(Text(PanelEntry::PivAux1Delay), QString(" 3.0000"));
        QCOMPARE(Text(PanelEntry::PivLaser1Lead), QString(" 2.0000"));
        QCOMPARE(Text(PanelEntry::PivLaser2Lead), QString(" 1.0000"));
        QCOMPARE(Text(PanelEntry::PivLightInterval), QString(" 0.0000"));
        QVERIFY(!Model().EntryRed(PanelEntry::PivLaser1Lead));
        QVERIFY(Model().EntryRed(PanelEntry::PivLightInterval)); // a zero interval is red here
        std::vector<int> units;
        connect(&Model(), &PanelModel::PivUnitChanged, this, [&](int i) { units.push_back(i); });
        Model().SetDelayUnit(4, false, Operator); // AUX 2 in usec: the view turns to usec
        Do(Model(), Type(PanelEntry::Aux2Delay, "3000"));
        Do(Model(), "take");
        QCOMPARE(Model().PivUnitIndex(), 1);
        QCOMPARE(units, std::vector<int>{1});
        QCOMPARE(Text(PanelEntry::PivAux1Delay), QString("3000.0"));
        QCOMPARE(Text(PanelEntry::PivLightInterval), QString("   0.0"));
        QCOMPARE(Wire(), QString());
    }

    void CommitSendsItsLine_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("line");
        const auto laser1 = PanelEntry::Laser1Delay;
        const auto freq = PanelEntry::Frequency;
        // Enter moves the focus on first, so the entry is left before it is committed.
        QTest::newRow("laser 1") << QStringList{Type(laser1, "3"), Leave(laser1), Commit(laser1)}
                                 << "S1 30000/E1 30100\r";
        QTest::newRow("camera in usec")
            << QStringList{"usec 0", Type(PanelEntry::CameraDelay, "10"),
                           Leave(PanelEntry::CameraDelay), Commit(PanelEntry::CameraDelay)}
            << "S0 100/E0 600\r";
        QTest::newRow("AUX 2 unchanged")
            << QStringList{Commit(PanelEntry::Aux2Delay)} << "S4 25000/E4 25400\r";
        QTest::newRow("negative delay sends nothing")
            << QStringList{Type(PanelEntry::Aux2Delay, "-1"), Leave(PanelEntry::Aux2Delay),
                           Commit(PanelEntry::Aux2Delay)}
            << "";
        QTest::newRow("delay beyond 32 bits sends nothing")
            << QStringList{Type(laser1, "999999"), Leave(laser1), Commit(laser1)} << "";
        QTest::newRow("end beyond 32 bits sends nothing")
            << QStringList{Type(laser1, "214748.3647"), Leave(laser1), Commit(laser1)} << "";
        // Where Enter cannot move the focus on, the entry is committed unleft: its text counts
        // as it will be tidied, and the commit tidies it.
        QTest::newRow("untidied delay, unleft")
            << QStringList{Type(PanelEntry::CameraDelay, "0.5x"), Commit(PanelEntry::CameraDelay)}
            << "S0 5000/E0 5500\r";
        QTest::newRow("untidied negative delay, unleft")
            << QStringList{Type(PanelEntry::CameraDelay, "-5x"), Commit(PanelEntry::CameraDelay)}
            << "";
        QTest::newRow("frequency")
            << QStringList{Type(freq, "50"), Leave(freq), Commit(freq)} << "F 50.00\r";
        QTest::newRow("negative frequency has no sign test")
            << QStringList{Type(freq, "-4.999"), Leave(freq), Commit(freq)} << "F -5.00\r";
        QTest::newRow("frequency beyond 32 bits")
            << QStringList{Type(freq, "3000000"), Leave(freq), Commit(freq)} << "";
        QTest::newRow("frequency in whole hertz")
            << QStringList{Type(freq, "1000"), Leave(freq), Commit(freq)} << "F 1000\r";
    }
    void CommitSendsItsLine() {
        QFETCH(QStringList, steps);
        QFETCH(QString, line);
        std::vector<std::string> recorded;
        connect(&Model(), &PanelModel::SendHistoryLine, this,
                [&](const std::string &text) { recorded.push_back(text); });
        for (const QString &s : steps)
            Do(Model(), s);
        QCOMPARE(Wire(), line);
        // What is sent is recorded as sent, control bytes shown by name.
        if (line.isEmpty())
            QVERIFY(recorded.empty());
        else
            QCOMPARE(recorded, std::vector<std::string>{line.chopped(1).toStdString() + "(CR)"});
    }

    void FrequencyCommitInExtSendsNothing() {
        Model().SetFrequencyUnit(FrequencyMode::Ext, Operator);
        Wire();
        Do(Model(), Commit(PanelEntry::Frequency));
        QCOMPARE(Wire(), QString());
    }

    void NothingChangesBeforeReady() {
        // Until its settings are loaded and the connection tried, leaving an entry or choosing
        // a unit changes nothing but the choice itself.
        PanelModel fresh;
        int written = 0;
        connect(&fresh, &PanelModel::EntryWritten, this, [&written] { ++written; });
        connect(&fresh, &PanelModel::EntryColoured, this, [&written] { ++written; });
        connect(&fresh, &PanelModel::FrequencyModeChanged, this, [&written] { ++written; });
        fresh.EditEntry(PanelEntry::Laser1Delay, "12abc");
        fresh.SetDelayUnit(1, false, Operator);
        fresh.LeaveEntry(PanelEntry::Laser1Delay);
        fresh.SetFrequencyUnit(FrequencyMode::KHz, Operator);
        fresh.UseExternalClock(3, Operator);
        QCOMPARE(fresh.EntryText(PanelEntry::Laser1Delay), std::string("12abc"));
        QCOMPARE(fresh.Delay(1), 0);
        QVERIFY(!fresh.DelayInMsec(1));
        QCOMPARE(fresh.Mode(), FrequencyMode::KHz);
        QVERIFY(fresh.FrequencyEntryShown());
        QCOMPARE(fresh.ExtClockIndex(), 0);
        QCOMPARE(written, 0);
    }
};

QTEST_GUILESS_MAIN(PanelEntriesTest)
#include "tst_panelentries.moc"
