// Sign-in and the account: registration, password and e-mailed-link sign-in,
// password reset and change, the current user, sign-out and deletion. The
// tokens the service answers with are stored by the caller, not here.
#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Models/AuthRequests.h"
#include "Models/LegalDocumentVersions.h"

namespace vell {

// The trailing underscore is needed because register is a C++ keyword. Strings are taken by value,
// so the coroutine frame owns them however long the caller's copies live.
QCoro::Task<AuthResponse> AccountClient::register_(QString email, QString password, std::optional<QString> region,
    std::optional<QString> locale, bool acceptedLegalTerms)
{
    RegisterRequest body;
    body.email = email.toStdString();
    body.password = password.toStdString();
    body.region = stdText(region);
    body.locale = stdText(locale);
    body.acceptedLegalTerms = acceptedLegalTerms;
    // Both document versions come from the constants built into this client, not from the caller,
    // and are sent whatever acceptedLegalTerms says. Changing the constants changes what a new
    // registration reports as shown to the user.
    body.legalTermsVersion = std::string(LegalDocumentVersions::terms);
    body.legalPrivacyVersion = std::string(LegalDocumentVersions::privacy);
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/auth/register"));
    spec.body(std::move(body));
    co_return co_await request<AuthResponse>(std::move(spec));
}

QCoro::Task<AuthResponse> AccountClient::login(QString email, QString password, std::optional<QString> locale)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/auth/login"));
    // Filled by position: email, password, locale. The first two are both plain strings, so
    // swapping them would compile and send the password as the email.
    spec.body(LoginRequest { email.toStdString(), password.toStdString(), stdText(locale) });
    co_return co_await request<AuthResponse>(std::move(spec));
}

// Asks for a sign-in link and yields a message, not an AuthResponse; the sign-in itself completes
// in verifyMagicLink. Unlike register_, the acceptance flag and both document versions are the
// caller's to give and may be absent, so a caller that records consent must pass the three
// together.
QCoro::Task<MessageResponse> AccountClient::requestMagicLink(QString email, std::optional<QString> client,
    std::optional<QString> region, std::optional<QString> locale, std::optional<bool> acceptedLegalTerms,
    std::optional<QString> legalTermsVersion, std::optional<QString> legalPrivacyVersion)
{
    MagicLinkRequest body;
    body.email = email.toStdString();
    body.client = stdText(client);
    body.region = stdText(region);
    body.locale = stdText(locale);
    body.acceptedLegalTerms = acceptedLegalTerms;
    body.legalTermsVersion = stdText(legalTermsVersion);
    body.legalPrivacyVersion = stdText(legalPrivacyVersion);
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/auth/magic-link"));
    spec.body(std::move(body));
    co_return co_await request<MessageResponse>(std::move(spec));
}

QCoro::Task<MessageResponse> AccountClient::requestPasswordReset(QString email, std::optional<QString> locale)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/auth/forgot-password"));
    spec.body(PasswordResetRequest { email.toStdString(), stdText(locale) });
    co_return co_await request<MessageResponse>(std::move(spec));
}

// Second half of the link sign-in: exchanges the token for the same AuthResponse that login and
// register_ return, so callers can handle the three results alike.
QCoro::Task<AuthResponse> AccountClient::verifyMagicLink(QString token)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/auth/verify-magic"));
    spec.body(VerifyMagicLinkRequest { token.toStdString() });
    co_return co_await request<AuthResponse>(std::move(spec));
}

QCoro::Task<User> AccountClient::getCurrentUser()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/auth/me"));
    co_return co_await request<User>(std::move(spec));
}

// Lives under /api/settings, unlike its neighbours under /api/auth.
QCoro::Task<MessageResponse> AccountClient::changePassword(QString currentPassword, QString newPassword)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/settings/change-password"));
    // The current password comes first, the new one second; both are strings, so the compiler
    // would not notice a swap.
    spec.body(ChangePasswordRequest { currentPassword.toStdString(), newPassword.toStdString() });
    co_return co_await request<MessageResponse>(std::move(spec));
}

// The refresh token is optional, but the request carries a LogoutRequest body either way.
QCoro::Task<MessageResponse> AccountClient::logout(std::optional<QString> refreshToken)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/auth/logout"));
    spec.body(LogoutRequest { stdText(refreshToken) });
    co_return co_await request<MessageResponse>(std::move(spec));
}

// Uses the same path as getCurrentUser; the HTTP method alone separates reading the account from
// deleting it.
QCoro::Task<MessageResponse> AccountClient::deleteAccount()
{
    APIRequest spec(HTTPMethod::DELETE, QStringLiteral("/api/auth/me"));
    co_return co_await request<MessageResponse>(std::move(spec));
}

} // namespace vell
