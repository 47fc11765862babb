#pragma once

#include <QLoggingCategory>

// The application shell's logger: subsystem "is.dumari.velldesk.app",
// category "AppLifecycle". Lines about platform failures start with
// "[AppLifecycle]", sign-in lines with "[Auth]". Never log tokens or links
// with their query.
namespace vell::shelllog {
const QLoggingCategory& lifecycle();
} // namespace vell::shelllog
