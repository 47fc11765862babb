#pragma once

#include <QLoggingCategory>

// The dictation manager's logger, "is.dumari.velldesk.app" "dictation", and
// the audio pump's console lines ("[Dictation/Provider] ..."). Never log
// dictated text: log its length.
namespace vell::dictationlog {
const QLoggingCategory& manager();
const QLoggingCategory& providerConsole();
} // namespace vell::dictationlog
