/*
 * Lays three equal cards under a header and fills them with text and symbols. The constructor
 * builds the widgets once, without texts, and keeps their labels in m_cards. retranslate then
 * writes everything that depends on language or accent, first at the end of construction and again
 * whenever the base class sees a language change. Symbols and texts are matched by card index
 * alone.
 */
#include "Onboarding/OnboardingValuePropsSlide.h"

#include "Design/DesignSystem.h"
#include "Onboarding/OnboardingTr.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <tuple>

namespace vell {

OnboardingValuePropsSlide::OnboardingValuePropsSlide(
    LanguageManager& language, AppSettings& appSettings, QWidget* parent)
    : OnboardingSlide(language, appSettings, parent)
{
    QVBoxLayout* block = addCenteredColumn(32);
    std::tie(m_title, m_subtitle) = addHeader(block, QStringLiteral("onboarding-value"), 8, 0);
    auto* cards = new QWidget(this);
    // An upper limit only: on a narrower page the cards shrink and their texts wrap.
    cards->setMaximumWidth(760);
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(design::space::l);
    // The order must match the rows of the text table in retranslate, and the count must match the
    // loop below.
    const QString symbolNames[]
        = { QStringLiteral("tray.full"), QStringLiteral("folder"), QStringLiteral("bubble.left.and.bubble.right") };
    for (int i = 0; i < 3; ++i) {
        auto* card = new QFrame(cards);
        card->setObjectName(QStringLiteral("onboarding-value-card-%1").arg(i + 1));
        card->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(design::space::l + design::space::xxs, design::space::l + design::space::xxs,
            design::space::l + design::space::xxs, design::space::l + design::space::xxs);
        column->setSpacing(design::space::ml);
        auto* symbol = onboardingLabel({}, design::TextStyle::display, card);
        symbol->setFixedSize(52, 52);
        symbol->setAlignment(Qt::AlignCenter);
        // Kept on the label because retranslate draws the symbol again and has only the label to
        // go by.
        symbol->setProperty("symbol", symbolNames[i]);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(design::space::xs);
        auto* tag = onboardingLabel(card->objectName() + QStringLiteral("-tag"), design::TextStyle::title3, card);
        auto* title
            = onboardingLabel(card->objectName() + QStringLiteral("-title"), design::TextStyle::calloutStrong, card);
        title->setWordWrap(true);
        texts->addWidget(tag);
        texts->addWidget(title);
        auto* body = onboardingLabel(card->objectName() + QStringLiteral("-body"), design::TextStyle::callout, card);
        body->setWordWrap(true);
        column->addWidget(symbol);
        column->addLayout(texts);
        column->addWidget(body);
        // Takes the spare height, so the content stays at the top of a card that is taller than it
        // needs.
        column->addStretch(1);
        row->addWidget(card, 1);
        m_cards.push_back({ symbol, tag, title, body });
    }
    addCentred(block, cards);
    block->addStretch(1);
    // Has to follow the loop, since it writes into the labels made there. The base constructor
    // couldn't make this call, because a virtual call from there doesn't reach this class.
    retranslate();
}

void OnboardingValuePropsSlide::retranslate()
{
    m_title->setText(OnboardingTr::tr("One Inbox for everything"));
    m_subtitle->setText(OnboardingTr::tr("Capture, organize, and ask Vell without switching sections."));
    design::setTextTone(m_subtitle, design::TextTone::secondary);
    // The macro only marks the strings for translation and leaves them in English. The lookup
    // happens in the loop below, so one static table serves every language.
    static const char* const keys[3][3] = { //: Onboarding: title of the card on the inbox
        { QT_TRANSLATE_NOOP("Onboarding", "Inbox"),
            QT_TRANSLATE_NOOP("Onboarding", "Recordings, files, notes, and chats"),
            QT_TRANSLATE_NOOP(
                "Onboarding", "Everything lands in one place first. Filter by type when you need focus.") },
        //: Onboarding: title of the card on folders
        { QT_TRANSLATE_NOOP("Onboarding", "Folders"),
            QT_TRANSLATE_NOOP("Onboarding", "Organize recordings and materials"),
            QT_TRANSLATE_NOOP(
                "Onboarding", "Folders work across the Inbox, so projects are not split by media type.") },
        { QT_TRANSLATE_NOOP("Onboarding", "Ask Vell"), QT_TRANSLATE_NOOP("Onboarding", "Chat over what you saved"),
            QT_TRANSLATE_NOOP(
                "Onboarding", "Ask for summaries, decisions, repeated themes, or answers from your saved context.") }
    };
    // Each card reads the row of its own index, so a fourth card would need a fourth row here.
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        m_cards[i].tag->setText(text(keys[i][0]));
        m_cards[i].title->setText(text(keys[i][1]));
        m_cards[i].body->setText(text(keys[i][2]));
        design::setTextTone(m_cards[i].body, design::TextTone::secondary);
        ui::setStyleRole(m_cards[i].symbol, QStringLiteral("value-card-symbol"));
        // The accent is read at this moment, so a new choice shows on the cards only when this
        // method next runs.
        symbols::setLabelSymbol(m_cards[i].symbol, m_cards[i].symbol->property("symbol").toString(), 26, accent());
    }
}

} // namespace vell

#include "moc_OnboardingValuePropsSlide.cpp"
