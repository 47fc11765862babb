#pragma once

#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Json/WireTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace vell {

// What the dictation stores' files share: where they live, how they are
// written (compact, "/" escaped, dates as seconds since 2001-01-01 UTC) and
// how a file that cannot be read is set aside instead of being overwritten.
namespace dictationfiles {

// "~/.local/share/VellDesk".
QString defaultFolder();

// A date as seconds since 2001-01-01T00:00:00Z, a double with its fraction.
struct ReferenceDateCodec {
    static Timestamp decode(const json::Node& node);
    static nlohmann::ordered_json encode(const Timestamp& time);
    static void writeText(std::string& out, const Timestamp& time);
};

// The wall clock's time now, in microseconds.
Timestamp currentTime();

// The time as a QDateTime in UTC, to the millisecond.
QDateTime toDateTime(Timestamp time);

// The seconds since 2001-01-01T00:00:00Z of a time, and back.
double referenceSeconds(Timestamp time);
Timestamp fromReferenceSeconds(double seconds);

// The file bytes of a value: compact JSON, characters beyond ASCII as they
// are, every "/" written as "\/". Throws EncodeError.
QByteArray fileBytes(const nlohmann::ordered_json& value);
// The same from the value's compact JSON text.
QByteArray fileTextBytes(std::string_view text);

template <class T> QByteArray encodeFile(const T& value)
{
    return fileTextBytes(json::encode(value));
}

// A tombstone file: an array of ids.
QByteArray encodeTombstones(const std::set<Uuid>& ids);

// The outcome of reading one store file.
template <class T> struct LoadResult {
    // Set when the file was read and decoded.
    std::optional<T> value;
    // Set when the file exists but could not be read or decoded: the reason,
    // and where the file was moved to (empty when it could not be moved).
    std::optional<QString> failure;
    QString setAsidePath;
};

// Reads the whole file; absent gives neither value nor failure.
std::optional<QByteArray> readFile(const QString& path, QString* failure);

// Moves an unreadable file to "<path>.unreadable-<UTC time>" (0600) so the
// next save cannot destroy it. Returns the new path, or empty when the move
// failed.
QString setAside(const QString& path);

// The reason line of a failed load: "<reason>; set aside as <file name>".
QString failureText(const QString& reason, const QString& setAsidePath);

template <class T> LoadResult<T> load(const QString& path)
{
    LoadResult<T> result;
    QString failure;
    const std::optional<QByteArray> bytes = readFile(path, &failure);
    if (!bytes && failure.isEmpty())
        return result;
    if (bytes) {
        try {
            result.value = json::decode<T>(*bytes);
            return result;
        } catch (const std::exception& error) {
            failure = describeException(error);
        }
    }
    result.setAsidePath = setAside(path);
    result.failure = failureText(failure, result.setAsidePath);
    return result;
}

// A tombstone file read into a set (a repeated id counts once).
LoadResult<std::set<Uuid>> loadTombstones(const QString& path);

} // namespace dictationfiles

} // namespace vell
