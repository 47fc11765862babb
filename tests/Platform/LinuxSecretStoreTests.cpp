#include "Foundation/LegacyTokenStore.h"
#include "Foundation/SessionStore.h"
#include "Platform/LinuxSecretStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using vell::LegacyTokenStore;
using vell::LinuxSecretStore;
using vell::SessionStore;

// The desktop holds no tokens of an older release: nothing is found, nothing
// is moved, deleting succeeds as "not there", and nothing ever waits on a prompt.
TEST(LinuxSecretStore, HoldsNothingAndSessionStoreWorksOverIt)
{
    auto secrets = std::make_shared<LinuxSecretStore>();
    const LegacyTokenStore keychain(*secrets);
    const QString account = QString::fromLatin1(LegacyTokenStore::accessTokenAccount);
    EXPECT_EQ(keychain.read(account), std::nullopt);
    EXPECT_FALSE(keychain.save(account, QStringLiteral("token")));
    EXPECT_EQ(keychain.read(account), std::nullopt);
    EXPECT_TRUE(keychain.deleteItem(account));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SessionStore store(dir.path(), QStringLiteral("VellDesk"), secrets);
    EXPECT_EQ(store.load(), std::nullopt);
    store.save(QStringLiteral("token"), std::nullopt);
    EXPECT_EQ(store.load()->accessToken, QStringLiteral("token"));
    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
}
