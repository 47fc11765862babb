#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace vell {

// What the sign-in and sign-out requests publish for the screens: whether
// the saved session is still being checked, a request or a sign-out runs,
// the last request's error, whether the session ended without the user
// signing out, and whether a sign-in link or a password reset was sent.
// Lives on the main thread; every change emits `changed`.
class SignInStatus final : public QObject {
    Q_OBJECT
public:
    explicit SignInStatus(QObject* parent = nullptr);

    bool isCheckingAuth() const { return m_isCheckingAuth; }
    bool isLoading() const { return m_isLoading; }
    bool isSigningOut() const { return m_isSigningOut; }
    const std::optional<QString>& error() const { return m_error; }
    // The session ended without the user signing out (the saved one could
    // not be read at start, or it could not be renewed after the service
    // refused it): the sign-in screen says so until the user acts on it.
    bool sessionEnded() const { return m_sessionEnded; }
    bool magicLinkSent() const { return m_magicLinkSent; }
    bool passwordResetSent() const { return m_passwordResetSent; }

    void setCheckingAuth(bool checking);
    void setLoading(bool loading);
    void setSigningOut(bool signingOut);
    void setError(std::optional<QString> error);
    void setSessionEnded(bool ended);
    // The sign-in view's own resets of the request values; this one also
    // ends the notice of an ended session.
    void clearError();
    void setMagicLinkSent(bool sent);
    void setPasswordResetSent(bool sent);
    // A session began: the notice of an ended one goes without an
    // announcement of its own, as the caller announces the session.
    void forgetEndedSession() { m_sessionEnded = false; }

Q_SIGNALS:
    void changed();

private:
    template <class T> void assign(T& field, T value);

    bool m_isCheckingAuth = true;
    bool m_isLoading = false;
    bool m_isSigningOut = false;
    std::optional<QString> m_error;
    bool m_sessionEnded = false;
    bool m_magicLinkSent = false;
    bool m_passwordResetSent = false;
};

} // namespace vell
