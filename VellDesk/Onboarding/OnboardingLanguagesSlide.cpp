/*
 * Builds a page with a header above a scrollable language picker and ties the picker to the
 * dictation engine. The constructor lays everything out once, and retranslate() only refills the
 * two header labels. A selection change in the picker goes straight to the engine by signal,
 * without passing through a method of the slide.
 */
#include "Onboarding/OnboardingLanguagesSlide.h"

#include "Design/DesignSystem.h"
#include "Onboarding/LanguagePickerView.h"
#include "Onboarding/OnboardingDictation.h"
#include "Onboarding/OnboardingTr.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <tuple>

namespace vell {

OnboardingLanguagesSlide::OnboardingLanguagesSlide(LanguageManager& language, AppSettings& appSettings,
    DictationLanguageStore& store, OnboardingDictation* dictation, QWidget* parent)
    : OnboardingSlide(language, appSettings, parent)
{
    QVBoxLayout* block = addCenteredColumn(24);
    std::tie(m_title, m_subtitle) = addHeader(block, QStringLiteral("onboarding-languages"), 10, 540);

    m_picker = new LanguagePickerView(language, store, appSettings);
    // The engine may be null, and the page then works without prefetching. As the connection's
    // context object, the engine also ends the connection when it is destroyed, so the captured
    // pointer is not used after that.
    if (dictation) {
        connect(m_picker, &LanguagePickerView::selectionChanged, dictation,
            [dictation] { dictation->scheduleSessionConfigPrefetch(kPrefetchReason); });
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("onboarding-languages-panel"));
    scroll->setWidgetResizable(true);
    // A bar that is always present keeps the viewport's width the same whatever the picker's
    // height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inset = new QWidget(scroll);
    auto* insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(design::space::xs, 0, design::space::xs, 0);
    // The picker was created without a parent; this layout hands it to `inset`, which owns it from
    // here on.
    insetLayout->addWidget(m_picker);
    scroll->setWidget(inset);
    scroll->setMaximumSize(520, 360);
    scroll->setMinimumWidth(360);
    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(design::space::lx, design::space::lx, design::space::lx, design::space::lx);
    panelLayout->addWidget(scroll);
    block->addWidget(panel, 0, Qt::AlignHCenter);
    block->addStretch(1);
    // Must come last, since it writes to the labels that addHeader() returned. A virtual call in a
    // constructor runs this class's own version.
    retranslate();
}

void OnboardingLanguagesSlide::retranslate()
{
    m_title->setText(OnboardingTr::tr("Choose dictation languages"));
    m_subtitle->setText(OnboardingTr::tr(
        "One language gives the lowest latency. Auto-detect lets you switch naturally. You can change this later in "
        "Settings."));
    design::setTextTone(m_subtitle, design::TextTone::secondary);
}

} // namespace vell

#include "moc_OnboardingLanguagesSlide.cpp"
