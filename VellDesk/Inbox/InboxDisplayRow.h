#pragma once

#include "Foundation/Text/SupportedLanguage.h"
#include "Models/InboxRow.h"

#include <QString>
#include <optional>

namespace vell {

// One inbox row as it shows on screen: title, metadata line, status label
// and its colour class, icon and spoken label, all in one interface language.
struct InboxDisplayRow {
    enum class StatusTone { neutral, warning, error };

    QString id;
    InboxDetailRef detail;
    InboxSourceKind sourceKind {};
    QString title;
    QString metadata;
    std::optional<QString> statusLabel;
    StatusTone statusTone = StatusTone::neutral;
    QString iconSystemName;
    QString accessibilityLabel;

    InboxDisplayRow() = default;
    InboxDisplayRow(const InboxRow& row, SupportedLanguage language);

    // The trimmed title, else the fallback of the row's kind.
    static QString displayTitle(const InboxRow& row);
    // Source label, sublabel, activity date and duration, joined with " / ".
    static QString metadataText(const InboxRow& row, SupportedLanguage language);
    // "Agent thread" of a chat row in the interface language; any other sublabel as it is.
    static std::optional<QString> localizedSublabel(const InboxRow& row);
    static std::optional<QString> statusText(const InboxRow& row);
    static StatusTone tone(InboxStatus status);
    // "%d:%02d": whole minutes (not carried into hours) and seconds.
    static QString durationText(std::int64_t seconds);

    bool operator==(const InboxDisplayRow&) const = default;
};

} // namespace vell
