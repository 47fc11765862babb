#include "Onboarding/OnboardingWelcomeSlide.h"

#include "Foundation/Text/LanguageManager.h"
#include "Shell/DesignSystem.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

OnboardingWelcomeSlide::OnboardingWelcomeSlide(LanguageManager& language, Defaults& defaults, QWidget* parent)
    : OnboardingSlide(language, defaults, parent)
    , m_manager(language)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 0);
    outer->setSpacing(24);
    outer->addStretch(1);
    QVBoxLayout* iconBlock = addEntranceBlock(outer, 12, 50);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("onboarding-welcome-icon"));
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/velldesk/icons/velldesk.svg"));
    m_icon->setPixmap(icon.pixmap(104, 104));
    iconBlock->addWidget(m_icon, 0, Qt::AlignHCenter);

    QVBoxLayout* titleBlock = addEntranceBlock(outer, 16, 120);
    titleBlock->setSpacing(12);
    m_title = onboardingLabel(QStringLiteral("onboarding-welcome-title"), onboardingFont(32, QFont::Bold), this);
    m_subtitle = onboardingLabel(QStringLiteral("onboarding-welcome-subtitle"), onboardingFont(15), this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setMaximumWidth(520);
    titleBlock->addWidget(m_title, 0, Qt::AlignHCenter);
    addCentred(titleBlock, m_subtitle);

    QVBoxLayout* languageBlock = addEntranceBlock(outer, 16, 180);
    languageBlock->setSpacing(10);
    QFont promptFont = onboardingFont(12, QFont::Medium);
    promptFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_prompt = onboardingLabel(QStringLiteral("onboarding-language-prompt"), promptFont, this);
    languageBlock->addWidget(m_prompt, 0, Qt::AlignHCenter);
    auto* switcher = new QWidget(this);
    switcher->setObjectName(QStringLiteral("onboarding-language-switch"));
    switcher->setFixedWidth(240);
    auto* options = new QHBoxLayout(switcher);
    options->setContentsMargins(2, 2, 2, 2);
    options->setSpacing(0);
    m_english = new QPushButton(QStringLiteral("English"), switcher);
    m_english->setObjectName(QStringLiteral("onboarding-language-english"));
    m_russian = new QPushButton(QStringLiteral("Русский"), switcher);
    m_russian->setObjectName(QStringLiteral("onboarding-language-russian"));
    for (QPushButton* option : { m_english, m_russian }) {
        option->setFlat(true);
        option->setFont(onboardingFont(13, QFont::Medium));
        option->setCursor(Qt::PointingHandCursor);
        options->addWidget(option, 1);
    }
    connect(m_english, &QPushButton::clicked, this,
        [this] { m_manager.setLanguage(SupportedLanguage::english, this->defaults()); });
    connect(m_russian, &QPushButton::clicked, this,
        [this] { m_manager.setLanguage(SupportedLanguage::russian, this->defaults()); });
    languageBlock->addWidget(switcher, 0, Qt::AlignHCenter);
    m_hint = onboardingLabel(QStringLiteral("onboarding-language-hint"), onboardingFont(12), this);
    languageBlock->addWidget(m_hint, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    retranslate();
}

void OnboardingWelcomeSlide::retranslate()
{
    const QPalette pal = palette();
    const QString secondary = design::textSecondary(pal).name(QColor::HexArgb);
    const QString tertiary = design::textTertiary(pal).name(QColor::HexArgb);
    m_title->setText(text(QT_TRANSLATE_NOOP("Onboarding", "Welcome to VellDesk")));
    m_subtitle->setText(text(QT_TRANSLATE_NOOP(
        "Onboarding", "Record, upload, save links, and chat with Vell from one Inbox — set up in 90 seconds.")));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
    m_prompt->setText(text(QT_TRANSLATE_NOOP("Onboarding", "Choose app language")).toUpper());
    m_prompt->setStyleSheet(QStringLiteral("color: %1;").arg(tertiary));
    m_hint->setText(text(QT_TRANSLATE_NOOP("Onboarding", "You can change this anytime in Settings.")));
    m_hint->setStyleSheet(m_prompt->styleSheet());
    const bool russian = language().isRussian();
    for (QPushButton* option : { m_english, m_russian }) {
        const bool selected = (option == m_russian) == russian;
        option->setProperty("selected", selected);
        option->setAccessibleDescription(selected ? text(QT_TRANSLATE_NOOP("Onboarding", "Selected")) : QString());
        option->setStyleSheet(selected
                ? QStringLiteral("QPushButton { color: %1; background: palette(window); border: none;"
                                 " border-radius: 6px; padding: 6px 0; }")
                      .arg(design::textPrimary(pal).name(QColor::HexArgb))
                : QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px 0; }")
                      .arg(secondary));
    }
}

} // namespace vell
