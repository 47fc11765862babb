/*
 * Turns captured messages and errors into JSON lines in a local spool file. Both capture calls
 * meet in one function that, once start has run, joins the event with the stored user, breadcrumbs
 * and options, then serialises and appends it, rotating the file first when needed. One mutex
 * covers the stored state and the file write, so concurrent captures on one object are written one
 * after another. The user and breadcrumbs are accepted before start too and go out with the first
 * event after it.
 */
#include "Foundation/Reporting/CrashSpoolBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Maps and lists recurse, so nested extras keep their structure. Types without a case of their own
// end up as their text form.
Json toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JSON has no NaN or infinity and the library would print null; as text the value stays
        // visible.
        if (!std::isfinite(number))
            return utf8(value.toString());
        return number;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[utf8(it.key())] = toJson(it.value());
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json array = Json::array();
        for (const auto& element : value.toList())
            array.push_back(toJson(element));
        return array;
    }
    case QMetaType::QByteArray:
        // Only the length goes into the report, never the content: 12 bytes become "<bytes:12>".
        return utf8(QStringLiteral("<bytes:%1>").arg(value.toByteArray().size()));
    case QMetaType::QDateTime:
        return utf8(value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    default:
        // QVariant has no built-in text conversion for std::string, so toString() would lose the
        // value.
        if (value.metaType() == QMetaType::fromType<std::string>())
            return value.value<std::string>();
        return utf8(value.toString());
    }
}

Json toJson(const QVariantMap& map)
{
    // The explicit QVariant picks the general overload; passing the map itself would call this
    // function again without end.
    return toJson(QVariant(map));
}

Json toJson(const CrashBreadcrumb& breadcrumb)
{
    Json json = Json::object();
    json["timestamp"] = utf8(breadcrumb.timestamp.toUTC().toString(Qt::ISODateWithMs));
    json["level"] = utf8(crashLevelName(breadcrumb.level));
    json["category"] = utf8(breadcrumb.category);
    json["message"] = utf8(breadcrumb.message);
    if (breadcrumb.data)
        json["data"] = toJson(*breadcrumb.data);
    return json;
}

// Returns true when the folder exists afterwards, whether it was there before or is made here.
bool ensurePrivateFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    // Only the parents are made by mkpath, with default permissions. The last folder gets its own
    // mkdir so that it has mode 0700 from the moment it exists.
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST counts as success because another process may create the folder between the check
    // above and this call.
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

CrashSpoolBackend::CrashSpoolBackend(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString CrashSpoolBackend::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/VellDesk/crash-reports.jsonl");
}

void CrashSpoolBackend::start(const CrashReportingOptions& options)
{
    const std::lock_guard lock(m_mutex);
    // A second start is ignored, and the options of the first one stay in force.
    if (m_enabled.load())
        return;
    m_options = options;
    m_enabled.store(true);
}

void CrashSpoolBackend::setUser(const std::optional<QString>& userId)
{
    const std::lock_guard lock(m_mutex);
    m_userId = userId;
}

void CrashSpoolBackend::addBreadcrumb(const CrashBreadcrumb& breadcrumb)
{
    const std::lock_guard lock(m_mutex);
    m_breadcrumbs.push_back(breadcrumb);
    // Drops from the front, the oldest end: the 101st breadcrumb pushes out the first.
    while (m_breadcrumbs.size() > kMaxBreadcrumbs)
        m_breadcrumbs.pop_front();
}

void CrashSpoolBackend::captureMessage(const QString& message, const CrashScope& scope)
{
    appendEvent(QStringLiteral("message"), scope, CrashLevel::info, message, nullptr);
}

void CrashSpoolBackend::captureError(const CrashErrorInfo& error, const CrashScope& scope)
{
    appendEvent(QStringLiteral("error"), scope, CrashLevel::error, {}, &error);
}

