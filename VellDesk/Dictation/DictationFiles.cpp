/*
 * Carries dictation data between memory and the files on disk: timestamps, JSON text and the
 * handling of a file that cannot be read. In memory a time is a count of microseconds since the
 * Unix epoch; in JSON it is a number of seconds since the start of 2001. A reader tells a missing
 * file from a failed read by the failure text alone, since both give no value. A set-aside copy
 * gets a new name beside the original, and that name goes into the message for the reader.
 */
#include "Dictation/DictationFiles.h"

#include "Foundation/PrivateFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>
#include <sys/stat.h>

namespace vell::dictationfiles {

namespace {
// 2001-01-01T00:00:00Z in seconds since the Unix epoch.
constexpr std::int64_t kReferenceEpochSeconds = 978307200;
} // namespace

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/VellDesk");
}

Timestamp currentTime()
{
    // Rounds down to whole microseconds, the unit the rest of the conversions count in.
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

QDateTime toDateTime(Timestamp time)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(), Qt::UTC);
}

double referenceSeconds(Timestamp time)
{
    // Subtracts in whole microseconds before going to double, so the large epoch offset costs no
    // precision: 978307201500000 becomes 1500000 and then 1.5.
    const auto micros = time.time_since_epoch().count() - kReferenceEpochSeconds * 1'000'000;
    return static_cast<double>(micros) / 1e6;
}

Timestamp fromReferenceSeconds(double seconds)
{
    // Rounds instead of truncating, because a double may hold a decimal fraction slightly too low
    // and would lose a microsecond. 1.5 gives 1500000 + 978307200000000.
    const auto micros = static_cast<std::int64_t>(std::llround(seconds * 1e6)) + kReferenceEpochSeconds * 1'000'000;
    return Timestamp(std::chrono::microseconds(micros));
}

Timestamp ReferenceDateCodec::decode(const json::Node& node)
{
    // The bound is tested before the multiplication: 9e12 seconds are 9e18 microseconds, and with
    // the epoch offset of about 9.8e14 they still fit a signed 64-bit count, which ends near
    // 9.22e18. NaN needs the finite test, as it compares false with the bound.
    const double seconds = node.number();
    // About ±290,000 years fit the microsecond time line; refuse what does not.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9e12)
        node.fail("date out of range: " + std::to_string(seconds));
    return fromReferenceSeconds(seconds);
}

nlohmann::ordered_json ReferenceDateCodec::encode(const Timestamp& time)
{
    return referenceSeconds(time);
}

QByteArray fileBytes(const nlohmann::ordered_json& value)
{
    const std::string text = json::dump(value);
    QByteArray out;
    // Leaves room for one slash in 64 characters; more of them just make the array grow.
    out.reserve(static_cast<qsizetype>(text.size() + text.size() / 64 + 16));
    // A "/" can only stand inside a string in JSON text, so every one is escaped.
    for (const char c : text) {
        if (c == '/')
            out.append('\\');
        out.append(c);
    }
    return out;
}

QByteArray encodeTombstones(const std::set<Uuid>& ids)
{
    // The set iterates in sorted order, so equal sets give the same list.
    const std::vector<Uuid> list(ids.begin(), ids.end());
    return encodeFile(list);
}

std::optional<QByteArray> readFile(const QString& path, QString* failure)
{
    // A missing file leaves failure untouched, which is how a first start differs from a read
    // error.
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll can return part of the data when it fails, so the error is asked for afterwards.
    if (file.error() != QFileDevice::NoError) {
        *failure = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

QString setAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    // The stamp counts whole seconds, so a second copy within one second gets "-2", the next "-3".
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    // QFile::rename does not replace an existing target. An empty result means the file was not
    // renamed, and failureText words its message by that.
    if (!QFile::rename(path, target))
        return {};
    ::chmod(QFile::encodeName(target).constData(), 0600);
    return target;
}

QString failureText(const QString& reason, const QString& setAsidePath)
{
    if (setAsidePath.isEmpty())
        return reason + QStringLiteral("; the file could not be set aside");
    return reason + QStringLiteral("; set aside as ") + QFileInfo(setAsidePath).fileName();
}

LoadResult<std::set<Uuid>> loadTombstones(const QString& path)
{
    auto list = load<std::vector<Uuid>>(path);
    // Failure and path are passed on even without a value; duplicate ids in the list collapse in
    // the set.
    LoadResult<std::set<Uuid>> result;
    result.failure = std::move(list.failure);
    result.setAsidePath = std::move(list.setAsidePath);
    if (list.value)
        result.value = std::set<Uuid>(list.value->begin(), list.value->end());
    return result;
}

} // namespace vell::dictationfiles
