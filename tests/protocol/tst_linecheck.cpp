// The one check of a request: the values its commands carry (beyond the window's rule, no
// negative width or frequency) and the bytes of each line whose echo is awaited (the delimiter,
// breaks inside the line, the link's send buffer and the time an echo has on the wire).
#include "link/SerialLink.h"
#include "protocol/ControllerSession.h"
#include "protocol/LineCheck.h"

#include <QTest>

Q_DECLARE_METATYPE(LineRefusal)

class TestLineCheck : public QObject {
    Q_OBJECT
  private slots:
    // The bounds are those of the link and the session they stand for: the send buffer, and
    // the earliest the echo countdown runs out (its last tick but one).
    void BoundsFollowTheLinkAndTheSession() {
        QCOMPARE(MaxLinkLineBytes, static_cast<size_t>(SerialLink::SendBufferSize));
        QCOMPARE(EchoWaitMs, (ControllerSession::EchoTicks - 1) * ControllerSession::TickMs);
        // 240 bytes out and 240 back at 10 bits a byte and 9600 baud take the whole 500 ms.
        QCOMPARE(MaxEchoedLineBytes, size_t{240});
        QVERIFY(2.0 * MaxEchoedLineBytes * WireBitsPerByte * 1000 / WireBaud <= EchoWaitMs);
        QVERIFY(2.0 * (MaxEchoedLineBytes + 1) * WireBitsPerByte * 1000 / WireBaud > EchoWaitMs);
    }

    void Lines_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("delimiter");
        QTest::addColumn<LineRefusal>("refusal");
        const auto row = [](const char *name, const QByteArray &text, const QByteArray &delimiter,
                            LineRefusal refusal) {
            QTest::newRow(name) << text << delimiter << refusal;
        };
        row("command with CR", "O 00000", "\r", LineRefusal::None);
        row("CR LF", "O 00000", "\r\n", LineRefusal::None);
        row("LF", "O 00000", "\n", LineRefusal::None);
        row("ETX", "O 00000", "\x03", LineRefusal::None);
        row("text part before CR", "O 00000", "#\r", LineRefusal::None);
        row("31 delimiter bytes", "O 00000", QByteArray(30, '#') + "\r", LineRefusal::None);
        row("empty delimiter", "O 00000", "", LineRefusal::EmptyDelimiter);
        row("delimiter without end", "O 00000", "/", LineRefusal::DelimiterWithoutEnd);
        row("end mark not last", "O 00000", "\r#", LineRefusal::DelimiterWithoutEnd);
        row("text between end marks", "O 00000", "\rA\r", LineRefusal::TextAfterEndByte);
        row("text between ETX and LF", "O 00000", "\x03/\n", LineRefusal::TextAfterEndByte);
        row("ETX CR LF", "O 00000", "\x03\r\n", LineRefusal::None);
        row("32 delimiter bytes", "O 00000", QByteArray(31, '#') + "\r",
            LineRefusal::DelimiterTooLong);
        row("NUL in the delimiter", "O 00000", QByteArray("\0\r", 2), LineRefusal::NulInDelimiter);
        row("the delimiter is checked first", "", "", LineRefusal::EmptyDelimiter);
        row("empty line", "", "\r", LineRefusal::EmptyLine);
        row("blank line", " ", "\r", LineRefusal::None);
        row("CR inside", "O 00000\rO 00001", "\r", LineRefusal::BreakInLine);
        row("LF inside", "O 00000\nO 00001", "\r", LineRefusal::BreakInLine);
        row("NUL inside", QByteArray("O 0\0 1", 6), "\r", LineRefusal::BreakInLine);
        row("ETX inside", "O 0\x03 1", "\r", LineRefusal::BreakInLine);
        row("240 bytes", QByteArray(239, 'O'), "\r", LineRefusal::None);
        row("241 bytes", QByteArray(240, 'O'), "\r", LineRefusal::LongerThanEchoTime);
        row("241 bytes with CR LF", QByteArray(239, 'O'), "\r\n", LineRefusal::LongerThanEchoTime);
        row("512 bytes", QByteArray(511, 'O'), "\r", LineRefusal::LongerThanEchoTime);
        row("513 bytes", QByteArray(512, 'O'), "\r", LineRefusal::LongerThanLink);
    }
    void Lines() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, delimiter);
        QFETCH(LineRefusal, refusal);
        const std::string_view textBytes(text.constData(), static_cast<size_t>(text.size()));
        const std::string_view delimiterBytes(delimiter.constData(),
                                              static_cast<size_t>(delimiter.size()));
        QCOMPARE(CheckEchoedLine(textBytes, delimiterBytes), refusal);
        const std::string why =
            LineRefusalText(refusal, static_cast<size_t>(text.size() + delimiter.size()));
        QCOMPARE(why.empty(), refusal == LineRefusal::None);
        if (refusal == LineRefusal::LongerThanEchoTime || refusal == LineRefusal::LongerThanLink)
            QVERIFY2(why.find(std::to_string(text.size() + delimiter.size()) + " bytes") !=
                         std::string::npos,
                     why.c_str());
    }

    // The values of a request: the window's rule, and no negative width or frequency.
    void Values_data() {
        QTest::addColumn<qlonglong>("frequency");
        QTest::addColumn<qlonglong>("delay");
        QTest::addColumn<qlonglong>("width");
        QTest::addColumn<QByteArray>("frequencyRefusal");
        QTest::addColumn<QByteArray>("channelRefusal");
        const auto row = [](const char *name, qlonglong frequency, qlonglong delay, qlonglong width,
                            const char *frequencyRefusal, const char *channelRefusal) {
            QTest::newRow(name) << frequency << delay << width << QByteArray(frequencyRefusal)
                                << QByteArray(channelRefusal);
        };
        row("sendable", 59940, 10000, 100, "", "");
        row("zero width", 59940, 0, 0, "", "");
        row("negative width", 59940, 10000, -1, "", "negative width");
        row("negative delay first", 59940, -1, -1, "", "negative delay");
        row("end beyond 32 bits", 59940, 2147483547, 101, "",
            "delay + width does not fit in 32 bits");
        row("negative frequency", -1, 0, 0, "negative frequency", "");
        row("frequency beyond 32 bits", 2147483648LL, 0, 0,
            "frequency does not fit in 32 bits of millihertz", "");
    }
    void Values() {
        QFETCH(qlonglong, frequency);
        QFETCH(qlonglong, delay);
        QFETCH(qlonglong, width);
        QFETCH(QByteArray, frequencyRefusal);
        QFETCH(QByteArray, channelRefusal);
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(frequency);
        values.ChannelDelay[2] = TimingCount(delay);
        values.PulseWidth[2] = TimingCount(width);
        QCOMPARE(QByteArray::fromStdString(FrequencyRequestRefusal(values)), frequencyRefusal);
        QCOMPARE(QByteArray::fromStdString(ChannelRequestRefusal(values, 2)), channelRefusal);
        // The external clock has no frequency to refuse.
        values.Mode = FrequencyMode::Ext;
        QCOMPARE(FrequencyRequestRefusal(values), std::string());
    }

    // A width entered below zero that rounds to 0 is still negative.
    void NegativeWidthRoundingToZero() {
        TimingValues values;
        values.PulseWidth[0] = TimingCount::FromProduct(0.0, true);
        QCOMPARE(ChannelRequestRefusal(values, 0), std::string("negative width"));
    }
};

QTEST_APPLESS_MAIN(TestLineCheck)
#include "tst_linecheck.moc"
