#include "Settings/SettingsText.h"

#include "Foundation/Error.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/Translations.h"
#include "Settings/SettingsWorkspace.h"

namespace vell::settingstext {

SupportedLanguage language(const SettingsContext& context)
{
    // The settings view requires its language manager.
    return context.language->current();
}

Translations::In texts(const SettingsContext& context)
{
    return Translations::in(language(context));
}

QString describe(const std::exception_ptr& error)
{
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

} // namespace vell::settingstext
