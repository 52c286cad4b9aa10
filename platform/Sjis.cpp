/*
 * Converts between byte strings and QString for CP932 text and for file names. FromSjis and ToSjis
 * drive a per-thread iconv Converter and step over what it cannot convert, so they lose such
 * input. FileNameFromBytes and FileNameBytes instead carry bytes that are not UTF-8 as lone
 * surrogates and restore them. DialogPathOnDisk uses that form for a name found on disk, and
 * ShownFileName goes back to the bytes to choose a decoding for display, so its result is no path
 * to open.
 */
#include "platform/Sjis.h"

#include <QFile>
#include <cerrno>
#include <iconv.h>
#include <optional>
#include <stdexcept>

namespace {

class Converter {
  public:
    Converter(const char *to, const char *from) : Cd(iconv_open(to, from)) {
        if (Cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between CP932 and UTF-8");
    }
    ~Converter() { iconv_close(Cd); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts as much as possible; stops at an invalid or unconvertible sequence, leaving
    // `in`/`inLeft` at it.
    void Run(const char *&in, size_t &inLeft, std::string &out) {
        // The descriptor is reused between calls; this puts it back in its initial state, whatever
        // the last run left.
        iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        char buf[256];
        while (inLeft > 0) {
            char *o = buf;
            size_t oLeft = sizeof buf;
            char *i = const_cast<char *>(in);
            size_t r = iconv(Cd, &i, &inLeft, &o, &oLeft);
            in = i;
            out.append(buf, static_cast<size_t>(o - buf));
            // Success means that all the input was consumed, so inLeft is 0 here.
            if (r != static_cast<size_t>(-1)) break;
            // E2BIG only says that the buffer is full: its content is already in `out`, and the
            // loop goes on with an empty one. Other errors leave `in` at the sequence that failed.
            if (errno != E2BIG) return;
        }
    }

  private:
    iconv_t Cd;
};

} // namespace

QString FromSjis(std::string_view bytes) {
    // A descriptor carries conversion state, so threads must not share one; each opens its own on
    // first use.
    thread_local Converter conv("UTF-8", "CP932");
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    const char *in = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        conv.Run(in, left, utf8);
        // A lead byte 0x83 at the very end, for example, gives one U+FFFD. Moving on by a single
        // byte also ensures that the outer loop ends.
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
        // `in` stopped at the start of a character, so the part before it decodes to exactly the
        // units already written.
        i += done;
        out += '?';
        // For "a", U+1F600, "b": the first run writes "a", '?' stands for the pair, i goes from 1
        // to 3, and the next run writes "b".
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms, no surrogates,
// nothing above U+10FFFF); 0 when there is none.
size_t Utf8SequenceAt(std::string_view bytes, size_t at) {
    // The lead byte is read without a check, so `at` must be below bytes.size().
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // The leads C0 and C1 could only spell overlong forms of ASCII, so they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 with a second byte below A0 would be overlong, and ED with one above 9F would be a
        // surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Likewise F0 below 90 would be overlong, and F4 above 8F would pass U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so that no byte past the end is read.
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = Utf8SequenceAt(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Utf8SequenceAt rejects encoded surrogates, so a decoded character can never look like an escaped
// byte.
constexpr char16_t EscapedByteBase = 0xDC00; // + a byte 0x80..0xFF

// U+3042, for example, takes the three-byte branch and becomes E3 81 82.
void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

QString FileNameFromBytes(std::string_view bytes) {
    QString name;
    name.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = Utf8SequenceAt(bytes, at);
        if (length == 0) {
            name += QChar(
                static_cast<char16_t>(EscapedByteBase + static_cast<unsigned char>(bytes[at])));
            // Only this byte is escaped; the next one may start a valid sequence again.
            ++at;
            continue;
        }
        name += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
        at += length;
    }
    return name;
}

std::string FileNameBytes(const QString &name) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(name.size()));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // Pairs must be tested before escaped bytes: U+1F4C4 is D83D DCC4, and its second half
        // alone would read as the byte C4.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, name.at(i + 1).unicode()));
            ++i;
        } else if (unit >= EscapedByteBase + 0x80 && unit <= EscapedByteBase + 0xFF) {
            bytes += static_cast<char>(unit - EscapedByteBase);
        } else if (QChar::isSurrogate(unit)) {
            bytes += '?'; // half a character: nothing to give back
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString DialogPathOnDisk(const QString &path, bool *existing) {
    if (existing) *existing = false;
    if (!path.contains(QChar::ReplacementCharacter)) return path;
    const qsizetype slash = path.lastIndexOf('/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // Only the last part is looked up on disk; a folder that itself holds U+FFFD is not resolved.
    if (folder.contains(QChar::ReplacementCharacter)) return path;
    std::error_code error;
    std::filesystem::directory_iterator entry(FsPath(folder.isEmpty() ? QString(".") : folder),
                                              error);
    std::optional<std::string> found;
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string bytes = entry->path().filename().native();
        // The name is compared in Qt's own decoding, because that is the form the dialog gave
        // back.
        if (QFile::decodeName(QByteArray::fromStdString(bytes)) != name) continue;
        if (found) return path; // two names that Qt shows alike: do not guess
        found = bytes;
    }
    if (!found) return path;
    if (existing) *existing = true;
    return folder + FileNameFromBytes(*found);
}

QString ShownFileName(const QString &name) {
    const std::string bytes = FileNameBytes(name);
    QString shown;
    size_t start = 0;
    while (true) {
        // Splitting the bytes before decoding cannot cut a CP932 character: second bytes start at
        // 0x40, above '/'.
        const size_t slash = bytes.find('/', start);
        const std::string_view part = std::string_view(bytes).substr(
            start, slash == std::string::npos ? slash : slash - start);
        shown += IsValidUtf8(part)
                     ? QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()))
                     : FromSjis(part);
        if (slash == std::string::npos) break;
        shown += '/';
        start = slash + 1;
    }
    return shown;
}

std::string BytesOfShownText(const QString &text, const std::optional<std::string> &keptBytes) {
    // Invalid bytes all decode to the same U+FFFD, so they could not be found again from the text
    // alone.
    if (keptBytes && FromSjis(*keptBytes) == text) return *keptBytes;
    return ToSjis(text);
}

