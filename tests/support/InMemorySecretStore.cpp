/*
 * Keeps secrets in a map keyed by keychain, service and account together, so the same account in
 * two keychains is two items. One mutex guards the map and the failing switch, and each method
 * holds it for its whole body. The test arranges state through put, setLocked and setFailing, and
 * the code under test meets it through find, add and remove.
 */
#include "support/InMemorySecretStore.h"

namespace vell::test {

std::optional<QByteArray> InMemorySecretStore::find(Keychain keychain, const QString& service, const QString& account)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_items.find(Key { keychain, service, account });
    // A locked item answers just as a missing one does. The failing switch is not looked at, so
    // reads go on working while add and remove fail.
    if (found == m_items.end() || found->second.locked)
        return std::nullopt;
    return found->second.data;
}

SecretStore::Status InMemorySecretStore::add(
    Keychain keychain, const QString& service, const QString& account, const QByteArray& data)
{
    const std::lock_guard lock(m_mutex);
    if (m_failing)
        return Status::failed;
    // try_emplace leaves an existing item untouched, so a second add under the same key fails and
    // the first data stays. This holds for a locked item too: find says nothing is there, yet add
    // fails.
    const bool added = m_items.try_emplace(Key { keychain, service, account }, Item { data }).second;
    return added ? Status::success : Status::failed;
}

SecretStore::Status InMemorySecretStore::remove(Keychain keychain, const QString& service, const QString& account)
{
    const std::lock_guard lock(m_mutex);
    if (m_failing)
        return Status::failed;
    return m_items.erase(Key { keychain, service, account }) > 0 ? Status::success : Status::itemNotFound;
}

void InMemorySecretStore::put(Keychain keychain, const QString& service, const QString& account, const QByteArray& data)
{
    const std::lock_guard lock(m_mutex);
    // Replaces the whole item, so one that was locked becomes readable again.
    m_items[Key { keychain, service, account }] = Item { data };
}

bool InMemorySecretStore::contains(Keychain keychain, const QString& service, const QString& account) const
{
    const std::lock_guard lock(m_mutex);
    return m_items.count(Key { keychain, service, account }) > 0;
}

void InMemorySecretStore::setLocked(Keychain keychain, const QString& service, const QString& account, bool locked)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_items.find(Key { keychain, service, account });
    if (found != m_items.end())
        found->second.locked = locked;
}

void InMemorySecretStore::setFailing(bool failing)
{
    const std::lock_guard lock(m_mutex);
    m_failing = failing;
}

int InMemorySecretStore::itemCount() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}

} // namespace vell::test
