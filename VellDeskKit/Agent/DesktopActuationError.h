#pragma once

#include "Foundation/KindedError.h"

#include <QString>

namespace vell {

enum class DesktopActuationErrorKind {
    tierUnavailable, // the deterministic actuator cannot type, click or read the screen
    openFailed, // the desktop refused to open a URL
    appNotFound, // no application entry for a name or path
    accessibilityNotTrusted, // the accessibility bus is not there or not enabled
    noFrontmostApp, // a snapshot finds no application in front
    noFocusedElement, // typing finds no focused element
    elementNotInSnapshot, // a click names a number the last snapshot did not give
    axActionFailed, // setting a value or pressing an element failed
};

// Why an actuator could not do what it was asked. Carries no sentence for the
// user: the executor turns every one into its own fixed reason.
class DesktopActuationError final : public KindedError<DesktopActuationErrorKind> {
public:
    explicit DesktopActuationError(Kind kind, QString message = {})
        : KindedError(kind)
        , m_message(std::move(message))
    {
    }

    static DesktopActuationError tierUnavailable(QString message)
    {
        return DesktopActuationError(Kind::tierUnavailable, std::move(message));
    }

    // The text of tierUnavailable; empty for the other cases.
    const QString& message() const { return m_message; }

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("DesktopActuationError"); }

    friend bool operator==(const DesktopActuationError& a, const DesktopActuationError& b)
    {
        return a.kind() == b.kind() && a.m_message == b.m_message;
    }

private:
    QString m_message;
};

} // namespace vell
