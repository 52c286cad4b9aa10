// The pulse widths on the panel model, with the lines it puts on the wire as the controller
// simulator receives them; no window. How the dialog's texts are read back as widths, and which
// channels their change sends again.
#include "panel/PanelModel.h"
#include "tests/support/ModelSupport.h"
#include "timing/TimingRules.h"

#include <QTest>
#include <limits>

namespace {

using Widths = std::array<int32_t, ChannelCount>;

// The dialog's texts as the panel writes them for the widths it has, with the texts given
// (by channel; null keeps the one written) as the operator typed them.
std::array<std::string, ChannelCount>
DialogTexts(const PanelModel &model, const std::array<const char *, ChannelCount> &typed) {
    std::array<std::string, ChannelCount> texts;
    for (size_t ch = 0; ch < ChannelCount; ++ch)
        texts[ch] = typed[ch] ? typed[ch] : FormatWidth(model.PulseWidths()[ch]);
    return texts;
}

} // namespace

class PanelWidthsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ModelWire> W;
    PanelModel &Model() { return W->Model(); }
    QString Wire() { return QString::fromStdString(W->Wire()); }
    void CloseDialog(const std::array<const char *, ChannelCount> &typed) {
        Model().SetPulseWidthTexts(DialogTexts(Model(), typed), Operator);
    }

  private slots:
    void init() {
        W = std::make_unique<ModelWire>();
        QVERIFY(SessionOf(Model()).IsIdentified());
    }
    void cleanup() { W.reset(); }

    void ReadBack_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        const int max = std::numeric_limits<int32_t>::max();
        const int min = std::numeric_limits<int32_t>::min();
        QTest::newRow("0.55 truncated") << "0.55" << 5;
        QTest::newRow("0.56 truncated") << "0.56" << 5;
        QTest::newRow("12.5") << "12.5" << 125;
        QTest::newRow("as written") << "   2.3" << 23;
        QTest::newRow("not a number") << "abc" << 5000;
        QTest::newRow("number and text") << "12abc" << 5000;
        QTest::newRow("empty") << "" << 5000;
        QTest::newRow("negative kept") << "-3" << -30;
        QTest::newRow("negative truncated toward zero") << "-0.19" << -1;
        QTest::newRow("largest") << "214748364.7" << max;
        QTest::newRow("smallest") << "-214748364.8" << min;
        QTest::newRow("too large keeps the previous") << "214748364.8" << 777;
        QTest::newRow("far too large keeps the previous") << "1e300" << 777;
        QTest::newRow("too small keeps the previous") << "-999999999" << 777;
    }
    void ReadBack() {
        QFETCH(QString, text);
        QFETCH(int, count);
        CloseDialog({nullptr, "77.7", nullptr, nullptr, nullptr});
        QCOMPARE(Model().PulseWidths()[1], 777);
        const std::string typed = text.toStdString();
        CloseDialog({nullptr, typed.c_str(), nullptr, nullptr, nullptr});
        QCOMPARE(Model().PulseWidths(), (Widths{500, count, 200, 300, 400}));
        QCOMPARE(Wire(), QString()); // laser 1 is off
    }

    void WrittenWidthsReadBackUnchanged_data() {
        QTest::addColumn<int>("count");
        for (int32_t count :
             {0, 1, 23, 5000, 12345, -7, 99999999, std::numeric_limits<int32_t>::max(),
              std::numeric_limits<int32_t>::min()})
            QTest::addRow("%d", count) << count;
    }
    void WrittenWidthsReadBackUnchanged() {
        // Whatever the panel writes into the dialog must read back as the same count, or merely
        // opening and closing the dialog would change widths.
        QFETCH(int, count);
        const std::string text = FormatWidth(count);
        CloseDialog({text.c_str(), text.c_str(), text.c_str(), text.c_str(), text.c_str()});
        QCOMPARE(Model().PulseWidths(), (Widths{count, count, count, count, count}));
        const Widths before = Model().PulseWidths();
        CloseDialog({nullptr, nullptr, nullptr, nullptr, nullptr});
        QCOMPARE(Model().PulseWidths(), before);
    }

    void ChangedWidthsOfOutputsThatAreOnAreSent() {
        Model().SwitchOutput(0, true, Operator); // camera on
        Model().SwitchOutput(3, true, Operator); // AUX 1 on
        Wire();
        CloseDialog({"0.56", nullptr, "7", "abc", nullptr});
        QCOMPARE(Model().PulseWidths(), (Widths{5, 100, 70, 5000, 400}));
        // Channel by channel in their order; laser 2 is off: its new width is kept and goes out
        // when it is switched on.
        QCOMPARE(Wire(), QString("S0 1000/E0 1005\rS3 20000/E3 25000\r"));
        Model().SwitchOutput(2, true, Operator);
        QCOMPARE(Wire(), QString("S2 15000/E2 15070/O 01101\r"));
    }

    void UnchangedOrRefusedWidthsSendNothing() {
        for (int ch = 0; ch < ChannelCount; ++ch)
            Model().SwitchOutput(ch, true, Operator);
        Wire();
        CloseDialog({nullptr, nullptr, nullptr, nullptr, nullptr});
        CloseDialog({nullptr, "1e12", nullptr, nullptr, nullptr});
        CloseDialog({"50", " 10", "20.0", "30.09", nullptr}); // the same counts, written otherwise
        QCOMPARE(Model().PulseWidths(), (Widths{500, 100, 200, 300, 400}));
        QCOMPARE(Wire(), QString());
    }

    void RefusedDelayIsNotSent_data() {
        QTest::addColumn<QString>("delay"); // laser 1's, in msec, typed and not left
        QTest::addColumn<QString>("width");
        QTest::newRow("negative") << "-1"
                                  << "1";
        QTest::newRow("untidied negative") << "-5ms"
                                           << "1";
        // 214748.3 ms is 2147483000 counts: 100 us more is beyond 32 bits.
        QTest::newRow("end beyond 32 bits") << "214748.3"
                                            << "100";
    }
    void RefusedDelayIsNotSent() {
        QFETCH(QString, delay);
        QFETCH(QString, width);
        Model().SwitchOutput(1, true, Operator);
        Model().EditEntry(PanelEntry::Laser1Delay, delay.toStdString());
        Wire();
        const std::string typed = width.toStdString();
        CloseDialog({nullptr, typed.c_str(), nullptr, nullptr, nullptr});
        QCOMPARE(Model().PulseWidths()[1], int32_t(width.toDouble() * 10));
        QCOMPARE(Wire(), QString());
        QVERIFY(Model().EntryRed(PanelEntry::Laser1Delay));
    }

    void WidthMovesTheEndOutOfRangeAndBack() {
        // A width can move a delay's end beyond 32 bits and back: the colour follows, and a
        // channel that is on goes out with its new end once it fits.
        Model().EditEntry(PanelEntry::Aux2Delay, "214748.3");
        Model().LeaveEntry(PanelEntry::Aux2Delay);
        QVERIFY(!Model().EntryRed(PanelEntry::Aux2Delay)); // 2147483000 + 400 fits
        CloseDialog({nullptr, nullptr, nullptr, nullptr, "100"});
        QVERIFY(Model().EntryRed(PanelEntry::Aux2Delay));
        CloseDialog({nullptr, nullptr, nullptr, nullptr, "10"});
        QVERIFY(!Model().EntryRed(PanelEntry::Aux2Delay));
        Model().SwitchOutput(4, true, Operator);
        QCOMPARE(Wire(), QString("S4 2147483000/E4 2147483100/O 10000\r"));
        CloseDialog({nullptr, nullptr, nullptr, nullptr, "20"});
        QCOMPARE(Wire(), QString("S4 2147483000/E4 2147483200\r"));
        CloseDialog({nullptr, nullptr, nullptr, nullptr, "100"});
        QVERIFY(Model().EntryRed(PanelEntry::Aux2Delay));
        QCOMPARE(Wire(), QString());
    }
};

QTEST_GUILESS_MAIN(PanelWidthsTest)
#include "tst_panelwidths.moc"
