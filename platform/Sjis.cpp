#include "platform/Sjis.h"

#include <QLineEdit>
#include <QVariant>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

const char *const KeptBytesProperty = "kr7SjisBytes";

class Converter {
  public:
    Converter(const char *to, const char *from) : Cd(iconv_open(to, from)) {
        if (Cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between CP932 and UTF-8");
    }
    ~Converter() { iconv_close(Cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts as much as possible; stops at an invalid or unconvertible sequence, leaving
    // `in`/`inLeft` at it.
    void Run(const char *&in, size_t &inLeft, std::string &out) {
        iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        char buf[256];
        while (inLeft > 0) {
            char *o = buf;
            size_t oLeft = sizeof buf;
            char *i = const_cast<char *>(in);
            size_t r = iconv(Cd, &i, &inLeft, &o, &oLeft);
            in = i;
            out.append(buf, static_cast<size_t>(o - buf));
            if (r != static_cast<size_t>(-1)) break;
            if (errno != E2BIG) return;
        }
    }

  private:
    iconv_t Cd;
};

} // namespace

QString FromSjis(std::string_view bytes) {
    thread_local Converter conv("UTF-8", "CP932");
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    const char *in = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        conv.Run(in, left, utf8);
        if (left > 0) { // invalid or incomplete sequence: one replacement per byte
            utf8 += "\xEF\xBF\xBD";
            ++in;
            --left;
        }
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToSjis(const QString &text) {
    thread_local Converter conv("CP932", "UTF-8");
    std::string out;
    for (qsizetype i = 0; i < text.size();) {
        // Convert one whole character (a surrogate pair counts as one) at a time only after a
        // failure; the fast path converts the rest in one go.
        QByteArray rest = text.mid(i).toUtf8();
        const char *in = rest.constData();
        size_t left = static_cast<size_t>(rest.size());
        conv.Run(in, left, out);
        if (left == 0) break;
        // Skip the character that failed: count the UTF-16 units converted so far.
        qsizetype done = QString::fromUtf8(rest.constData(), in - rest.constData()).size();
        i += done;
        out += '?';
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    }
    return out;
}

void SetSjisText(QObject *control, std::string_view bytes) {
    QString text = FromSjis(bytes);
    control->setProperty(KeptBytesProperty,
                         QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (auto *edit = qobject_cast<QLineEdit *>(control)) edit->setText(text);
}

std::string SjisTextOf(const QObject *control) {
    QString text;
    if (auto *edit = qobject_cast<const QLineEdit *>(control)) text = edit->text();
    QVariant kept = control->property(KeptBytesProperty);
    if (kept.isValid()) {
        QByteArray bytes = kept.toByteArray();
        std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (FromSjis(view) == text) return std::string(view);
    }
    return ToSjis(text);
}
