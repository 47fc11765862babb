#pragma once

#include "Design/DesignSystem.h"
#include "Foundation/Text/SupportedLanguage.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QVBoxLayout;

namespace vell {

class AppSettings;
class LanguageManager;

// A page of the onboarding: told by the flow whether it is the page on
// screen, it fades and rises into place when it becomes active and fades and
// sinks when it stops (opacity 0 and a downward shift while inactive), and it
// redraws its texts whenever the interface language changes. A page made
// active without animation (the first one the window shows) is in place at
// once; at rest in place it paints directly, not through its fade.
class OnboardingSlide : public QWidget {
    Q_OBJECT
public:
    OnboardingSlide(LanguageManager& language, AppSettings& appSettings, QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active, bool animated = true);

protected:
    SupportedLanguage language() const;
    QString text(const char* source) const;
    // The stored accent choice's colour, read anew at each call.
    QColor accent() const;

    // The block moves `shift` points down and fades out while inactive, its
    // change starting `delayMs` after the change of `isActive`. Returns the
    // layout to fill.
    QVBoxLayout* addEntranceBlock(QVBoxLayout* into, int shift = 16, int delayMs = 100);

    // The page's one column, 24 points in from the sides, entering as one
    // block, with flexible space above; the caller ends it with a stretch.
    QVBoxLayout* addCenteredColumn(int spacing);
    // A centred header of a 30-point bold title over a 14-point subtitle
    // (wrapping, at most `subtitleWidth` wide), named "<base>-title" and "<base>-subtitle".
    std::pair<QLabel*, QLabel*> addHeader(QVBoxLayout* column, const QString& base, int spacing, int subtitleWidth);
    // Adds `widget` centred across the column's width, keeping the height its
    // wrapped texts need at the width it gets (an item aligned in a layout
    // gets only its preferred size).
    static void addCentred(QVBoxLayout* column, QWidget* widget);

    virtual void retranslate() = 0;
    virtual void activeChanged(bool /*active*/) { }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Block {
        QWidget* frame;
        QVBoxLayout* layout;
        QGraphicsOpacityEffect* opacity;
        int shift;
        int delayMs;
    };
    void applyBlock(const Block& block, double visible);

    LanguageManager& m_language;
    AppSettings& m_appSettings;
    bool m_active = false;
    std::vector<Block> m_blocks;
    double m_visible = 0;
};

// A label that shows its text as plain text, in the text style, named for tests.
QLabel* onboardingLabel(const QString& name, design::TextStyle style, QWidget* parent);

} // namespace vell
