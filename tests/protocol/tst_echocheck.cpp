// Comparing echoes with the commands they answer.
#include "protocol/EchoCheck.h"

#include <QTest>
#include <cmath>
#include <limits>

// Pins down how an echo is judged against the command it answers. The Compare rows run whole lines
// through CompareEcho: parts are taken in order, the part after F is compared by numeric value,
// the others by whether the reply part begins with the sent one, and the first difference is
// reported. Surplus reply parts are ignored. The two splitters, TrimControl, ReadLeadingNumber and
// TakePendingCommand, which picks a command from the pending queue, are each tested apart from it.
class TestEchoCheck : public QObject {
    Q_OBJECT
  private slots:
    void Compare_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("match");
        QTest::addColumn<QByteArray>("sentPart");
        QTest::addColumn<QByteArray>("replyPart");
        QTest::addColumn<int>("matchedParts");
        // A match leaves both part strings empty and counts every sent part, so parts is the
        // number of parts in sent.
        auto match = [](const char *name, QByteArray sent, QByteArray reply, int parts) {
            QTest::newRow(name) << sent << reply << true << QByteArray() << QByteArray() << parts;
        };
        // On a mismatch parts counts the matches before it, which is also the zero-based index of
        // sentPart: S1 100/E1 200 answered by S1=100 alone gives 2, the index of E1.
        auto differ = [](const char *name, QByteArray sent, QByteArray reply, QByteArray sentPart,
                         QByteArray replyPart, int parts) {
            QTest::newRow(name) << sent << reply << false << sentPart << replyPart << parts;
        };
        match("F value as number", "F 10.00\r", "F=10.0\r", 2);
        // The sent text has to be a prefix of the reply part: 1000 begins with 100, while the 10
        // in the next row is too short.
        match("reply part may be longer", "S1 100\r", "S1=1000\r", 2);
        differ("reply part shorter", "S1 100\r", "S1=10\r", "100", "10", 1);
        differ("F value differs", "F 10.00\r", "F=10.01\r", "10.00", "10.01", 1);
        match("F value in exponent form", "F 10\r", "F=1e1\r", 2);
        // Text without a leading number reads as 0, which equals 0.00.
        match("F against no number reads 0", "F 0.00\r", "F=abc\r", 2);
        match("whole camera line", "F 59.94/S0 0/E0 5000/O 00001\r",
              "F=59.94/S0=0/E0=5000/O=00001\r", 8);
        match("F later in the line", "S0 100/F 5.00\r", "S0=100/F=5\r", 4);
        // Only the part right after F is a number; the next one is text again.
        differ("text after the F value", "F 5.00/X 10\r", "F=5/X=1.0\r", "10", "1.0", 3);
        match("X as text prefix", "X 1\r", "X=1.0\r", 2);
        differ("fewer reply parts", "S1 100/E1 200\r", "S1=100\r", "E1", "", 2);
        differ("empty reply", "S1 100\r", "", "S1", "", 0);
        differ("F without value", "F 10.00\r", "F\r", "10.00", "", 1);
        // A slash delimiter leaves a sent part of nothing but CR: nothing to compare.
        match("slash delimiter", "F 10.00/\r", "F=10.00\r", 3);
        match("separator runs in the reply", "S1 100\r", "//S1==100//\r", 2);
        match("blank before = in the reply", "S1 100\r", "S1 =100\r", 2);
        // A blank does not end the reply's first part, so its value is missing.
        differ("reply with blank instead of =", "S1 100\r", "S1 100\r", "100", "", 1);
        differ("case counts", "S1 100\r", "s1=100\r", "S1", "s1", 0);
        match("no delimiter", "O 00101", "O=00101\r\n", 2);
        match("long reply", "S1 100\r", "S1=100/" + QByteArray(300, 'x') + "\r", 2);
        differ("long mismatch", "E1 " + QByteArray(300, '7') + "\r",
               "E1=" + QByteArray(299, '7') + "\r", QByteArray(300, '7'), QByteArray(299, '7'), 1);
    }
    void Compare() {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, reply);
        QFETCH(bool, match);
        QFETCH(QByteArray, sentPart);
        QFETCH(QByteArray, replyPart);
        QFETCH(int, matchedParts);
        const EchoResult result = CompareEcho(sent.toStdString(), reply.toStdString());
        QCOMPARE(result.Match, match);
        QCOMPARE(QByteArray::fromStdString(result.SentPart), sentPart);
        QCOMPARE(QByteArray::fromStdString(result.ReplyPart), replyPart);
        QCOMPARE(result.MatchedParts, matchedParts);
    }

    void Split() {
        using Parts = std::vector<std::string>;
        // The parentheses around Parts keep the commas inside the braces from splitting the
        // macro's arguments. Splitting leaves control bytes in place, here the CR after 200.
        QCOMPARE(SplitSentLine("S1 100/E1 200\r"), (Parts{"S1", "100", "E1", "200\r"}));
        QCOMPARE(SplitSentLine("  S1//100 "), (Parts{"S1", "100"}));
        QCOMPARE(SplitSentLine("/ /"), Parts{});
        // In a reply a blank separates parts only once the first part has ended, here at the =
        // sign, so "S1 " keeps its blank while 100 and 200 are split.
        QCOMPARE(SplitReplyLine("S1 =100 200/x\r"), (Parts{"S1 ", "100", "200", "x\r"}));
        QCOMPARE(SplitReplyLine("=/F=1"), (Parts{"F", "1"}));
        QCOMPARE(SplitReplyLine("KR7usb Ver 1.0\r"), (Parts{"KR7usb Ver 1.0\r"}));
        QCOMPARE(SplitReplyLine("=/="), Parts{});
    }

    void Trim() {
        QCOMPARE(TrimControl("\r\n\t 10.0 \r"), std::string("10.0"));
        QCOMPARE(TrimControl(" \x01 "), std::string());
        QCOMPARE(TrimControl("a b"), std::string("a b"));
    }

    void Number_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("decimals") << QByteArray("10.00") << 10.0;
        QTest::newRow("exponent") << QByteArray("1e1") << 10.0;
        QTest::newRow("signs") << QByteArray("-5") << -5.0;
        QTest::newRow("plus") << QByteArray("+5") << 5.0;
        QTest::newRow("leading point") << QByteArray(".5") << 0.5;
        QTest::newRow("trailing point") << QByteArray("5.") << 5.0;
        QTest::newRow("longest leading number") << QByteArray("12abc") << 12.0;
        QTest::newRow("dangling exponent") << QByteArray("1e") << 1.0;
        QTest::newRow("comma is no decimal point") << QByteArray("1,5") << 1.0;
        QTest::newRow("no number") << QByteArray("abc") << 0.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
        QTest::newRow("two signs") << QByteArray("--5") << 0.0;
        // The C function strtod would accept inf, and would read 0x10 in the next row as 16. Here
        // the first holds no number and the second stops after its leading 0.
        QTest::newRow("inf is no number") << QByteArray("inf") << 0.0;
        QTest::newRow("hex is no number") << QByteArray("0x10") << 0.0;
        QTest::newRow("too large") << QByteArray("1e999") << inf;
        QTest::newRow("too large, negative") << QByteArray("-1e999") << -inf;
        // About 1e350, still beyond the double range of about 1.8e308 after the exponent is
        // applied.
        QTest::newRow("too large by digits") << QByteArray(400, '9') + "e-50" << inf;
        QTest::newRow("too small") << QByteArray("1e-999") << 0.0;
        // This is 1e-401, below the smallest positive double of about 4.9e-324.
        QTest::newRow("too small by zeros") << "0." + QByteArray(400, '0') + "1" << 0.0;
    }
    void Number() {
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        // QCOMPARE allows doubles a small relative difference, but for an expected 0.0 that
        // tolerance shrinks to nothing, so the underflow rows need a true zero.
        QCOMPARE(ReadLeadingNumber(text.toStdString()), value);
    }

    void TakePending_data() {
        QTest::addColumn<QList<QByteArray>>("pending");
        QTest::addColumn<QByteArray>("taken");
        QTest::addColumn<QList<QByteArray>>("left");
        QTest::newRow("oldest") << QList<QByteArray>{"S1 1\r", "E1 2\r"} << QByteArray("S1 1\r")
                                << QList<QByteArray>{"E1 2\r"};
        // The bare CR and the empty entry are both removed on the way to X 1, so the queue shrinks
        // by three.
        QTest::newRow("bare delimiter skipped")
            << QList<QByteArray>{"\r", "", "X 1\r", "O 00001\r"} << QByteArray("X 1\r")
            << QList<QByteArray>{"O 00001\r"};
        // With no command behind it, the bare delimiter itself is returned rather than an empty
        // string.
        QTest::newRow("bare delimiter as last entry")
            << QList<QByteArray>{"\r"} << QByteArray("\r") << QList<QByteArray>{};
        QTest::newRow("later bare delimiter stays")
            << QList<QByteArray>{"S1 1\r", "\r"} << QByteArray("S1 1\r") << QList<QByteArray>{"\r"};
        QTest::newRow("nothing pending")
            << QList<QByteArray>{} << QByteArray() << QList<QByteArray>{};
    }
    void TakePending() {
        QFETCH(QList<QByteArray>, pending);
        QFETCH(QByteArray, taken);
        QFETCH(QList<QByteArray>, left);
        std::deque<std::string> queue;
        for (const auto &line : pending)
            queue.push_back(line.toStdString());
        // The call removes entries from queue itself, so the rest has to be collected after it.
        QCOMPARE(QByteArray::fromStdString(TakePendingCommand(queue)), taken);
        QList<QByteArray> rest;
        for (const auto &line : queue)
            rest.append(QByteArray::fromStdString(line));
        QCOMPARE(rest, left);
    }
};

QTEST_APPLESS_MAIN(TestEchoCheck)
#include "tst_echocheck.moc"
