#pragma once

#include "Foundation/SecretStore.h"

#include <QString>
#include <optional>

namespace vell {

// Reads, writes and deletes the session tokens that earlier releases kept in
// the secret store. Holds nothing but the store it works on; never prompts.
class LegacyTokenStore final {
public:
    static constexpr auto service = "is.dumari.velldesk.auth";
    static constexpr auto accessTokenAccount = "vell_access_token";
    static constexpr auto refreshTokenAccount = "vell_refresh_token";

    explicit LegacyTokenStore(SecretStore& store)
        : m_store(store)
    {
    }

    // From the current store; else from the legacy one, in which case the
    // item is moved into the current store.
    std::optional<QString> read(const QString& account) const;

    // Replaces the account's item in both stores by one in the current store;
    // true when it was added.
    bool save(const QString& account, const QString& value) const;

    // True when both stores report the item deleted or not there.
    bool deleteItem(const QString& account) const;

private:
    std::optional<QString> read(const QString& account, SecretStore::Keychain keychain) const;
    SecretStore::Status deleteItem(const QString& account, SecretStore::Keychain keychain) const;

    SecretStore& m_store;
};

} // namespace vell
