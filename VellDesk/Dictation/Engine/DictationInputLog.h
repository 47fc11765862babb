#pragma once

#include <QLoggingCategory>

// The loggers of dictation input, under the subsystem "is.dumari.velldesk.app":
// "hotkey" (the hotkey watcher and the input permissions) and "textinserter"
// (pasting dictated text). Never log dictated text: log its length.
namespace vell::dictationlog {
const QLoggingCategory& hotkey();
const QLoggingCategory& textInserter();
} // namespace vell::dictationlog
