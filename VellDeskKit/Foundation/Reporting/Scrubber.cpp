#include "Foundation/Reporting/Scrubber.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <array>
#include <string>

namespace vell {

namespace {

constexpr std::array<QStringView, 5> kSecretNames { u"token", u"password", u"secret", u"authorization", u"cookie" };
constexpr std::array<QStringView, 1> kEmailNames { u"email" };
constexpr std::array<QStringView, 2> kFileNameNames { u"filename", u"file_name" };
constexpr std::array<QStringView, 12> kFreeTextNames { u"query", u"question", u"text", u"content", u"transcript",
    u"body", u"html", u"prompt", u"reason", u"error", u"detail", u"description" };

template <std::size_t N> bool containsAny(const QString& name, const std::array<QStringView, N>& entries)
{
    for (const auto entry : entries) {
        if (name.contains(entry))
            return true;
    }
    return false;
}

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

QString emailRedaction(const QString& address)
{
    return QStringLiteral("[redacted-email:") + Scrubber::hash(address.toLower()) + QLatin1Char(']');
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
    if (text.isEmpty())
        return QStringLiteral("-");
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(12));
}

qsizetype Scrubber::characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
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
    const QRegularExpression& expression = emailExpression();
    if (!expression.isValid())
        return text;
    return replaceMatches(
        text, expression, [](const QRegularExpressionMatch& match) { return emailRedaction(match.captured()); });
}

QString Scrubber::stripUrlQueries(const QString& text)
{
    return replaceMatches(text, urlQueryExpression(),
        [](const QRegularExpressionMatch& match) { return match.captured(1) + QStringLiteral("?[redacted]"); });
}

QString Scrubber::scrub(const QString& value, const QString& fieldName)
{
    const QString name = fieldName.toLower();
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
        return QStringLiteral("[redacted-filename:ext=%1:sha=%2:len=%3]")
            .arg(extension, hash(trimmed), QString::number(characterCount(trimmed)));
    }
    if (containsAny(name, kFreeTextNames)) {
        return QStringLiteral("[redacted-text:len=%1:sha=%2]")
            .arg(QString::number(characterCount(trimmed)), hash(trimmed));
    }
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
    QVariantMap result;
    for (auto it = extras.cbegin(); it != extras.cend(); ++it)
        result.insert(it.key(), scrubValue(it.value(), it.key()));
    return result;
}

} // namespace vell
