#include "Onboarding/PermissionBanner.h"

#include "Core/PermissionProbe.h"
#include "Core/TextContexts.h"
#include "Design/DesignSystem.h"
#include "Onboarding/OnboardingSlide.h"
#include "Onboarding/OnboardingText.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

PermissionBanner::PermissionBanner(Kind kind, PermissionProbe& permissions, QWidget* parent)
    : QFrame(parent)
    , m_kind(kind)
    , m_permissions(permissions)
{
    const QString base = QStringLiteral("permission-banner-") + kindName(kind);
    setObjectName(base);
    setMaximumWidth(540);
    ui::setStyleRole(this, QStringLiteral("permission-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::space::l, design::space::m, design::space::l, design::space::m);
    row->setSpacing(design::space::m);
    auto* icon = onboardingLabel({}, design::TextStyle::captionStrong, this);
    icon->setText(QStringLiteral("!"));
    icon->setFixedSize(22, 22);
    icon->setAlignment(Qt::AlignCenter);
    ui::setStyleRole(icon, QStringLiteral("permission-banner-icon"));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::hairline);
    m_title = onboardingLabel(base + QStringLiteral("-title"), design::TextStyle::headline, this);
    ui::setStyleRole(m_title, QStringLiteral("permission-banner-title"));
    m_detail = onboardingLabel(base + QStringLiteral("-detail"), design::TextStyle::caption, this);
    m_detail->setWordWrap(true);
    ui::setStyleRole(m_detail, QStringLiteral("permission-banner-detail"));
    m_detail->setMaximumHeight(2 * m_detail->fontMetrics().lineSpacing() + 2);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    row->addSpacing(16);
    m_action = new QPushButton(this);
    m_action->setObjectName(base + QStringLiteral("-action"));
    design::setTextStyle(m_action, design::TextStyle::calloutStrong);
    ui::setStyleRole(m_action, QStringLiteral("permission-banner-action"));
    m_dismiss = new QPushButton(this);
    m_dismiss->setIcon(symbols::icon(QStringLiteral("xmark"), design::onOverlay(217)));
    m_dismiss->setIconSize(QSize(10, 10));
    m_dismiss->setObjectName(base + QStringLiteral("-dismiss"));
    m_dismiss->setFixedSize(22, 22);
    design::setTextStyle(m_dismiss, design::TextStyle::captionStrong);
    ui::setStyleRole(m_dismiss, QStringLiteral("permission-banner-dismiss"));
    row->addWidget(m_action);
    row->addWidget(m_dismiss);
    connect(m_action, &QPushButton::clicked, this, &PermissionBanner::actionRequested);
    connect(m_dismiss, &QPushButton::clicked, this, &PermissionBanner::dismissed);
    refresh();
}

QString PermissionBanner::kindName(Kind kind)
{
    return kind == Kind::microphone ? QStringLiteral("microphone") : QStringLiteral("accessibility");
}

void PermissionBanner::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    refresh();
}

void PermissionBanner::refresh()
{
    const bool microphone = m_kind == Kind::microphone;
    m_title->setText(microphone ? OnboardingTr::tr("Microphone permission required")
                                : OnboardingTr::tr("Accessibility permission required"));
    m_detail->setText(microphone
            ? OnboardingTr::tr("VellDesk needs microphone access to record.")
            : OnboardingTr::tr("VellDesk needs accessibility access for the global hotkey and text insertion."));
    const bool neverAsked = microphone
        ? m_permissions.microphoneStatus() == PermissionProbe::MicrophoneStatus::notDetermined
        : !m_permissions.isAccessibilityTrusted();
    m_action->setText(neverAsked ? OnboardingTr::tr("Grant Permission") : OnboardingTr::tr("Open Settings"));
    //: Permission banner: accessible name of the button that hides it
    m_dismiss->setAccessibleName(OnboardingTr::tr("Dismiss"));
}

void PermissionBanner::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_PermissionBanner.cpp"
