/*
 * Holds the state of signing in and out for whoever listens to changed(). Every setter goes
 * through assign, which emits the signal only when assignIfChanged reports a change, so listeners
 * are told that something changed but not which value.
 */
#include "Core/SignInStatus.h"

#include "Core/ChangedValue.h"

namespace vell {

SignInStatus::SignInStatus(QObject* parent)
    : QObject(parent)
{
}

template <class T> void SignInStatus::assign(T& field, T value)
{
    if (assignIfChanged(field, std::move(value)))
        Q_EMIT changed();
}

void SignInStatus::setCheckingAuth(bool checking)
{
    assign(m_isCheckingAuth, checking);
}

void SignInStatus::setLoading(bool loading)
{
    assign(m_isLoading, loading);
}

void SignInStatus::setSigningOut(bool signingOut)
{
    assign(m_isSigningOut, signingOut);
}

void SignInStatus::setError(std::optional<QString> error)
{
    assign(m_error, std::move(error));
}

void SignInStatus::setSessionEnded(bool ended)
{
    assign(m_sessionEnded, ended);
}

// The two values are assigned one after the other: when both change, changed() is emitted twice,
// and at the first emission m_sessionEnded still has its old value.
void SignInStatus::clearError()
{
    assign(m_error, std::optional<QString>());
    assign(m_sessionEnded, false);
}

void SignInStatus::setMagicLinkSent(bool sent)
{
    assign(m_magicLinkSent, sent);
}

void SignInStatus::setPasswordResetSent(bool sent)
{
    assign(m_passwordResetSent, sent);
}

} // namespace vell

#include "moc_SignInStatus.cpp"
