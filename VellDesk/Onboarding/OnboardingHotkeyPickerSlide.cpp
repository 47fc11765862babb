/*
 * Shows the dictation keys as a centred grid of cards, one of them marked as chosen. A click
 * stores nothing in the page: it sets the hotkey through the dictation interface, whose changed
 * signal leads to retranslate(), which marks the matching card. That method also measures the key
 * caps to find the common card width, from which the number of columns follows. Resizing the page
 * can change the columns too, and resizing a card refits its height to its wrapped name.
 */
#include "Onboarding/OnboardingHotkeyPickerSlide.h"

#include "Design/ContentButton.h"
#include "Design/DesignSystem.h"
#include "Onboarding/OnboardingDictation.h"
#include "Onboarding/OnboardingTr.h"
#include "UI/StyleRole.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace vell {

QString onboardingKeyCapText(DictationHotkey hotkey)
{
    return hotkeyShortLabel(hotkey.rawValue());
}

QString onboardingKeyName(DictationHotkey hotkey)
{
    return hotkeyDisplayName(hotkey.rawValue());
}

// A raw value that matches no known key becomes rightCommand, so callers need not handle a missing
// key.
DictationHotkey onboardingHotkey(const QString& rawValue)
{
    return DictationHotkey::fromRawValue(rawValue).value_or(DictationHotkey::rightCommand);
}

OnboardingHotkeyPickerSlide::OnboardingHotkeyPickerSlide(
    LanguageManager& language, AppSettings& appSettings, OnboardingDictation& dictation, QWidget* parent)
    : OnboardingSlide(language, appSettings, parent)
    , m_dictation(dictation)
{
    QVBoxLayout* block = addCenteredColumn(28);
    std::tie(m_title, m_subtitle) = addHeader(block, QStringLiteral("onboarding-hotkey"), 10, 540);
    m_grid = new QWidget(this);
    m_grid->setMaximumWidth(640);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(design::space::ml);
    m_gridLayout->setVerticalSpacing(design::space::ml);
    // Centred between stretches, so the cards' wrapped key caps get their
    // height for the grid's own width, not the column's.
    addCentred(block, m_grid);
    block->addStretch(1);

    for (const auto value : DictationHotkey::allCases()) {
        const DictationHotkey hotkey(value);
        auto* button = new ContentButton(m_grid);
        button->setObjectName(QStringLiteral("onboarding-hotkey-") + hotkey.rawValue());
        button->setMinimumWidth(kCardWidth);
        // The cards of a row share its height.
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(button);
        column->setContentsMargins(design::space::m, design::space::l, design::space::m, design::space::l);
        column->setSpacing(design::space::ms);
        auto* cap = onboardingLabel(button->objectName() + QStringLiteral("-cap"), design::TextStyle::title3, button);
        cap->setAlignment(Qt::AlignCenter);
        auto* name = onboardingLabel(button->objectName() + QStringLiteral("-name"), design::TextStyle::label, button);
        name->setAlignment(Qt::AlignCenter);
        // A key cap stays on one line, its cards as wide as the longest
        // ("Super (Right)") needs; a long name wraps inside its card.
        name->setWordWrap(true);
        column->addWidget(cap);
        column->addWidget(name);
        // The key is captured by value, since the loop's variable is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, hotkey] { m_dictation.setHotkey(hotkey); });
        // Reports the card's resizes to eventFilter(), which refits its height.
        button->installEventFilter(this);
        m_cards.push_back({ hotkey, button, cap, name });
    }
    connect(&m_dictation, &OnboardingDictation::changed, this, [this] { retranslate(); });
    // Fills the grid with the card width known so far; retranslate() then measures the caps and
    // lays the cards out again if that width changes.
    layoutCards();
    retranslate();
}

int OnboardingHotkeyPickerSlide::columnCount(int width, int cardWidth)
{
    // The cap of 640 equals the grid's maximum width. Since n cards have only n - 1 gaps of 14,
    // one gap is added to the available width before dividing. For a width of 800 and cards of
    // 150, 654 / 164 gives 3 columns. A space too narrow for one card still gets one.
    const int available = std::min(width, 640);
    return std::max(1, (available + 14) / (cardWidth + 14));
}

void OnboardingHotkeyPickerSlide::resizeEvent(QResizeEvent* event)
{
    OnboardingSlide::resizeEvent(event);
    layoutCards();
}

bool OnboardingHotkeyPickerSlide::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        for (const Card& card : m_cards) {
            if (card.button == watched) {
                fitHeight(card);
                break;
            }
        }
    }
    return OnboardingSlide::eventFilter(watched, event);
}

