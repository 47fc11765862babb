/*
 * Hands out the logging categories, one function per category, each returning a reference to its
 * own static object. Callers share that object, so a filter rule that changes it takes effect
 * wherever it is used. Rules match the name string, not the function name.
 */
#include "Foundation/Reporting/KitLoggers.h"

namespace vell::loggers {

// Created once on first use (thread-safe static initialisation), read-only afterwards.
const QLoggingCategory& mic()
{
    // The category keeps the pointer it is given rather than a copy of the text, so the name must
    // live as long as the category; a string literal does.
    static const QLoggingCategory category("is.dumari.velldesk.kit.mic");
    return category;
}

const QLoggingCategory& audioEngineHost()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.audioEngineHost");
    return category;
}

const QLoggingCategory& dualAudio()
{
    // Written with a hyphen, unlike the function: a rule for "dualAudio" would not match.
    static const QLoggingCategory category("is.dumari.velldesk.kit.dual-audio");
    return category;
}

const QLoggingCategory& systemAudio()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.system-audio");
    return category;
}

const QLoggingCategory& dictationSession()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.dictationSession");
    return category;
}

const QLoggingCategory& providerRealtime()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.providerRealtime");
    return category;
}

const QLoggingCategory& wsHandshake()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.wsHandshake");
    return category;
}

const QLoggingCategory& websocket()
{
    static const QLoggingCategory category("is.dumari.velldesk.kit.websocket");
    return category;
}

const QLoggingCategory& audio()
{
    // From here on the names have no "kit" segment, so a rule such as "*.kit.*=false" silences the
    // categories above and leaves these alone.
    static const QLoggingCategory category("is.dumari.velldesk.audio");
    return category;
}

const QLoggingCategory& network()
{
    static const QLoggingCategory category("is.dumari.velldesk.network");
    return category;
}

const QLoggingCategory& sync()
{
    static const QLoggingCategory category("is.dumari.velldesk.sync");
    return category;
}

const QLoggingCategory& backup()
{
    static const QLoggingCategory category("is.dumari.velldesk.backup");
    return category;
}

const QLoggingCategory& sessionStore()
{
    static const QLoggingCategory category("is.dumari.velldesk.auth.session-store");
    return category;
}

const QLoggingCategory& languageManager()
{
    static const QLoggingCategory category("is.dumari.velldesk.localization.language-manager");
    return category;
}

} // namespace vell::loggers
