#pragma once

#include "Foundation/SecretStore.h"

#include <map>
#include <mutex>
#include <tuple>

namespace vell::test {

// A secret store in memory with both keychains, for tests of the session
// store and the keychain helper. Items marked locked behave like items that
// would need the user's interaction: they read as absent.
class InMemorySecretStore final : public SecretStore {
public:
    std::optional<QByteArray> find(Keychain keychain, const QString& service, const QString& account) override;
    Status add(Keychain keychain, const QString& service, const QString& account, const QByteArray& data) override;
    Status remove(Keychain keychain, const QString& service, const QString& account) override;

    // Puts an item in place directly, replacing one that is there.
    void put(Keychain keychain, const QString& service, const QString& account, const QByteArray& data);
    bool contains(Keychain keychain, const QString& service, const QString& account) const;
    void setLocked(Keychain keychain, const QString& service, const QString& account, bool locked);
    // Every add and remove then fails.
    void setFailing(bool failing);
    int itemCount() const;

private:
    using Key = std::tuple<Keychain, QString, QString>;
    struct Item {
        QByteArray data;
        bool locked = false;
    };

    mutable std::mutex m_mutex;
    std::map<Key, Item> m_items;
    bool m_failing = false;
};

} // namespace vell::test
