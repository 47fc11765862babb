#include "Onboarding/OnboardingWelcomeSlide.h"

#include "Design/DesignSystem.h"
#include "Foundation/Text/LanguageManager.h"
#include "Onboarding/OnboardingTr.h"
#include "UI/StyleRole.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

namespace {

// The subtitle is rich text for its lines' extra spacing alone. A rich-text
// label lays its whole document out again for every width a layout asks it
// about, and the page's layouts ask about the same few widths many times
// before its first frame: each width's height is worked out once, until the
// text, the font, the style or the margins change. Its wrapping, alignment
// and widths are set once, before it is first measured.
class SubtitleLabel final : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        if (text() != m_measured) {
            m_heights.clear();
            m_measured = text();
        }
        if (const auto known = m_heights.constFind(width); known != m_heights.cend())
            return *known;
        const int height = QLabel::heightForWidth(width);
        m_heights.insert(width, height);
        return height;
    }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
        case QEvent::ContentsRectChange:
        case QEvent::LayoutDirectionChange:
            m_heights.clear();
            break;
        default:
            break;
        }
        return QLabel::event(event);
    }

private:
    mutable QString m_measured;
    mutable QHash<int, int> m_heights;
};

} // namespace

OnboardingWelcomeSlide::OnboardingWelcomeSlide(LanguageManager& language, AppSettings& appSettings, QWidget* parent)
    : OnboardingSlide(language, appSettings, parent)
    , m_manager(language)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(design::space::xl, 0, design::space::xl, 0);
    outer->setSpacing(0);
    outer->addStretch(1);
    QVBoxLayout* iconBlock = addEntranceBlock(outer, 12, 50);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("onboarding-welcome-icon"));
    m_icon->setPixmap(design::applicationIcon(kIconSide));
    m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The icon floats on a soft shadow, drawn in the room the label keeps
    // around the icon; the gap below it takes that room back.
    auto* shadow = new QGraphicsDropShadowEffect(m_icon);
    shadow->setColor(design::iconShadow());
    shadow->setBlurRadius(kShadowRadius);
    shadow->setOffset(0, kShadowOffset);
    m_icon->setGraphicsEffect(shadow);
    const int below = kShadowRadius + kShadowOffset;
    m_icon->setContentsMargins(kShadowRadius, 0, kShadowRadius, below);
    iconBlock->addWidget(m_icon, 0, Qt::AlignHCenter);
    outer->addSpacing(design::space::xl - below);

    QVBoxLayout* titleBlock = addEntranceBlock(outer, 16, 120);
    titleBlock->setSpacing(design::space::m);
    m_title = onboardingLabel(QStringLiteral("onboarding-welcome-title"), design::TextStyle::heroTitle, this);
    m_subtitle = new SubtitleLabel(this);
    m_subtitle->setObjectName(QStringLiteral("onboarding-welcome-subtitle"));
    // Rich text for the lines' extra spacing alone; the words are escaped.
    m_subtitle->setTextFormat(Qt::RichText);
    design::setTextStyle(m_subtitle, design::TextStyle::bodyLarge);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setMaximumWidth(520);
    titleBlock->addWidget(m_title, 0, Qt::AlignHCenter);
    addCentred(titleBlock, m_subtitle);

    outer->addSpacing(design::space::xl);
    QVBoxLayout* languageBlock = addEntranceBlock(outer, 16, 180);
    languageBlock->setSpacing(design::space::ms);
    m_prompt = onboardingLabel(QStringLiteral("onboarding-language-prompt"), design::TextStyle::prompt, this);
    languageBlock->addWidget(m_prompt, 0, Qt::AlignHCenter);
    auto* switcher = new QWidget(this);
    switcher->setObjectName(QStringLiteral("onboarding-language-switch"));
    switcher->setFixedWidth(240);
    auto* options = new QHBoxLayout(switcher);
    options->setContentsMargins(design::space::xxs, design::space::xxs, design::space::xxs, design::space::xxs);
    options->setSpacing(0);
    // Each option names its language in that language, whatever the interface's.
    m_english = new QPushButton(SupportedLanguage(SupportedLanguage::english).nativeName(), switcher);
    m_english->setObjectName(QStringLiteral("onboarding-language-english"));
    m_russian = new QPushButton(SupportedLanguage(SupportedLanguage::russian).nativeName(), switcher);
    m_russian->setObjectName(QStringLiteral("onboarding-language-russian"));
    for (QPushButton* option : { m_english, m_russian }) {
        option->setFlat(true);
        design::setTextStyle(option, design::TextStyle::calloutStrong);
        option->setCursor(Qt::PointingHandCursor);
        options->addWidget(option, 1);
    }
    connect(m_english, &QPushButton::clicked, this, [this] { m_manager.setLanguage(SupportedLanguage::english); });
    connect(m_russian, &QPushButton::clicked, this, [this] { m_manager.setLanguage(SupportedLanguage::russian); });
    languageBlock->addWidget(switcher, 0, Qt::AlignHCenter);
    m_hint = onboardingLabel(QStringLiteral("onboarding-language-hint"), design::TextStyle::footnote, this);
    languageBlock->addWidget(m_hint, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    retranslate();
}

void OnboardingWelcomeSlide::retranslate()
{
    m_title->setText(OnboardingTr::tr("Welcome to VellDesk"));
    const QString subtitle
        = OnboardingTr::tr("Record, upload, save links, and chat with Vell from one Inbox — set up in 90 seconds.");
    m_subtitle->setText(QStringLiteral("<div align=\"center\" style=\"line-height: %1px; -qt-line-height-type: "
                                       "line-distance;\">%2</div>")
                            .arg(QString::number(kSubtitleLineGap), subtitle.toHtmlEscaped()));
    m_subtitle->setAccessibleName(subtitle);
    design::setTextTone(m_subtitle, design::TextTone::secondary);
    m_prompt->setText(OnboardingTr::tr("Choose app language").toUpper());
    design::setTextTone(m_prompt, design::TextTone::tertiary);
    m_hint->setText(OnboardingTr::tr("You can change this anytime in Settings."));
    design::setTextTone(m_hint, design::TextTone::tertiary);
    const bool russian = language().isRussian();
    for (QPushButton* option : { m_english, m_russian }) {
        const bool selected = (option == m_russian) == russian;
        ui::setStyleRole(option, QStringLiteral("language-option"));
        ui::setStyleState(option, "selected", selected);
        //: Onboarding: accessible description of the chosen interface language
        option->setAccessibleDescription(selected ? OnboardingTr::tr("Selected") : QString());
    }
}

} // namespace vell

#include "moc_OnboardingWelcomeSlide.cpp"
