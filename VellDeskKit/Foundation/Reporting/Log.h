#pragma once

#include <QLoggingCategory>

// The kit's six shared loggers, all under the subsystem "is.dumari.velldesk.kit".
// Each is a QLoggingCategory named "<subsystem>.<category>", created once on
// first use and safe from any thread:
//     qCInfo(vell::Log::api, "→ %s %s", method, path);
//
// Every other class that logs owns one logger of its own, declared with
// Q_DECLARE_LOGGING_CATEGORY in its area's loggers header (FoundationLog.h,
// AudioLog.h, ...) in the namespace vell::loggers.
//
// Levels: "debug" is qCDebug, "info" and "default" are qCInfo, "error" is
// qCCritical (written "E", journald priority 3), "warning" is qCWarning.
//
// Never log tokens, passwords, request or response bodies, minted URLs, URLs
// with their query, or transcripts: log ids and sizes instead.
namespace vell::Log {

inline constexpr const char* kSubsystem = "is.dumari.velldesk.kit";

Q_DECLARE_LOGGING_CATEGORY(app)
Q_DECLARE_LOGGING_CATEGORY(api)
Q_DECLARE_LOGGING_CATEGORY(audio)
Q_DECLARE_LOGGING_CATEGORY(dictation)
Q_DECLARE_LOGGING_CATEGORY(recording)
Q_DECLARE_LOGGING_CATEGORY(ui)

} // namespace vell::Log
