#include "Core/SignInStatus.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vell;

// Each value announces a change once and a repeat not at all; clearing the
// error also ends the notice of an ended session, and a session that began
// forgets an ended one without an announcement of its own.
TEST(SignInStatusTest, ValuesAnnounceTheirChangesAndClearingEndsTheNotice)
{
    SignInStatus status;
    EXPECT_TRUE(status.isCheckingAuth()) << "a saved session is checked until said otherwise";
    QSignalSpy changes(&status, &SignInStatus::changed);
    status.setLoading(true);
    status.setLoading(true);
    EXPECT_EQ(changes.count(), 1);
    status.setError(QStringLiteral("Invalid credentials"));
    status.setSessionEnded(true);
    EXPECT_EQ(changes.count(), 3);
    status.clearError();
    EXPECT_FALSE(status.error());
    EXPECT_FALSE(status.sessionEnded());
    EXPECT_EQ(changes.count(), 5);

    status.setSessionEnded(true);
    changes.clear();
    status.forgetEndedSession();
    EXPECT_FALSE(status.sessionEnded());
    EXPECT_EQ(changes.count(), 0);
}
