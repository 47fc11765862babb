#pragma once

#include "Foundation/KindedError.h"

namespace vell {

enum class TextInsertionErrorKind {
    emptyText,
    clipboardWriteFailed,
    eventPostingPermissionDenied,
    pasteSimulationFailed,
    modifierStuck,
    // No key of the keyboard layout carries a Latin V (a Cyrillic-only
    // layout): the toolkits see no paste shortcut, whoever presses it.
    noPasteKey,
    // The desktop asked whether VellDesk may send keys to other windows (its
    // "remote interaction") and the user said no: native windows get no paste.
    remoteInputDeclined,
};

// Why dictated text could not be pasted. The descriptions are the same in
// both interface languages.
class TextInsertionError final : public KindedError<TextInsertionErrorKind> {
public:
    static constexpr bool isKindOnly = true;
    using KindedError::KindedError;

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("TextInsertionError"); }
};

} // namespace vell
