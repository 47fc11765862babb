/*
 * Keeps session tokens as UTF-8 bytes under one service name, with an item per account, across two
 * keychains. Look-ups turn to the legacy keychain only when the dataProtection one yields no
 * readable text, and a value found there goes through save.
 */
#include "Foundation/LegacyTokenStore.h"

#include <QStringDecoder>

namespace vell {

namespace {

QString serviceName()
{
    return QString::fromLatin1(LegacyTokenStore::service);
}

} // namespace

std::optional<QString> LegacyTokenStore::read(const QString& account, SecretStore::Keychain keychain) const
{
    const std::optional<QByteArray> data = m_store.find(keychain, serviceName(), account);
    if (!data)
        return std::nullopt;
    // Stateless makes a sequence cut short at the end count as an error too, so damaged bytes read
    // as no value instead of as replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> LegacyTokenStore::read(const QString& account) const
{
    if (std::optional<QString> current = read(account, SecretStore::Keychain::dataProtection))
        return current;
    std::optional<QString> legacy = read(account, SecretStore::Keychain::legacy);
    if (legacy)
        save(account, *legacy);
    return legacy;
}

bool LegacyTokenStore::save(const QString& account, const QString& value) const
{
    // Checked before anything is deleted, so a value with a lone surrogate leaves the stored items
    // as they were.
    if (!value.isValidUtf16())
        return false;
    const QByteArray bytes = value.toUtf8();
    deleteItem(account, SecretStore::Keychain::dataProtection);
    deleteItem(account, SecretStore::Keychain::legacy);
    return m_store.add(SecretStore::Keychain::dataProtection, serviceName(), account, bytes)
        == SecretStore::Status::success;
}

SecretStore::Status LegacyTokenStore::deleteItem(const QString& account, SecretStore::Keychain keychain) const
{
    return m_store.remove(keychain, serviceName(), account);
}

bool LegacyTokenStore::deleteItem(const QString& account) const
{
    const auto gone = [](SecretStore::Status status) { return status != SecretStore::Status::failed; };
    // Both removals run before the results are combined; a failure in the first keychain does not
    // skip the second.
    const bool current = gone(deleteItem(account, SecretStore::Keychain::dataProtection));
    const bool legacy = gone(deleteItem(account, SecretStore::Keychain::legacy));
    return current && legacy;
}

} // namespace vell
