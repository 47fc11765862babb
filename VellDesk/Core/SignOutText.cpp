/*
 * Builds the sign-out question from the number of recordings not uploaded yet. With none it
 * returns a plain message; otherwise it picks an English source text and lets the "SignOut"
 * translation context fill in the count.
 */
#include "Core/SignOutText.h"

#include <QCoreApplication>

namespace vell {

namespace {

struct SignOutTr {
    Q_DECLARE_TR_FUNCTIONS(SignOut)
};

} // namespace

QString signOutMessage(int notUploadedRecordings)
{
    // A negative count is treated like zero and gets no warning.
    if (notUploadedRecordings <= 0)
        return SignOutTr::tr(
            "VellDesk removes the local data of this account from this computer. Your recordings stay in your "
            "account.");
    // English has a singular of its own.
    const char* source = notUploadedRecordings == 1
        ? QT_TRANSLATE_N_NOOP("SignOut",
            "%n recording saved on this computer has not been uploaded yet: signing out now removes it for good. "
            "Your other recordings stay in your account.")
        : QT_TRANSLATE_N_NOOP("SignOut",
            "%n recordings saved on this computer have not been uploaded yet: signing out now removes them for "
            "good. Your other recordings stay in your account.");
    // Passing the number replaces %n and lets an installed translation choose among its own plural
    // forms.
    return SignOutTr::tr(source, nullptr, notUploadedRecordings);
}

} // namespace vell
