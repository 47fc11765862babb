/*
 * Turns an info dictionary into the two version strings, or throws an Error for the first entry
 * that is absent. bundleInfoDictionary() builds such a map from the generated build constants, and
 * the constructor checks whichever map it is given. Once constructed, an object holds two
 * non-empty strings, which the header's display texts join without checking again.
 */
#include "Core/AppVersionInfo.h"

#include "BuildInfo.h"

namespace vell {

QString AppVersionInfo::Error::localizedDescription() const
{
    switch (m_kind) {
    case Kind::missingInfoDictionary:
        return QStringLiteral("Bundle info dictionary is missing");
    case Kind::missingMarketingVersion:
        return QStringLiteral("CFBundleShortVersionString is missing");
    case Kind::missingBuildNumber:
        return QStringLiteral("CFBundleVersion is missing");
    }
    return {};
}

namespace {
std::optional<QString> nonEmptyString(const QVariantMap& info, const QString& key)
{
    const QVariant value = info.value(key);
    // The type is tested before converting because QVariant would turn the number 187 into "187";
    // a non-string entry counts as missing.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

AppVersionInfo::AppVersionInfo(const std::optional<QVariantMap>& infoDictionary)
{
    if (!infoDictionary)
        throw Error(Error::Kind::missingInfoDictionary);
    const auto marketing = nonEmptyString(*infoDictionary, QStringLiteral("CFBundleShortVersionString"));
    // Checked before the build number, so a dictionary lacking both entries reports
    // missingMarketingVersion.
    if (!marketing)
        throw Error(Error::Kind::missingMarketingVersion);
    const auto build = nonEmptyString(*infoDictionary, QStringLiteral("CFBundleVersion"));
    if (!build)
        throw Error(Error::Kind::missingBuildNumber);
    marketingVersion = *marketing;
    buildNumber = *build;
}

QVariantMap AppVersionInfo::bundleInfoDictionary()
{
    return {
        { QStringLiteral("CFBundleShortVersionString"), QString::fromLatin1(build::kVersion) },
        { QStringLiteral("CFBundleVersion"), QString::fromLatin1(build::kBuildNumber) },
        { QStringLiteral("VELLDownloadRegion"), QString::fromLatin1(build::kDownloadRegion) },
    };
}

} // namespace vell
