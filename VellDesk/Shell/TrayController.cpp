#include "Shell/TrayController.h"

#include "Core/AppState.h"
#include "Shell/TrayPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSystemTrayIcon>

namespace vell {

TrayController::TrayController(AppState& state, TrayPanel* panel, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_panel(panel)
{
    m_icon = new QSystemTrayIcon(this);
    m_icon->setToolTip(QStringLiteral("VellDesk"));
    if (m_panel)
        m_panel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            showPanel();
    });
    connect(&m_state, &AppState::changed, this, &TrayController::refreshIcon);
    refreshIcon();
}

TrayController::~TrayController()
{
    if (m_panel)
        m_panel->deleteLater();
}

bool TrayController::isTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
bool TrayController::isVisible() const
{
    return m_icon->isVisible();
}
void TrayController::show()
{
    applyIcon();
    m_icon->show();
}

void TrayController::refreshIcon()
{
    const QString name
        = m_state.isRecordingActive() ? QStringLiteral("velldesk-tray-recording") : QStringLiteral("velldesk-tray");
    if (name == m_iconName)
        return;
    m_iconName = name;
    // The theme look-up reads the icon themes' folders: done only for an icon
    // on show, never for a tray that is not there.
    if (m_icon->isVisible())
        applyIcon();
}

void TrayController::applyIcon()
{
    if (m_appliedIconName == m_iconName)
        return;
    m_appliedIconName = m_iconName;
    m_icon->setIcon(
        QIcon::fromTheme(m_iconName, QIcon(QStringLiteral(":/velldesk/icons/") + m_iconName + QStringLiteral(".svg"))));
}

void TrayController::showPanel()
{
    if (!m_panel)
        return;
    m_panel->panelShown();
    m_panel->adjustSize();
    const QRect iconArea = m_icon->geometry();
    QPoint anchor = iconArea.isValid() && !iconArea.isEmpty() ? iconArea.bottomLeft() : QCursor::pos();
    if (QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect available = screen->availableGeometry();
        anchor.setX(std::clamp(anchor.x(), available.left(), available.right() - m_panel->width()));
        anchor.setY(std::clamp(anchor.y(), available.top(), available.bottom() - m_panel->height()));
    }
    m_panel->move(anchor);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

} // namespace vell
