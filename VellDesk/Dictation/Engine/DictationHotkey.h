#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vell {

// The push-to-talk key choice, stored by its raw value. On this system
// Option is Alt and Command is Super; Fn, which PC keyboards do not report,
// is watched as the right Super key.
class DictationHotkey final {
public:
    enum Value { rightOption, leftOption, rightCommand, fn, controlOption };

    constexpr DictationHotkey(Value value) // NOLINT(google-explicit-constructor): an enumeration's case
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; } // NOLINT(google-explicit-constructor)

    static constexpr std::array<Value, 5> allCases()
    {
        return { rightOption, leftOption, rightCommand, fn, controlOption };
    }

    // "right_option", "left_option", "right_command", "fn", "control_option".
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // Exactly one of the five raw values (case-sensitive), else nothing.
    static std::optional<DictationHotkey> fromRawValue(const QString& raw);

    // The English label used in log lines, e.g. "Right Command (⌘)".
    QString label() const;
    // The key codes of the key itself.
    std::vector<std::uint32_t> ownKeyCodes() const;
    // The keys that hold the choice down: one key of each group (any Control
    // and any Alt for the Control+Option pair).
    std::vector<std::vector<std::uint32_t>> heldKeyGroups() const;
    // The modifier bit that shows the key down (Option for the Control+Option pair).
    std::uint32_t keyModifier() const;
    // Whether a flags-changed event shows the key down.
    bool isDown(std::uint32_t keysym, std::uint32_t flags) const;
    // Whether the key's modifier (for Control+Option both) is still held.
    bool isModifierHeld(std::uint32_t flags) const;

private:
    Value m_value;
};

// The labels of a raw value for the settings pickers and for compact places;
// a raw value that is not a key choice is returned unchanged.
QString hotkeyDisplayName(const QString& rawValue);
QString hotkeyShortLabel(const QString& rawValue);

} // namespace vell
