/*
 * Gives each account request a plain struct and a jsonFields() table that maps its members to wire
 * names. The caller fills in the members, and the codec then works from the table; the structs
 * themselves validate nothing, so an empty email or password is still a value. Optional members
 * can be left unset, while required strings start out empty and have to be filled.
 */
#pragma once

// Request bodies of the account endpoints. Passwords and tokens are flagged
// secret: no debug or test printer shows them.

#include "Foundation/Json/JsonFields.h"

#include <optional>
#include <string>
#include <tuple>

namespace vell {

// POST /api/auth/logout; without a refresh token it is an empty object.
struct LogoutRequest {
    std::optional<std::string> refreshToken;

    static auto jsonFields()
    {
        // The secret flag belongs to the single field entry, not to the struct or the member's
        // type, so every new password or token entry needs its own .secret() call.
        return json::FieldTable { json::optional("refresh_token", &LogoutRequest::refreshToken).secret() };
    }
};

// POST /api/auth/login.
struct LoginRequest {
    std::string email;
    std::string password;
    std::optional<std::string> locale;

    static auto jsonFields()
    {
        // Only the password is flagged here; the email and locale entries are ordinary fields that
        // a printer may show.
        return json::FieldTable {
            json::required("email", &LoginRequest::email),
            json::required("password", &LoginRequest::password).secret(),
            json::optional("locale", &LoginRequest::locale),
        };
    }
};

// POST /api/auth/register. The two versions come from LegalDocumentVersions.
struct RegisterRequest {
    std::string email;
    std::string password;
    std::optional<std::string> region;
    std::optional<std::string> locale;
    // Starts as false and is a required field, so the caller has to set it to true once the user
    // has accepted; nothing here derives it from the versions below.
    bool acceptedLegalTerms = false;
    // Both versions start as empty strings and are not filled in by this struct; the caller has to
    // copy them in before sending.
    std::string legalTermsVersion;
    std::string legalPrivacyVersion;

    static auto jsonFields()
    {
        using R = RegisterRequest;
        return json::FieldTable {
            json::required("email", &R::email),
            json::required("password", &R::password).secret(),
            json::optional("region", &R::region),
            json::optional("locale", &R::locale),
            json::required("accepted_legal_terms", &R::acceptedLegalTerms),
            json::required("legal_terms_version", &R::legalTermsVersion),
            json::required("legal_privacy_version", &R::legalPrivacyVersion),
        };
    }
};

// POST /api/auth/magic-link. A false `acceptedLegalTerms` is present and written.
struct MagicLinkRequest {
    std::string email;
    std::optional<std::string> client;
    std::optional<std::string> region;
    std::optional<std::string> locale;
    // Optional here but a plain bool in RegisterRequest. Testing the optional asks only whether it
    // is set: after assigning false, `if (acceptedLegalTerms)` is true while `*acceptedLegalTerms`
    // is false.
    std::optional<bool> acceptedLegalTerms;
    // The versions are independent of the flag above; setting it to true does not fill them, so a
    // caller that reports acceptance sets all three.
    std::optional<std::string> legalTermsVersion;
    std::optional<std::string> legalPrivacyVersion;

    static auto jsonFields()
    {
        using R = MagicLinkRequest;
        return json::FieldTable {
            json::required("email", &R::email),
            json::optional("client", &R::client),
            json::optional("region", &R::region),
            json::optional("locale", &R::locale),
            json::optional("accepted_legal_terms", &R::acceptedLegalTerms),
            json::optional("legal_terms_version", &R::legalTermsVersion),
            json::optional("legal_privacy_version", &R::legalPrivacyVersion),
        };
    }
};

// POST /api/auth/forgot-password.
struct PasswordResetRequest {
    std::string email;
    // Unset by default, which differs from an empty string: an empty string is a set value.
    std::optional<std::string> locale;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("email", &PasswordResetRequest::email),
            json::optional("locale", &PasswordResetRequest::locale),
        };
    }
};

// POST /api/auth/verify-magic: the "token" of the sign-in link.
struct VerifyMagicLinkRequest {
    // Holds the bare token; taking it out of the sign-in link is the caller's task, as nothing
    // here parses a URL.
    std::string token;

    static auto jsonFields()
    {
        return json::FieldTable { json::required("token", &VerifyMagicLinkRequest::token).secret() };
    }
};

// POST /api/settings/change-password.
struct ChangePasswordRequest {
    std::string currentPassword;
    std::string newPassword;

    static auto jsonFields()
    {
        // Each password is flagged separately. The struct does not compare the two, so a check
        // that they differ belongs to the caller.
        return json::FieldTable {
            json::required("current_password", &ChangePasswordRequest::currentPassword).secret(),
            json::required("new_password", &ChangePasswordRequest::newPassword).secret(),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::LogoutRequest>;
extern template struct vell::json::Codec<vell::LoginRequest>;
extern template struct vell::json::Codec<vell::RegisterRequest>;
extern template struct vell::json::Codec<vell::MagicLinkRequest>;
extern template struct vell::json::Codec<vell::PasswordResetRequest>;
extern template struct vell::json::Codec<vell::VerifyMagicLinkRequest>;
extern template struct vell::json::Codec<vell::ChangePasswordRequest>;
