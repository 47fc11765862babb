#pragma once

#include <QLoggingCategory>

// The loggers of the dictation data, under the subsystem
// "is.dumari.velldesk.app": one per store. Never log dictated texts or
// dictionary words beyond what each line documents.
namespace vell::dictationlog {
const QLoggingCategory& dictionary();
const QLoggingCategory& history();
const QLoggingCategory& language();
} // namespace vell::dictationlog
