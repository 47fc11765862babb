/*
 * Answers the agent's questions about the desktop and carries out its requests to open things. The
 * application in front is derived from the session's active window, while URLs go to Qt and
 * desktop entries to GIO. Launch failures leave as exceptions, which the caller meets when it
 * awaits the task.
 */
#include "Platform/LinuxDesktopWorkspace.h"

#include "Agent/DesktopActuationError.h"
#include "Agent/DesktopAgentRunner.h"
#include "Platform/DesktopSession.h"
#include "Platform/PlatformLog.h"

#include <QDesktopServices>
#include <gio/gdesktopappinfo.h>
#include <stdexcept>
#include <unistd.h>

namespace vell {

namespace {

// The launch failure as GIO words it.
class ApplicationLaunchError final : public Error {
public:
    explicit ApplicationLaunchError(QString message)
        : m_message(std::move(message))
    {
    }
    QString localizedDescription() const override { return m_message; }
    QString typeName() const override { return QStringLiteral("ApplicationLaunchError"); }

private:
    QString m_message;
};

} // namespace

LinuxDesktopWorkspace::LinuxDesktopWorkspace(std::shared_ptr<DesktopSession> session)
    : m_session(std::move(session))
{
}

QCoro::Task<std::optional<FrontApplication>> LinuxDesktopWorkspace::frontmostApplication()
{
    const std::optional<DesktopWindow> window = co_await m_session->activeWindow();
    if (!window)
        co_return std::nullopt;
    FrontApplication front;
    front.processId = window->processId;
    front.className = window->className;
    // The first name that is not empty wins: with no application id and a class of "Firefox", the
    // id is "Firefox".
    const QString id = !window->applicationId.isEmpty() ? window->applicationId
        : !window->className.isEmpty()                  ? window->className
                                                        : window->classInstance;
    // Our own process id takes precedence over any name the window carries. With no name at all,
    // bundleId is left as it was constructed.
    if (window->processId && *window->processId == static_cast<std::int64_t>(::getpid()))
        front.bundleId = DesktopAgentRunner::kOwnBundleId;
    else if (!id.isEmpty())
        front.bundleId = id.toStdString();
    co_return front;
}

QCoro::Task<bool> LinuxDesktopWorkspace::openUrl(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}

QCoro::Task<void> LinuxDesktopWorkspace::launchApplication(QString path)
{
    const QByteArray file = path.toLocal8Bit();
    // Null when the file is missing or is not a usable desktop entry.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.constData());
    if (!info)
        throw DesktopActuationError(DesktopActuationErrorKind::appNotFound);
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    if (!launched) {
        // The text is copied before the GError that owns it is freed.
        const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("launch failed");
        if (error)
            g_error_free(error);
        qCWarning(loggers::accessibility, "Launching an application entry failed");
        throw ApplicationLaunchError(message);
    }
    co_return;
}

} // namespace vell
