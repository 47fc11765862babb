/*
 * Builds a one-row notice about a missing permission and keeps its words in step with the
 * permission state. The constructor creates the widgets without texts and leaves the filling to
 * refresh, which also runs when the banner is shown and when the language or locale changes.
 * Clicks go straight out as signals, so the banner neither asks for a permission nor hides itself.
 */
#include "Onboarding/PermissionBanner.h"

#include "Core/PermissionProbe.h"
#include "Design/DesignSystem.h"
#include "Design/ElidedLabel.h"
#include "Onboarding/OnboardingSlide.h"
#include "Onboarding/OnboardingText.h"
#include "Onboarding/OnboardingTr.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

namespace {

constexpr int kMarkSize = 22;

// The mark before the title: an exclamation mark in a red ring, drawn as a
// picture (a symbol, read at 3:1, not a line of text).
QPixmap alertMark(qreal scale)
{
    // The pixmap holds device pixels while the drawing below counts in logical ones: at a scale of
    // 1.5 it is 33 by 33 pixels, yet the painter works in a 22 by 22 square. For that the ratio
    // has to be set before the painter is opened.
    QPixmap mark(QSize(kMarkSize, kMarkSize) * scale);
    mark.setDevicePixelRatio(scale);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn.
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = design::darkLookRed();
    ring.setAlphaF(0.6F);
    painter.setPen(QPen(ring, 1.5));
    // The rectangle is inset by half the 1.5 pen width, so the stroke runs from 0 to 22 and its
    // outer edge is not clipped.
    painter.drawEllipse(QRectF(0.75, 0.75, kMarkSize - 1.5, kMarkSize - 1.5));
    QColor ink = design::darkLookRed();
    ink.setAlphaF(0.9F);
    painter.setPen(ink);
    painter.setFont(design::textStyleFont(design::TextStyle::captionStrong));
    painter.drawText(QRect(0, 0, kMarkSize, kMarkSize), Qt::AlignCenter, QStringLiteral("!"));
    return mark;
}

} // namespace

// The probe is kept by reference and read at every refresh, so it must outlive the banner.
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
    auto* icon = new QLabel(this);
    icon->setPixmap(alertMark(devicePixelRatioF()));
    icon->setFixedSize(kMarkSize, kMarkSize);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::hairline);
    m_title = onboardingLabel(base + QStringLiteral("-title"), design::TextStyle::headline, this);
    // Each language's title is longer than the banner's text column leaves
    // beside the buttons in a small window: it wraps rather than being cut.
    m_title->setWordWrap(true);
    ui::setStyleRole(m_title, QStringLiteral("permission-banner-title"));
    // Two lines at most: what a narrow banner cannot hold ends in "…", the
    // whole sentence in its tooltip.
    auto* detail = new ElidedLabel(QString(), std::nullopt, this);
    detail->setObjectName(base + QStringLiteral("-detail"));
    design::setTextStyle(detail, design::TextStyle::caption);
    detail->setMaximumLines(2);
    ui::setStyleRole(detail, QStringLiteral("permission-banner-detail"));
    m_detail = detail;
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
    // Every kind other than microphone is named accessibility here, and refresh splits the two the
    // same way, so a third kind would need its own branch in both.
    return kind == Kind::microphone ? QStringLiteral("microphone") : QStringLiteral("accessibility");
}

void PermissionBanner::showEvent(QShowEvent* event)
{
    // The permission may have changed while the banner was hidden, so the button's label is worked
    // out afresh on each show.
    QFrame::showEvent(event);
    refresh();
}

void PermissionBanner::refresh()
{
    const bool microphone = m_kind == Kind::microphone;
    m_title->setText(microphone ? OnboardingTr::tr("Microphone permission required")
                                : OnboardingTr::tr("Accessibility permission required"));
    m_detail->setFullText(microphone
            ? OnboardingTr::tr("VellDesk needs microphone access to record.")
            : OnboardingTr::tr("VellDesk needs accessibility access for the global hotkey and text insertion."));
    // The two kinds use different tests. The microphone counts as never asked only while its
    // status is notDetermined, so any other status gives "Open Settings"; accessibility is just
    // trusted or not, and untrusted gives "Grant Permission" even if the user was asked before.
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
    // The texts are set from code, so a new language reaches them only through another refresh.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_PermissionBanner.cpp"
