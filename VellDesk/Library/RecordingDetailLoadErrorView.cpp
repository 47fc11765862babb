/*
 * Centres an error description with a retry button below it, and reports a click on that button as
 * retryRequested(); the owner decides what to load again.
 */
#include "Library/RecordingDetailLoadErrorView.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "UI/EmptyStateView.h"

#include <QVBoxLayout>

namespace vell {

RecordingDetailLoadErrorView::RecordingDetailLoadErrorView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recording-detail-load-error"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(design::space::l);
    column->addStretch(1);
    m_state = new EmptyStateView(QString(), QStringLiteral("wifi.exclamationmark"), QString(), this);
    // The description cannot grow past its preferred height, so spare height goes to the two equal
    // stretches, which keep the group in the middle.
    m_state->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_state);
    m_retry = new VellPrimaryButton(QString(), this);
    m_retry->setObjectName(QStringLiteral("recording-detail-load-error-retry"));
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, &RecordingDetailLoadErrorView::retryRequested);
}

// The constructor leaves these texts empty, so call this before showing the view and again after a
// language change.
void RecordingDetailLoadErrorView::setTexts(const QString& title, const QString& message, const QString& retryTitle)
{
    m_state->setTitle(title);
    m_state->setDescription(message);
    m_retry->setText(retryTitle);
}

} // namespace vell

#include "moc_RecordingDetailLoadErrorView.cpp"
