/*
 * Turns store values into file bytes and back, and tells an absent file from an unreadable one.
 * Dates pass through whole microseconds on their way to and from seconds since 2001. Writing takes
 * compact JSON text and escapes its slashes in one pass into a buffer of the exact size. Reading
 * returns raw bytes or a failure text, which the load template uses to decide whether the file has
 * to be set aside.
 */
#include "Dictation/Stores/DictationFiles.h"

#include "Foundation/PrivateFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>
#include <cstring>
#include <limits>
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
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

QDateTime toDateTime(Timestamp time)
{
    // The cast drops the fraction towards zero, so a time before 1970 moves later: -1,500
    // microseconds becomes -1 millisecond.
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(), Qt::UTC);
}

double referenceSeconds(Timestamp time)
{
    // The offset is subtracted as integers, before the double is made, so no precision is lost to
    // the larger epoch value. One and a half seconds past the reference gives 1,500,000
    // microseconds, then 1.5.
    const auto micros = time.time_since_epoch().count() - kReferenceEpochSeconds * 1'000'000;
    return static_cast<double>(micros) / 1e6;
}

Timestamp fromReferenceSeconds(double seconds)
{
    // Rounding instead of truncating recovers the microsecond when the double lies just below it.
    // The caller must keep `seconds` in range, since nothing is checked here.
    const auto micros = static_cast<std::int64_t>(std::llround(seconds * 1e6)) + kReferenceEpochSeconds * 1'000'000;
    return Timestamp(std::chrono::microseconds(micros));
}

Timestamp ReferenceDateCodec::decode(const json::Node& node)
{
    // The check below has to come before the conversion: 9e12 seconds are 9e18 microseconds, and
    // with the reference offset of about 9.8e14 added they still fit below the 64-bit maximum of
    // about 9.22e18.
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

void ReferenceDateCodec::writeText(std::string& out, const Timestamp& time)
{
    json::appendNumber(out, referenceSeconds(time));
}

QByteArray fileBytes(const nlohmann::ordered_json& value)
{
    return fileTextBytes(json::dump(value));
}

QByteArray fileTextBytes(std::string_view text)
{
    // A "/" can only stand inside a string in JSON text, so every one is
    // escaped: the text is copied in runs between them into bytes sized once.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // Gives `end` when no slash is left, so both loops below share one stopping condition.
    const auto nextSlash = [end](const char* from) {
        const void* found = std::memchr(from, '/', std::size_t(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    qsizetype slashes = 0;
    for (const char* at = nextSlash(begin); at != end; at = nextSlash(at + 1))
        ++slashes;
    // The buffer starts uninitialized, so the copy loop must fill exactly this size: the five
    // bytes "a/b", quotes included, hold one slash and become six.
    QByteArray out(static_cast<qsizetype>(text.size()) + slashes, Qt::Uninitialized);
    char* to = out.data();
    for (const char* at = begin; at < end;) {
        const char* slash = nextSlash(at);
        std::memcpy(to, at, std::size_t(slash - at));
        to += slash - at;
        if (slash == end)
            break;
        *to++ = '\\';
        *to++ = '/';
        at = slash + 1;
    }
    return out;
}

QByteArray encodeTombstones(const std::set<Uuid>& ids)
{
    // The set iterates in id order, so equal sets give equal file bytes.
    const std::vector<Uuid> list(ids.begin(), ids.end());
    return encodeFile(list);
}

std::optional<QByteArray> readFile(const QString& path, QString* failure)
{
    QFile file(path);
    // `failure` stays untouched for an absent file; load() relies on that to return an empty
    // result instead of setting anything aside.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = file.errorString();
        return std::nullopt;
    }
    // Read with room for the JSON parser past the end, so that the text is
    // parsed where it lies rather than copied first.
    QByteArray bytes;
    const qint64 size = file.size();
    if (size > 0 && size < std::numeric_limits<qsizetype>::max() - qsizetype(json::kParsePadding)) {
        bytes.reserve(qsizetype(size) + qsizetype(json::kParsePadding));
        bytes.resize(qsizetype(size));
        // A file that shrank since size() was asked yields fewer bytes; truncating drops the part
        // of the buffer that was never filled.
        const qint64 read = file.read(bytes.data(), size);
        if (read >= 0)
            bytes.truncate(qsizetype(read));
    }
    // What the file holds beyond the size it gave (or all of it, when it
    // gave none).
    if (file.error() == QFileDevice::NoError)
        bytes.append(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        *failure = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

QString setAside(const QString& path)
{
    return PrivateFiles::setAside(path);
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
    LoadResult<std::set<Uuid>> result;
    result.failure = std::move(list.failure);
    result.setAsidePath = std::move(list.setAsidePath);
    // The value stays unset when the file was absent or unreadable, which keeps both cases
    // distinct from a file holding an empty array.
    if (list.value)
        result.value = std::set<Uuid>(list.value->begin(), list.value->end());
    return result;
}

} // namespace vell::dictationfiles
