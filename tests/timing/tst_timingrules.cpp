// The pure rules between entry text and counts.
#include "timing/TimingRules.h"

#include <QTest>

class TimingRulesTest : public QObject {
    Q_OBJECT
  private slots:
    void FilterNumericText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unit suffix") << "12.5ms" << "12.5";
        QTest::newRow("second point ends") << "1.2.3" << "1.2";
        QTest::newRow("letters only") << "abc" << "";
        QTest::newRow("blanks around") << " -3 " << "-3";
        QTest::newRow("tab and CR trimmed") << "\t7\r" << "7";
        QTest::newRow("minus anywhere") << "1-2" << "1-2";
        QTest::newRow("blank inside ends") << "1 2" << "1";
        QTest::newRow("cut to 23") << QString(30, '9') << QString(23, '9');
        QTest::newRow("full-width digit ends") << "1２" << "1";
    }
    void FilterNumericText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(::FilterNumericText(text.toStdString())), expected);
    }

    void TextToCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("multiplier");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fits");
        QTest::newRow("59.94 Hz") << "59.94" << HzMultiplier << 59940 << true;
        QTest::newRow("1 kHz") << "1" << KHzMultiplier << 1000000 << true;
        QTest::newRow("any text in Ext") << "12" << 0.0 << 0 << true;
        QTest::newRow("1.25 us drops .5") << "1.25" << UsecMultiplier << 12 << true;
        QTest::newRow("1.27 us carries .7") << "1.27" << UsecMultiplier << 13 << true;
        QTest::newRow("-1.25 us toward zero") << "-1.25" << UsecMultiplier << -12 << true;
        QTest::newRow("-0.1 us gives 0") << "-0.1" << UsecMultiplier << 0 << true;
        QTest::newRow("-0.2 us gives -1") << "-0.2" << UsecMultiplier << -1 << true;
        QTest::newRow("0.12 ms") << "0.12" << MsecMultiplier << 1200 << true;
        QTest::newRow("empty counts 50") << "" << UsecMultiplier << 500 << true;
        QTest::newRow("lone minus counts 50") << "-" << MsecMultiplier << 500000 << true;
        QTest::newRow("1-2 counts 50") << "1-2" << UsecMultiplier << 500 << true;
        QTest::newRow("largest count") << "214748.3647" << MsecMultiplier << 2147483647 << true;
        QTest::newRow("too large") << "3000" << KHzMultiplier << 2147483647 << false;
        QTest::newRow("too small") << "-3000" << KHzMultiplier << int(INT32_MIN) << false;
        QTest::newRow("huge text") << "99999999999999999999" << MsecMultiplier << 2147483647 << false;
    }
    void TextToCount() {
        QFETCH(QString, text);
        QFETCH(double, multiplier);
        QFETCH(int, count);
        QFETCH(bool, fits);
        EntryCount c = ::TextToCount(text.toStdString(), multiplier);
        QCOMPARE(c.Count, count);
        QCOMPARE(c.Fits, fits);
        QCOMPARE(c.ShowsRed(), !fits || count < 0);
    }

    void IsBlockedEntry_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("multiplier");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("positive") << "5" << MsecMultiplier << false;
        QTest::newRow("zero") << "0" << MsecMultiplier << false;
        QTest::newRow("-0.1 counts 0 but is negative") << "-0.1" << UsecMultiplier << true;
        QTest::newRow("not a number reads 0") << "abc" << MsecMultiplier << false;
        QTest::newRow("empty reads 0") << "" << MsecMultiplier << false;
        QTest::newRow("does not fit") << "3000" << KHzMultiplier << true;
    }
    void IsBlockedEntry() {
        QFETCH(QString, text);
        QFETCH(double, multiplier);
        QFETCH(bool, blocked);
        QCOMPARE(::IsBlockedEntry(text.toStdString(), multiplier), blocked);
    }

    void Formats_data() {
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<int>("kind"); // 0 msec, 1 usec, 2 width
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.5 ms") << 15000LL << 0 << " 1.5000";
        QTest::newRow("1500 us") << 15000LL << 1 << "1500.0";
        QTest::newRow("negative ms") << -100LL << 0 << "-0.0100";
        QTest::newRow("wide ms") << 2147483647LL << 0 << "214748.3647";
        QTest::newRow("width 500 us") << 5000LL << 2 << " 500.0";
        QTest::newRow("width 0.5 us") << 5LL << 2 << "   0.5";
    }
    void Formats() {
        QFETCH(qlonglong, count);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        std::string text = kind == 2 ? FormatWidth(count) : FormatDelay(count, kind == 0);
        QCOMPARE(QString::fromStdString(text), expected);
    }
};

QTEST_GUILESS_MAIN(TimingRulesTest)
#include "tst_timingrules.moc"
