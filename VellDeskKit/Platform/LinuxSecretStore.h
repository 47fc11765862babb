#pragma once

#include "Foundation/SecretStore.h"

namespace vell {

// The secret store of the Linux desktop. No Linux release ever kept tokens
// outside the session file, and asking the desktop's keyring could show an
// unlock prompt, so this store holds nothing: lookups find nothing, deletes
// report the item missing and nothing can be added.
class LinuxSecretStore final : public SecretStore {
public:
    std::optional<QByteArray> find(Keychain keychain, const QString& service, const QString& account) override;
    Status add(Keychain keychain, const QString& service, const QString& account, const QByteArray& data) override;
    Status remove(Keychain keychain, const QString& service, const QString& account) override;
};

} // namespace vell
