#include "Onboarding/OnboardingLanguagesSlide.h"

#include "Onboarding/LanguagePickerView.h"
#include "Onboarding/OnboardingDictation.h"
#include "Shell/DesignSystem.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vell {

OnboardingLanguagesSlide::OnboardingLanguagesSlide(LanguageManager& language, Defaults& defaults,
    DictationLanguageStore& store, OnboardingDictation* dictation, QWidget* parent)
    : OnboardingSlide(language, defaults, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 0);
    QVBoxLayout* block = addEntranceBlock(outer);
    block->setSpacing(24);
    block->addStretch(1);
    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    m_title = onboardingLabel(QStringLiteral("onboarding-languages-title"), onboardingFont(30, QFont::Bold), this);
    m_title->setAlignment(Qt::AlignHCenter);
    m_subtitle = onboardingLabel(QStringLiteral("onboarding-languages-subtitle"), onboardingFont(14), this);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(540);
    header->addWidget(m_title, 0, Qt::AlignHCenter);
    header->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    block->addLayout(header);

    QPointer<OnboardingDictation> engine(dictation);
    m_picker = new LanguagePickerView(language, store, defaults, std::nullopt, [engine] {
        if (engine)
            engine->scheduleSessionConfigPrefetch(kPrefetchReason);
    });
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("onboarding-languages-panel"));
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inset = new QWidget(scroll);
    auto* insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(4, 0, 4, 0);
    insetLayout->addWidget(m_picker);
    scroll->setWidget(inset);
    scroll->setMaximumSize(520, 360);
    scroll->setMinimumWidth(360);
    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(20, 20, 20, 20);
    panelLayout->addWidget(scroll);
    block->addWidget(panel, 0, Qt::AlignHCenter);
    block->addStretch(1);
    retranslate();
}

void OnboardingLanguagesSlide::retranslate()
{
    m_title->setText(text("languages.title"));
    m_subtitle->setText(text("languages.subtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(design::textSecondary(palette()).name(QColor::HexArgb)));
}

} // namespace vell
