/*
 * Answers every call with a fixed result, ignoring the arguments: a lookup is empty, an add fails,
 * a removal finds no item.
 */
#include "Platform/LinuxSecretStore.h"

namespace vell {

std::optional<QByteArray> LinuxSecretStore::find(Keychain, const QString&, const QString&)
{
    return std::nullopt;
}

SecretStore::Status LinuxSecretStore::add(Keychain, const QString&, const QString&, const QByteArray&)
{
    return Status::failed;
}

SecretStore::Status LinuxSecretStore::remove(Keychain, const QString&, const QString&)
{
    return Status::itemNotFound;
}

} // namespace vell
