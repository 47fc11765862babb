#pragma once

#include <QLoggingCategory>

// The kit's six shared loggers, all under the subsystem "is.dumari.velldesk.kit".
// Each is a QLoggingCategory named "<subsystem>.<category>", created once on
// first use and safe from any thread:
//     qCInfo(vell::Log::api, "→ %s %s", method, path);
//
// Levels: "debug" is qCDebug, "info" and "default" are qCInfo, "error" is
// qCWarning, "fault" is qCCritical.
//
// Never log tokens, passwords, request or response bodies, minted URLs, URLs
// with their query, or transcripts: log ids and sizes instead.
namespace vell::Log {

inline constexpr const char* kSubsystem = "is.dumari.velldesk.kit";

const QLoggingCategory& app();
const QLoggingCategory& api();
const QLoggingCategory& audio();
const QLoggingCategory& dictation();
const QLoggingCategory& recording();
const QLoggingCategory& ui();

} // namespace vell::Log
