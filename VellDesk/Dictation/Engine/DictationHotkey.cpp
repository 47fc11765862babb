/*
 * Maps each push-to-talk choice to its stored name, its texts, the key codes that belong to it and
 * the modifier bits that show it held. Names and texts come from one table indexed by the enum's
 * number, key codes and bits from switches over the same value. isDown judges a key event by its
 * keysym and flags, while isModifierHeld goes by the flags alone. The two free functions start
 * from a raw string and search the table by name, so they also cope with a string that is no
 * choice.
 */
#include "Dictation/Engine/DictationHotkey.h"

#include "Platform/KeyEventMonitor.h"

#include <QCoreApplication>

namespace vell {

namespace {

// Gives the free functions a tr() in the context "DictationHotkey". The table's QT_TRANSLATE_NOOP
// entries name the same context; with another one the lookup would find no translation.
struct DictationHotkeyTr {
    Q_DECLARE_TR_FUNCTIONS(DictationHotkey)
};

// The labels are only marked for translation and stay English in the table; they are translated
// when tr is called on them.
struct HotkeyTexts {
    const char* raw;
    const char* label;
    const char* shortLabel;
};

// Option is Alt and Command is Super on this system's keyboards.
constexpr HotkeyTexts kTexts[] = {
    { "right_option", QT_TRANSLATE_NOOP("DictationHotkey", "Right Alt"),
        QT_TRANSLATE_NOOP("DictationHotkey", "Alt (Right)") },
    { "left_option", QT_TRANSLATE_NOOP("DictationHotkey", "Left Alt"),
        QT_TRANSLATE_NOOP("DictationHotkey", "Alt (Left)") },
    { "right_command", QT_TRANSLATE_NOOP("DictationHotkey", "Right Super"),
        QT_TRANSLATE_NOOP("DictationHotkey", "Super (Right)") },
    { "fn", QT_TRANSLATE_NOOP("DictationHotkey", "Fn (Globe)"),
        /*: Short name of the Fn key on a key cap */ QT_TRANSLATE_NOOP("DictationHotkey", "Fn") },
    { "control_option", QT_TRANSLATE_NOOP("DictationHotkey", "Control + Alt"),
        //: Short name of the Ctrl and Alt keys held together, on a key cap
        QT_TRANSLATE_NOOP("DictationHotkey", "Ctrl+Alt") },
};

const HotkeyTexts* textsOf(const QString& raw)
{
    for (const HotkeyTexts& texts : kTexts) {
        if (raw == QLatin1String(texts.raw))
            return &texts;
    }
    return nullptr;
}

} // namespace

QString DictationHotkey::rawValue() const
{
    // The enum's number is the row: rightOption is 0 and gives "right_option", controlOption is 4
    // and gives "control_option". Value and kTexts must keep the same order.
    return QString::fromLatin1(kTexts[m_value].raw);
}

std::optional<DictationHotkey> DictationHotkey::fromRawValue(const QString& raw)
{
    for (Value value : allCases()) {
        if (raw == QLatin1String(kTexts[value].raw))
            return DictationHotkey(value);
    }
    return std::nullopt;
}

QString DictationHotkey::label() const
{
    // Read without tr, so log lines stay English whatever the interface language is.
    return QString::fromUtf8(kTexts[m_value].label);
}

std::vector<std::uint32_t> DictationHotkey::ownKeyCodes() const
{
    switch (m_value) {
    case rightOption:
        return { keycodes::rightOption };
    case leftOption:
        return { keycodes::leftOption };
    case rightCommand:
        return { keycodes::rightCommand };
    case fn:
        // The right Super key stands for Fn here.
        return { keycodes::function, keycodes::rightCommand };
    case controlOption:
        return { keycodes::leftOption, keycodes::leftControl };
    }
    return {};
}

std::vector<std::vector<std::uint32_t>> DictationHotkey::heldKeyGroups() const
{
    switch (m_value) {
    case rightOption:
        return { { keycodes::rightOption } };
    case leftOption:
        return { { keycodes::leftOption } };
    case rightCommand:
    case fn:
        return { { keycodes::rightCommand } };
    case controlOption:
        return { { keycodes::leftControl, keycodes::rightControl }, { keycodes::leftOption, keycodes::rightOption } };
    }
    return {};
}

std::uint32_t DictationHotkey::keyModifier() const
{
    switch (m_value) {
    case rightCommand:
        return modifierflags::command;
    case fn:
        return modifierflags::function;
    default:
        // Both single Alt choices and the pair share this bit, so it cannot tell left from right.
        return modifierflags::option;
    }
}

bool DictationHotkey::isDown(std::uint32_t keysym, std::uint32_t flags) const
{
    switch (m_value) {
    case rightOption:
        // The keysym says which Alt the event is about, the flag whether Alt is down. An event of
        // the left Alt gives false here even with the flag set.
        return keysym == keycodes::rightOption && (flags & modifierflags::option);
    case leftOption:
        return keysym == keycodes::leftOption && (flags & modifierflags::option);
    case rightCommand:
        return keysym == keycodes::rightCommand && (flags & modifierflags::command);
    case fn:
        return flags & modifierflags::function;
    case controlOption:
        return (flags & modifierflags::control) && (flags & modifierflags::option);
    }
    return false;
}

bool DictationHotkey::isModifierHeld(std::uint32_t flags) const
{
    // keyModifier names only Alt for the pair, so Control has to be tested here too.
    if (m_value == controlOption)
        return (flags & modifierflags::control) && (flags & modifierflags::option);
    return flags & keyModifier();
}

QString hotkeyDisplayName(const QString& rawValue)
{
    const HotkeyTexts* texts = textsOf(rawValue);
    if (!texts)
        return rawValue;
    return DictationHotkeyTr::tr(texts->label);
}

QString hotkeyShortLabel(const QString& rawValue)
{
    const HotkeyTexts* texts = textsOf(rawValue);
    if (!texts)
        return rawValue;
    return DictationHotkeyTr::tr(texts->shortLabel);
}

} // namespace vell
