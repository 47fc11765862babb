/*
 * Chooses the service's base URL: the environment's value when it passes the checks in parse,
 * otherwise the built-in one. A rejected value falls back without an error or a log line.
 */
#include "Core/ServiceAddress.h"

#include "Core/ProcessEnvironment.h"

namespace vell {

QUrl ServiceAddress::builtIn()
{
    return QUrl(QStringLiteral("https://api.velldesk.app"));
}

std::optional<QUrl> ServiceAddress::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // The result serves as a prefix, so only scheme, host, port and path may remain in it.
    if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    // "https://host/v1/" and "https://host/v1" name the same prefix.
    QString path = url.path();
    // The loop takes every trailing slash: "/v1//" becomes "/v1", and a bare "/" becomes an empty
    // path.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

QUrl ServiceAddress::fromEnvironment(const ProcessEnvironment& environment)
{
    if (auto text = environment.value(QString::fromLatin1(kVariable))) {
        if (auto url = parse(*text))
            return *url;
    }
    return builtIn();
}

} // namespace vell
