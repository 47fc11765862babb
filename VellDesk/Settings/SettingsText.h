#pragma once

#include <QCoreApplication>
#include <QString>
#include <exception>
#include <string>

namespace vell {

struct SessionCapabilities;

// The catalogue's context of the service sections' own sentences (their
// state's, as the parts of ServiceSectionsModel word them).
struct ServiceSectionsModelTr {
    Q_DECLARE_TR_FUNCTIONS(ServiceSectionsModel)
};

// Small text helpers of the settings window and its sections.
namespace settingstext {

// A record's UTF-8 text as shown.
inline QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}
// The failure's own description (for the service's errors their user-facing text).
QString describe(const std::exception_ptr& error);
// Overwrites the characters before letting go of them, so a secret does not
// linger in freed memory.
void wipe(QString& text);
// Spaces and tabs off both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);
// The portal's push-to-talk shortcut as the rows name keys ("Super+F9"):
// KDE shows Super as Meta.
QString portalShortcutLabel(const SessionCapabilities& session);

} // namespace settingstext
} // namespace vell
