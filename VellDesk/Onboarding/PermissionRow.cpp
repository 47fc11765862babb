#include "Onboarding/PermissionRow.h"

#include "Design/DesignSystem.h"
#include "Onboarding/OnboardingSlide.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

namespace {
QPushButton* capsuleButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    design::setTextStyle(button, design::TextStyle::calloutStrong);
    ui::setStyleRole(button, QStringLiteral("capsule-button"));
    return button;
}
} // namespace

PermissionRow::PermissionRow(QString identifierBase, QWidget* parent)
    : QFrame(parent)
    , m_identifierBase(std::move(identifierBase))
{
    setObjectName(m_identifierBase + QStringLiteral("-row"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    column->setSpacing(design::space::m);
    auto* line = new QHBoxLayout;
    line->setSpacing(design::space::m);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xs);
    m_title = onboardingLabel(m_identifierBase + QStringLiteral("-title"), design::TextStyle::headline, this);
    m_title->setWordWrap(true);
    m_detail = onboardingLabel(m_identifierBase + QStringLiteral("-detail"), design::TextStyle::callout, this);
    m_detail->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    line->addLayout(texts, 1);
    line->addSpacing(16);
    m_check = onboardingLabel(m_identifierBase + QStringLiteral("-granted"), design::TextStyle::display, this);
    symbols::setLabelSymbol(m_check, QStringLiteral("checkmark.circle.fill"), 22, design::grantGreen());
    m_badge = onboardingLabel(
        m_identifierBase + QStringLiteral("-restart-required"), design::TextStyle::captionStrong, this);
    m_limitBadge
        = onboardingLabel(m_identifierBase + QStringLiteral("-limited"), design::TextStyle::captionStrong, this);
    // A longer phrase than a button's: it wraps rather than widen the column.
    m_limitBadge->setWordWrap(true);
    m_limitBadge->setFixedWidth(140);
    m_limitBadge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_primary = capsuleButton(this);
    m_restart = capsuleButton(this);
    line->addWidget(m_check);
    line->addWidget(m_badge);
    line->addWidget(m_limitBadge);
    line->addWidget(m_primary);
    line->addWidget(m_restart);
    column->addLayout(line);
    m_note = onboardingLabel(m_identifierBase + QStringLiteral("-note"), design::TextStyle::caption, this);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    m_limitNote = onboardingLabel(m_identifierBase + QStringLiteral("-limit-note"), design::TextStyle::caption, this);
    m_limitNote->setWordWrap(true);
    column->addWidget(m_limitNote);
    design::setTextTone(m_badge, design::TextTone::accent);
    design::setTextTone(m_limitBadge, design::TextTone::accent);
    design::setTextTone(m_limitNote, design::TextTone::tertiary);
    design::setTextTone(m_note, design::TextTone::tertiary);
    design::setTextTone(m_detail, design::TextTone::secondary);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_content.primaryAction)
            Q_EMIT primaryActionTriggered();
    });
    connect(m_restart, &QPushButton::clicked, this, [this] {
        if (m_content.restartAction)
            Q_EMIT restartActionTriggered();
    });
    setContent({});
}

void PermissionRow::setContent(Content content)
{
    m_content = std::move(content);
    m_title->setText(m_content.title);
    m_detail->setText(m_content.detail);
    using Status = InputPermission::Status;
    const Status status = m_content.status;
    const bool limited = !m_content.limitBadge.isEmpty();
    m_check->setVisible(status == Status::granted && !limited);
    m_limitBadge->setVisible(limited);
    m_limitBadge->setText(m_content.limitBadge);
    // A note also says what the user does where nothing is limited.
    m_limitNote->setVisible(!m_content.limitNote.isEmpty());
    m_limitNote->setText(m_content.limitNote);
    const bool primary = status == Status::denied && !limited && m_content.primaryAction;
    m_primary->setVisible(primary);
    if (primary) {
        m_primary->setText(m_content.primaryAction->label);
        m_primary->setObjectName(m_identifierBase + QLatin1Char('-') + m_content.primaryAction->identifier);
    }
    const bool stale = status == Status::staleNeedsRestart;
    m_badge->setVisible(stale);
    m_badge->setText(m_content.restartBadge);
    const bool restart = stale && m_content.restartAction;
    m_restart->setVisible(restart);
    if (restart) {
        m_restart->setText(m_content.restartAction->label);
        m_restart->setObjectName(m_identifierBase + QLatin1Char('-') + m_content.restartAction->identifier);
    }
    m_note->setVisible(stale);
    m_note->setText(m_content.staleNote);
}

} // namespace vell
