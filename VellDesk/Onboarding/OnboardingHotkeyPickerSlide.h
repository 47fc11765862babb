#pragma once

#include "Dictation/Engine/DictationHotkey.h"
#include "Onboarding/OnboardingSlide.h"

#include <tuple>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;

namespace vell {

class OnboardingDictation;

// The short key-cap text and the long name of a push-to-talk key, in the
// system's key names (Option is Alt, Command is Super).
QString onboardingKeyCapText(DictationHotkey hotkey);
QString onboardingKeyName(DictationHotkey hotkey);
// The key a stored raw value stands for: right Command for anything unknown.
DictationHotkey onboardingHotkey(const QString& rawValue);

// The push-to-talk key page: one card per key choice, the one in effect
// marked; a tap applies the key through the dictation engine at once and
// stays on the page. Cards are named "onboarding-hotkey-<raw value>" and
// carry the Boolean property "selected".
class OnboardingHotkeyPickerSlide final : public OnboardingSlide {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 150;
    OnboardingHotkeyPickerSlide(
        LanguageManager& language, AppSettings& appSettings, OnboardingDictation& dictation, QWidget* parent = nullptr);

    // Columns of at least `cardWidth` points (150, or what the widest key
    // cap needs on one line) with 14 between them in `width` (at most 640).
    static int columnCount(int width, int cardWidth = kCardWidth);
    // Where each of `count` cards goes in `columns` columns: its index, its
    // row and its first half-column (a card spans two); a last row with fewer
    // cards is centred.
    static std::vector<std::tuple<int, int, int>> cardCells(int count, int columns);

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Card {
        DictationHotkey hotkey;
        QPushButton* button;
        QLabel* cap;
        QLabel* name;
    };
    void layoutCards();
    // A card is as tall as its wrapped key cap and name need at its width.
    static void fitHeight(const Card& card);

    OnboardingDictation& m_dictation;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    std::vector<Card> m_cards;
    int m_columns = 0;
    int m_cardWidth = kCardWidth;
};

} // namespace vell
