/*
 * Helpers that turn exceptions and portal shortcuts into display text, overwrite strings and trim
 * blanks, each working on its arguments alone.
 */
#include "Settings/SettingsText.h"

#include "Core/SessionCapabilities.h"
#include "Foundation/Error.h"

namespace vell::settingstext {

QString describe(const std::exception_ptr& error)
{
    // `error` must hold an exception, since rethrowing a null exception_ptr is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return describeException(caught);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void wipe(QString& text)
{
    text.fill(QChar(u'\0'));
    text.clear();
}

QString trimSpacesAndTabs(const QString& text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString portalShortcutLabel(const SessionCapabilities& session)
{
    if (session.boundShortcut.isEmpty())
        return QStringLiteral("Super+F9");
    // Works on a copy, so the session keeps its own spelling: "Meta+F9" is shown as "Super+F9".
    QString label = session.boundShortcut;
    return label.replace(QLatin1String("Meta"), QLatin1String("Super"));
}

} // namespace vell::settingstext
