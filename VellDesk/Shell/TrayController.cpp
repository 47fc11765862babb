/*
 * Keeps one icon in the system tray and opens a popup panel from it. What the icon looks like
 * hangs on two values, an icon name taken from the recording state and the colour scheme of the
 * desktop's panel; changes to either are stored at once but drawn by applyIcon only while the icon
 * is on show. show() makes the icon straight away or, where no tray host runs, waits for the
 * watcher's signal, which leads to the same makeIcon. The popup panel comes from a factory on the
 * first click and is kept for later ones.
 */
#include "Shell/TrayController.h"

#include "Core/AppState.h"
#include "Design/DesignSystem.h"
#include "Platform/TrayHostWatcher.h"
#include "Shell/TrayPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>

namespace vell {

namespace {

// SourceIn keeps the drawing's alpha and replaces its colour, so an antialiased edge stays soft
// and only the shape of the drawing matters.
QPixmap tinted(const QIcon& drawing, int size, const QColor& color)
{
    QPixmap pixmap = drawing.pixmap(size, size);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

// The glyph with an edge of one pixel (at 22 px) in the other look's colour
// around it: whatever look the panel has, one of the two reads on it (the
// desktop need not say which it has, and a panel may be dark in a light look).
QPixmap outlined(const QIcon& drawing, int size, const QColor& glyph, const QColor& edge)
{
    const QPixmap ink = tinted(drawing, size, glyph);
    const QPixmap around = tinted(drawing, size, edge);
    // size() counts device pixels; with the ratio copied over, the offsets below are in the same
    // logical pixels as the two tinted drawings.
    QPixmap pixmap(ink.size());
    pixmap.setDevicePixelRatio(ink.devicePixelRatio());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Whole-number division: 16 gives 0 and is raised to 1, 22 and 32 give 1, 48 and 64 give 2.
    const int reach = std::max(1, size / 22);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx != 0 || dy != 0)
                painter.drawPixmap(dx, dy, around);
    // Drawn last, so the shifted copies show only outside the glyph.
    painter.drawPixmap(0, 0, ink);
    return pixmap;
}

} // namespace

TrayController::TrayController(
    AppState& state, std::function<TrayPanel*()> makePanel, TrayHostWatcher* hosts, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_makePanel(std::move(makePanel))
    , m_hosts(hosts)
{
    // The watcher may be null; otherwise it lives as long as the controller. Its signal may come
    // more than once, as makeIcon reuses an icon it has made.
    if (m_hosts) {
        m_hosts->setParent(this);
        connect(m_hosts, &TrayHostWatcher::hostAppeared, this, &TrayController::makeIcon);
    }
    connect(&m_state, &AppState::changed, this, &TrayController::refreshIcon);
    // Gives m_iconName its first value, which applyIcon needs before the icon is first shown.
    refreshIcon();
}

TrayController::~TrayController()
{
    // The pointer is a QPointer: null if the panel was never made or is already destroyed.
    if (m_panel)
        m_panel->deleteLater();
}

bool TrayController::isTrayAvailable() const
{
    // Asked only once the icon is made: Qt's first look decides its road.
    return m_icon && QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayController::isVisible() const
{
    return m_icon && m_icon->isVisible();
}

void TrayController::show()
{
    // Without a watcher a host is taken to be there.
    if (!m_hosts || m_hosts->isHostPresent()) {
        makeIcon();
        return;
    }
    m_hosts->watch();
}

void TrayController::makeIcon()
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setToolTip(QStringLiteral("VellDesk"));
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Left click and context click both open the panel; double and middle clicks do
            // nothing.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                showPanel();
        });
    }
    // Set before show(), since Qt expects a tray icon to have its picture by then.
    applyIcon();
    m_icon->show();
}

void TrayController::setDesktopSchemes(std::optional<ColorScheme> preference, ColorScheme palette)
{
    // Stored even with no icon on show; makeIcon applies it later.
    m_panelScheme = panelScheme(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), preference, palette);
    if (m_icon && m_icon->isVisible())
        applyIcon();
}

ColorScheme TrayController::panelScheme(
    const QString& currentDesktop, std::optional<ColorScheme> preference, ColorScheme palette)
{
    // The variable is a list parted by colons: "ubuntu:GNOME" holds the entry "GNOME" and gives
    // dark, even with a light preference. Whole entries are compared, in any case.
    if (currentDesktop.split(QLatin1Char(':')).contains(QLatin1String("GNOME"), Qt::CaseInsensitive))
        return ColorScheme::dark;
    return preference.value_or(palette);
}

QIcon TrayController::drawnIcon(const QString& name, ColorScheme panel)
{
    const QIcon drawing(QStringLiteral(":/velldesk/icons/") + name + QStringLiteral(".svg"));
    if (name != QLatin1String("velldesk-tray"))
        return drawing;
    const QColor glyph = design::trayGlyph(panel);
    const QColor edge = design::trayGlyph(panel == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark);
    QIcon icon;
    for (const int size : { 16, 22, 24, 32, 48, 64 })
        icon.addPixmap(outlined(drawing, size, glyph, edge));
    return icon;
}

void TrayController::refreshIcon()
{
    const QString name
        = m_state.isRecordingActive() ? QStringLiteral("velldesk-tray-recording") : QStringLiteral("velldesk-tray");
    // AppState signals other changes too; those that leave the name alone end here.
    if (name == m_iconName)
        return;
    m_iconName = name;
    // The theme look-up reads the icon themes' folders: done only for an icon
    // on show, never for a tray that is not there.
    if (m_icon && m_icon->isVisible())
        applyIcon();
}

void TrayController::applyIcon()
{
    // The applied name starts empty while m_iconName is set in the constructor, so the first call
    // gets past this.
    if (m_appliedIconName == m_iconName && m_appliedScheme == m_panelScheme)
        return;
    m_appliedIconName = m_iconName;
    m_appliedScheme = m_panelScheme;
    // An icon of that name in the user's theme wins; the drawn one is the fallback.
    m_icon->setIcon(QIcon::fromTheme(m_iconName, drawnIcon(m_iconName, m_panelScheme)));
}

void TrayController::showPanel()
{
    // If the factory gives nothing, the next click tries again.
    if (!m_panel && m_makePanel) {
        m_panel = m_makePanel();
        if (m_panel)
            m_panel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    }
    if (!m_panel)
        return;
    // Fitted to what it shows.
    m_panel->panelShown();
    const QRect iconArea = m_icon ? m_icon->geometry() : QRect();
    // The bottom left corner puts the panel under an icon in a top bar; the clamp below moves it
    // back up for a bar at the bottom.
    QPoint anchor = iconArea.isValid() && !iconArea.isEmpty() ? iconArea.bottomLeft() : QCursor::pos();
    if (QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect available = screen->availableGeometry();
        // On an area from 0 to 1919 a panel 300 wide gets an x of at most 1619. This needs the
        // panel's final size, so it comes after panelShown().
        anchor.setX(std::clamp(anchor.x(), available.left(), available.right() - m_panel->width()));
        anchor.setY(std::clamp(anchor.y(), available.top(), available.bottom() - m_panel->height()));
    }
    m_panel->move(anchor);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

} // namespace vell

#include "moc_TrayController.cpp"
