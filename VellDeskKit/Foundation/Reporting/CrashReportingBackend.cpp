/*
 * Gives crash levels their text names and keeps scope tags unique by key.
 */
#include "Foundation/Reporting/CrashReportingBackend.h"

namespace vell {

QString crashLevelName(CrashLevel level)
{
    // No default case: a value outside the enumerators falls through to "info".
    switch (level) {
    case CrashLevel::debug:
        return QStringLiteral("debug");
    case CrashLevel::info:
        return QStringLiteral("info");
    case CrashLevel::warning:
        return QStringLiteral("warning");
    case CrashLevel::error:
        return QStringLiteral("error");
    case CrashLevel::fatal:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("info");
}

// A repeated key overwrites its value in place, so it keeps its first position.
void CrashScope::setTag(const QString& key, const QString& value)
{
    for (auto& tag : tags) {
        if (tag.first == key) {
            tag.second = value;
            return;
        }
    }
    tags.append({ key, value });
}

} // namespace vell