// A non-null error selects the "exception" object and leaves the message unused; null selects the
// "message" text. The default level applies only when the scope has none.
void CrashSpoolBackend::appendEvent(const QString& kind, const CrashScope& scope, CrashLevel defaultLevel,
    const QString& message, const CrashErrorInfo* error)
{
    // Checked without the lock, which is enough because the flag never goes back to false. The
    // options are read under the lock that start holds while storing them.
    if (!m_enabled.load())
        return;
    // Held until the line is written; the timestamp is taken under it too, so lines follow the
    // order of their clock readings.
    const std::lock_guard lock(m_mutex);
    Json event = Json::object();
    event["event_id"] = utf8(QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')));
    event["timestamp"] = utf8(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    event["kind"] = utf8(kind);
    event["level"] = utf8(crashLevelName(scope.level.value_or(defaultLevel)));
    event["environment"] = utf8(m_options.environment);
    if (m_userId)
        event["user"] = Json { { "id", utf8(*m_userId) } };
    if (error) {
        event["exception"] = Json {
            { "type", utf8(error->typeName) },
            { "code", error->code },
            { "description", utf8(error->description) },
        };
    } else {
        event["message"] = utf8(message);
    }
    if (!scope.extras.isEmpty())
        event["extra"] = toJson(scope.extras);
    if (!scope.tags.isEmpty()) {
        Json tags = Json::object();
        for (const auto& [key, value] : scope.tags)
            tags[utf8(key)] = utf8(value);
        event["tags"] = tags;
    }
    // Breadcrumbs are copied, not consumed, so later events carry them again.
    Json breadcrumbs = Json::array();
    for (const auto& breadcrumb : m_breadcrumbs)
        breadcrumbs.push_back(toJson(breadcrumb));
    event["breadcrumbs"] = std::move(breadcrumbs);

    // Indent -1 gives compact output, and line breaks inside strings are escaped, so an event
    // fills exactly one line. With the replace handler, invalid UTF-8 becomes a replacement
    // character; the default handler would throw.
    QByteArray line = QByteArray::fromStdString(event.dump(-1, ' ', false, Json::error_handler_t::replace));
    line.append('\n');
    if (m_options.debug)
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    writeLine(line);
}

// Expects the caller to hold the mutex, as it changes the warning flag. That flag is shared by all
// failure kinds, so one object prints at most one warning.
bool CrashSpoolBackend::writeLine(const QByteArray& line)
{
    const QFileInfo info(m_filePath);
    if (!ensurePrivateFolder(info.absolutePath())) {
        if (!m_warnedAboutWrite)
            std::fprintf(stderr, "crash reports: cannot create the spool folder\n");
        m_warnedAboutWrite = true;
        return false;
    }
    const QByteArray native = QFile::encodeName(m_filePath);
    struct stat st { };
    // The size is checked before writing: with 4,194,000 bytes present, a 400-byte line would pass
    // 4,194,304, so the file is renamed first and the line opens a new one. The rename replaces an
    // earlier ".1".
    if (::stat(native.constData(), &st) == 0 && st.st_size + line.size() > kRotateBytes) {
        const QByteArray rotated = native + ".1";
        ::rename(native.constData(), rotated.constData());
    }
    // O_NOFOLLOW makes the open fail if the spool path itself is a symbolic link. Mode 0600 takes
    // effect only when the file is created.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (!m_warnedAboutWrite)
            std::fprintf(stderr, "crash reports: cannot open the spool file (errno %d)\n", errno);
        m_warnedAboutWrite = true;
        return false;
    }
    // One write per line with O_APPEND: a line is never interleaved with another.
    qint64 written = 0;
    bool ok = true;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, static_cast<std::size_t>(line.size() - written));
        if (n < 0) {
            // Interrupted by a signal before anything was written, so the same range is tried
            // again.
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // After a partial write the loop goes on with the remainder: 600 of 1000 bytes written
        // leaves 400 from offset 600.
        written += n;
    }
    ::close(fd);
    if (!ok && !m_warnedAboutWrite) {
        std::fprintf(stderr, "crash reports: cannot write the spool file (errno %d)\n", errno);
        m_warnedAboutWrite = true;
    }
    return ok;
}

} // namespace vell
