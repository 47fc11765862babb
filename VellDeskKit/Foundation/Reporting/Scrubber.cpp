#include "Foundation/Reporting/Scrubber.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vell {

namespace {

constexpr std::array<QStringView, 5> kSecretNames { u"token", u"password", u"secret", u"authorization", u"cookie" };
constexpr std::array<QStringView, 1> kEmailNames { u"email" };
constexpr std::array<QStringView, 2> kFileNameNames { u"filename", u"file_name" };
constexpr std::array<QStringView, 12> kFreeTextNames { u"query", u"question", u"text", u"content", u"transcript",
    u"body", u"html", u"prompt", u"reason", u"error", u"detail", u"description" };

template <std::size_t N> bool containsAny(QStringView name, const std::array<QStringView, N>& entries)
{
    // Plain searches of a few units: the standard library's is cheaper for
    // needles this short than the toolkit's general one.
    const std::u16string_view haystack(name.utf16(), std::size_t(name.size()));
    for (const auto entry : entries) {
        if (haystack.find(std::u16string_view(entry.utf16(), std::size_t(entry.size()))) != std::u16string_view::npos)
            return true;
    }
    return false;
}

constexpr char16_t asciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

// A field name in lower case, kept on the stack: names are short, and a
// case-insensitive search per entry costs more than the scrubbing itself.
class LowerName {
public:
    explicit LowerName(const QString& name)
    {
        m_units.reserve(name.size());
        for (const QChar c : name) {
            const char16_t unit = c.unicode();
            m_units.append(unit < 0x80 ? asciiLower(unit) : c.toLower().unicode());
        }
    }
    QStringView view() const { return QStringView(m_units.constData(), m_units.size()); }

private:
    QVarLengthArray<char16_t, 64> m_units;
};

// QRegularExpression is reentrant, not thread-safe: one per thread.
const QRegularExpression& emailExpression()
{
    thread_local const QRegularExpression expression(
        QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}"), QRegularExpression::CaseInsensitiveOption);
    return expression;
}

const QRegularExpression& urlQueryExpression()
{
    // scheme://authority-and-path followed by ? or #, up to white space or a quote.
    thread_local const QRegularExpression expression(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s?#\"'<>]*)[?#][^\\s\"'<>]*"));
    return expression;
}

// The pieces one after another, in one allocation.
QString joined(std::initializer_list<QStringView> pieces)
{
    qsizetype size = 0;
    for (const QStringView piece : pieces)
        size += piece.size();
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (const QStringView piece : pieces)
        out = std::copy(piece.begin(), piece.end(), out);
    return result;
}

// The first 12 hex digits of SHA-256 over the UTF-8 of `text`, in lower
// case when `lowerCase`. "-" for the empty text.
QString digestPrefix(QStringView text, bool lowerCase)
{
    if (text.isEmpty())
        return QStringLiteral("-");
    // One hasher per thread, reset for each text, and the 12 digits written
    // straight into the result: the hashing is most of a redaction's cost.
    thread_local QCryptographicHash hasher(QCryptographicHash::Sha256);
    hasher.reset();
    // Names and addresses are short and mostly ASCII, whose UTF-8 is its
    // units: converted (and lowered) on the stack, not in a new string.
    QVarLengthArray<char, 256> ascii(text.size());
    bool isAscii = true;
    for (qsizetype i = 0; i < text.size() && isAscii; ++i) {
        const char16_t unit = text[i].unicode();
        isAscii = unit < 0x80;
        ascii[i] = char(lowerCase ? asciiLower(unit) : unit);
    }
    if (isAscii)
        hasher.addData(QByteArrayView(ascii.constData(), ascii.size()));
    else
        hasher.addData(lowerCase ? text.toString().toLower().toUtf8() : text.toUtf8());
    const QByteArrayView digest = hasher.resultView();
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    QString hex(12, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(hex.data());
    for (int i = 0; i < 6; ++i) {
        const auto byte = static_cast<unsigned char>(digest[i]);
        out[2 * i] = kDigits[byte >> 4];
        out[2 * i + 1] = kDigits[byte & 0xF];
    }
    return hex;
}

QString emailRedaction(QStringView address)
{
    return joined({ u"[redacted-email:", digestPrefix(address, true), u"]" });
}

// Whether `unit` may stand in an address's part before the "@": ASCII
// letters, digits and "._%+-", and, as the case-blind expression may match
// some of them, every unit outside ASCII.
constexpr bool mayBeInLocalPart(char16_t unit)
{
    return unit >= 0x80 || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')
        || (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'_' || unit == u'%' || unit == u'+'
        || unit == u'-';
}

// Every match of `expression` in `text` replaced by what `replacement` makes of it.
template <class Replacement>
QString replaceMatches(const QString& text, const QRegularExpression& expression, Replacement&& replacement)
{
    QString result;
    qsizetype last = 0;
    auto matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += replacement(match);
        last = match.capturedEnd();
    }
    if (last == 0)
        return text;
    result += QStringView(text).mid(last);
    return result;
}

} // namespace

QString Scrubber::hash(const QString& text)
{
    return digestPrefix(text, false);
}

qsizetype Scrubber::characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // In ASCII every character is a cluster of its own except CR LF, which
    // is one: most texts are counted without the boundary finder.
    qsizetype crlf = 0;
    bool ascii = true;
    for (qsizetype i = 0; i < text.size() && ascii; ++i) {
        const char16_t c = text.at(i).unicode();
        ascii = c < 0x80;
        if (c == u'\n' && i > 0 && text.at(i - 1) == u'\r')
            ++crlf;
    }
    if (ascii)
        return text.size() - crlf;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString Scrubber::pathExtension(const QString& path)
{
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/'))
        view.chop(1);
    const qsizetype slash = view.lastIndexOf(u'/');
    const QStringView component = view.mid(slash + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension; a trailing one has none.
    if (dot <= 0 || dot == component.size() - 1)
        return {};
    return component.mid(dot + 1).toString().toLower();
}

QString Scrubber::redactEmails(const QString& text)
{
    // Every address the expression matches holds an "@" right after its
    // local part: most texts have none, and the search for a match starts at
    // the local part before the next "@", never earlier, and stops once no
    // "@" is left. The matches are those of a search over the whole text.
    qsizetype at = text.indexOf(u'@');
    if (at < 0)
        return text;
    const QRegularExpression& expression = emailExpression();
    if (!expression.isValid())
        return text;
    const QStringView view(text);
    QString result;
    qsizetype last = 0;
    while (at >= 0) {
        qsizetype from = at;
        while (from > last && mayBeInLocalPart(view[from - 1].unicode()))
            --from;
        const QRegularExpressionMatch match = expression.match(text, from);
        if (!match.hasMatch())
            break;
        result += view.mid(last, match.capturedStart() - last);
        result += emailRedaction(match.capturedView());
        last = match.capturedEnd();
        at = text.indexOf(u'@', last);
    }
    if (last == 0)
        return text;
    result += view.mid(last);
    return result;
}

QString Scrubber::stripUrlQueries(const QString& text)
{
    return replaceMatches(text, urlQueryExpression(),
        [](const QRegularExpressionMatch& match) { return match.captured(1) + QStringLiteral("?[redacted]"); });
}

QString Scrubber::scrub(const QString& value, const QString& fieldName)
{
    const LowerName lower(fieldName);
    const QStringView name = lower.view();
    if (name.isEmpty())
        return redactEmails(value);
    if (containsAny(name, kSecretNames))
        return QStringLiteral("[redacted-secret]");
    const QString trimmed = value.trimmed();
    if (containsAny(name, kEmailNames))
        return emailRedaction(trimmed);
    if (containsAny(name, kFileNameNames)) {
        QString extension = pathExtension(trimmed);
        if (extension.isEmpty())
            extension = QStringLiteral("none");
        return joined({ u"[redacted-filename:ext=", extension, u":sha=", hash(trimmed), u":len=",
            QString::number(characterCount(trimmed)), u"]" });
    }
    if (containsAny(name, kFreeTextNames))
        return joined(
            { u"[redacted-text:len=", QString::number(characterCount(trimmed)), u":sha=", hash(trimmed), u"]" });
    return redactEmails(value);
}

QVariant Scrubber::scrubValue(const QVariant& value, const QString& key)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return scrubExtras(value.toMap());
    case QMetaType::QVariantHash: {
        const QVariantHash hashValue = value.toHash();
        QVariantMap map;
        for (auto it = hashValue.cbegin(); it != hashValue.cend(); ++it)
            map.insert(it.key(), it.value());
        return scrubExtras(map);
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (auto& element : list)
            element = scrubValue(element, key);
        return list;
    }
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (auto& element : list)
            element = scrub(element, key);
        return list;
    }
    case QMetaType::QString:
        return scrub(value.toString(), key);
    case QMetaType::QByteArray:
        return QStringLiteral("<bytes:%1>").arg(value.toByteArray().size());
    default:
        // Text held as a standard string is still text.
        if (value.metaType() == QMetaType::fromType<std::string>())
            return scrub(QString::fromStdString(value.value<std::string>()), key);
        return value;
    }
}

QVariantMap Scrubber::scrubExtras(const QVariantMap& extras)
{
    // A copy of the map keeps its keys' tree as it is, with no comparison of
    // keys; only the values are replaced.
    QVariantMap result = extras;
    for (auto it = result.begin(); it != result.end(); ++it)
        it.value() = scrubValue(it.value(), it.key());
    return result;
}

} // namespace vell
