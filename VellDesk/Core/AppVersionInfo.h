#pragma once

#include "Foundation/Error.h"
#include "Foundation/Text/Translations.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace vell {

// The version the user sees, from the application's info dictionary
// ("CFBundleShortVersionString", "CFBundleVersion").
struct AppVersionInfo {
    QString marketingVersion;
    QString buildNumber;

    class Error final : public vell::Error {
    public:
        enum class Kind { missingInfoDictionary, missingMarketingVersion, missingBuildNumber };
        explicit Error(Kind kind)
            : m_kind(kind)
        {
        }
        Kind kind() const { return m_kind; }
        QString localizedDescription() const override;
        QString typeName() const override { return QStringLiteral("AppVersionInfo.Error"); }
        int code() const override { return static_cast<int>(m_kind); }
        bool operator==(const Error& other) const { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
    };

    // Throws Error. Strings stay as they are: no trimming, no parsing.
    explicit AppVersionInfo(const std::optional<QVariantMap>& infoDictionary);
    // This build's info dictionary, generated at build time.
    static QVariantMap bundleInfoDictionary();

    // "1.4.2 (187)": always both numbers.
    QString displayText() const { return marketingVersion + QStringLiteral(" (") + buildNumber + QLatin1Char(')'); }
    // "Version 1.4.2, build 187", in English whatever the interface language.
    QString accessibleText() const
    {
        return untranslated("Version ") + marketingVersion + untranslated(", build ") + buildNumber;
    }
    bool operator==(const AppVersionInfo&) const = default;
};

} // namespace vell
