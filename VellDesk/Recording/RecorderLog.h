#pragma once

#include <QLoggingCategory>

// The recorder's logger: subsystem "is.dumari.velldesk.app", category
// "audio". Never log transcripts, tokens or minted addresses: ids and sizes.
namespace vell::recorderlog {
const QLoggingCategory& audio();
} // namespace vell::recorderlog
