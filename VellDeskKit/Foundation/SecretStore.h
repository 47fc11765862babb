#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vell {

// Generic-password items kept by the system's secret store, found by service
// and account. Earlier releases kept the session tokens there; the session
// store only reads them once and deletes them on sign-out.
//
// An implementation never asks the user for anything: an item that would need
// an unlock or a confirmation reads as absent. Calls are synchronous and may
// come from any thread.
class SecretStore {
public:
    // The two stores an item may live in: the current one and the older,
    // file-based one whose items are moved into the current one when found.
    enum class Keychain { dataProtection, legacy };

    enum class Status {
        success,
        itemNotFound,
        failed, // locked, refused or unavailable
    };

    virtual ~SecretStore() = default;

    // The item's data; none when it is absent or cannot be read without asking.
    virtual std::optional<QByteArray> find(Keychain keychain, const QString& service, const QString& account) = 0;

    // Adds one item, readable once the user has logged in. Fails when an item
    // with the same service and account exists.
    virtual Status add(Keychain keychain, const QString& service, const QString& account, const QByteArray& data) = 0;

    virtual Status remove(Keychain keychain, const QString& service, const QString& account) = 0;
};

} // namespace vell