// Sets the height the card's content needs at its present width, where a narrower card may wrap
// its name onto more lines. The comparison matters: a new minimum height can resize the card and
// bring control back here through eventFilter(), and an unchanged result ends that round.
void OnboardingHotkeyPickerSlide::fitHeight(const Card& card)
{
    QLayout* column = card.button->layout();
    const int needed = column->hasHeightForWidth() ? column->totalHeightForWidth(card.button->width())
                                                   : column->totalSizeHint().height();
    if (needed != card.button->minimumHeight())
        card.button->setMinimumHeight(needed);
}

void OnboardingHotkeyPickerSlide::layoutCards()
{
    // The grid may not have its final width yet, so the page's width less 48 counts when it is
    // larger. A page of 700 with a grid of 100 gives 652, which columnCount() caps at 640.
    const int columns = columnCount(std::max(m_grid->width(), width() - 48), m_cardWidth);
    // The cells depend only on the number of columns, so an unchanged number needs no new layout.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (const Card& card : m_cards)
        m_gridLayout->removeWidget(card.button);
    // Each card spans two half-columns, so a shorter last row sits centred
    // under the full ones, its cards as wide as theirs.
    for (int column = 0; column < m_gridLayout->columnCount(); ++column)
        m_gridLayout->setColumnStretch(column, 0);
    // The old stretches are cleared first because QGridLayout does not drop columns. After three
    // cards a row it has 6 half-columns; with two a row only the first 4 may stretch, or the rest
    // would take up space.
    for (int column = 0; column < 2 * columns; ++column)
        m_gridLayout->setColumnStretch(column, 1);
    for (const auto& [index, row, column] : cardCells(static_cast<int>(m_cards.size()), columns))
        m_gridLayout->addWidget(m_cards[static_cast<std::size_t>(index)].button, row, column, 1, 2);
}

std::vector<std::tuple<int, int, int>> OnboardingHotkeyPickerSlide::cardCells(int count, int columns)
{
    std::vector<std::tuple<int, int, int>> cells;
    // Keeps the division below from dividing by zero.
    columns = std::max(1, columns);
    for (int index = 0; index < count; ++index) {
        const int row = index / columns;
        // The number of cards in this row sets its shift to the right. Five cards in three
        // columns: the second row holds 2, so its shift is 3 - 2 = 1, and cards 3 and 4 start at
        // half-columns 1 and 3 of 6. A full row has no shift.
        const int inRow = std::min(columns, count - row * columns);
        cells.emplace_back(index, row, 2 * (index % columns) + (columns - inRow));
    }
    return cells;
}

void OnboardingHotkeyPickerSlide::retranslate()
{
    m_title->setText(OnboardingTr::tr("Pick your dictation key"));
    m_subtitle->setText(OnboardingTr::tr("Hold this key to dictate. Release to insert. We recommend Right Super."));
    const DictationHotkey current = onboardingHotkey(m_dictation.hotkeyChoice());
    for (const Card& card : m_cards) {
        const bool selected = card.hotkey == current;
        card.button->setAccessibleName(onboardingKeyName(card.hotkey));
        //: Onboarding: accessible description of the chosen dictation key
        card.button->setAccessibleDescription(selected ? OnboardingTr::tr("Selected") : QString());
        card.cap->setText(onboardingKeyCapText(card.hotkey));
        card.name->setText(onboardingKeyName(card.hotkey));
        ui::setStyleRole(card.cap, QStringLiteral("hotkey-cap"));
        ui::setStyleRole(card.name, QStringLiteral("hotkey-name"));
        ui::setStyleRole(card.button, QStringLiteral("hotkey-card"));
        for (QWidget* part :
            { static_cast<QWidget*>(card.cap), static_cast<QWidget*>(card.name), static_cast<QWidget*>(card.button) })
            ui::setStyleState(part, "selected", selected);
    }
    // Every card is as wide as the widest key cap on one line needs.
    int widest = kCardWidth;
    for (const Card& card : m_cards) {
        const QMargins margins = card.button->layout()->contentsMargins();
        // Applies the style sheet before measuring, so that the size hint includes the cap's
        // styled font and padding even if the card has not been shown. The style role and state
        // must therefore be set first.
        card.cap->ensurePolished();
        widest = std::max(widest, card.cap->sizeHint().width() + margins.left() + margins.right());
    }
    if (widest != m_cardWidth) {
        m_cardWidth = widest;
        // No layout has 0 columns, so this makes layoutCards() place the cards anew even if their
        // number per row stays the same.
        m_columns = 0;
        layoutCards();
    }
    for (const Card& card : m_cards) {
        card.button->setMinimumWidth(m_cardWidth);
        // A new text can need another height without the card being resized, so the resize filter
        // alone would miss it.
        fitHeight(card);
    }
}

} // namespace vell

#include "moc_OnboardingHotkeyPickerSlide.cpp"
