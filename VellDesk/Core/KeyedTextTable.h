#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>

namespace vell {

// The application's own localisation table (resources/strings/, one table per area): a few
// keyed texts in English and Russian. A key without an entry shows as itself.
class KeyedTextTable final {
public:
    KeyedTextTable() = delete;
    static QString text(const QString& key, SupportedLanguage language);
    // The key's text for the shared manager's current choice.
    static QString text(const QString& key);
};

} // namespace vell
