#include "Foundation/Json/Url.h"

#include <QUrl>

namespace vell {

std::optional<Url> Url::parse(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Control characters and spaces are never part of a URL as the service
    // writes it; QUrl's strict mode refuses most of them, but not all.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return std::nullopt;
    }
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return Url(std::string(text));
}

QUrl Url::toQUrl() const
{
    return QUrl(QString::fromStdString(m_text), QUrl::StrictMode);
}

} // namespace vell
