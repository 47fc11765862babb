#pragma once

#include <QString>
#include <array>
#include <optional>

namespace vell {

// The fixed list of dictation languages the pickers offer, in their order.
class DictationLanguageCatalog final {
public:
    struct Entry {
        QString code;
        QString englishName;
        QString nativeName;

        const QString& id() const { return code; }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    DictationLanguageCatalog() = delete;

    static const std::array<Entry, 15>& all();
    // The entry whose code is exactly `code` (no trimming, no case folding).
    static std::optional<Entry> entry(const QString& code);
};

} // namespace vell
