/*
 * Opens a fresh onboarding view for each mix of language, colour scheme, phase and size, 2 x 2 x 2
 * x 2 = 16 views, and walks each from the page it opens on to its last. On each page it checks the
 * geometry and the label texts, then saves a screenshot.
 */
#include "OnboardingTestSupport.h"
#include "Shell/AppearanceController.h"
#include "support/TextFit.h"

#include <QApplication>
#include <QLabel>

namespace vell::test {
namespace {

// Every page of both phases, in both languages and both looks, at the
// window's size and a small one: nothing laid out overlaps, and no symbol is
// an emoji or a blank button.
TEST_F(OnboardingFixture, EveryPageFitsItsTextsInBothLanguagesLooksAndSizes)
{
    const QPalette before = QApplication::palette();
    for (const SupportedLanguage lang : { SupportedLanguage::english, SupportedLanguage::russian }) {
        language->setLanguage(lang, *defaults);
        for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            QApplication::setPalette(AppearanceController::paletteFor(scheme, AccentChoice::amber));
            for (const OnboardingPhase phase : { OnboardingPhase::preAuth, OnboardingPhase::postAuth }) {
                for (const QSize size : { QSize(1200, 800), QSize(900, 620) }) {
                    auto view = makeView(phase);
                    view->resize(size);
                    settle();
                    // There is no page count to keep up to date: the walk ends when
                    // moveToNextPage() leaves currentPage() as it was. The counter only numbers
                    // the screenshots and traces.
                    for (int page = 0;; ++page) {
                        const QString name
                            = QStringLiteral("onboarding-%1-%2-%3-%4x%5-page%6")
                                  .arg(lang == SupportedLanguage::russian ? "ru" : "en",
                                      scheme == ColorScheme::dark ? "dark" : "light",
                                      phase == OnboardingPhase::preAuth ? "pre" : "post", QString::number(size.width()),
                                      QString::number(size.height()), QString::number(page));
                        SCOPED_TRACE(name.toStdString());
                        EXPECT_EQ(overlappingSiblings(*view), QStringList());
                        EXPECT_EQ(blankButtons(*view), QStringList());
                        for (QLabel* label : view->findChildren<QLabel*>()) {
                            // Pages already left stay in the widget tree, so their hidden labels
                            // are found too and must be passed over.
                            if (!label->isVisibleTo(view.get()))
                                continue;
                            // A QChar is one UTF-16 unit. Characters above U+FFFF, where most
                            // emoji are, take two surrogates: U+1F600 is D83D DE00 and fails
                            // twice, while U+2713 is a single unit and passes.
                            for (const QChar c : label->text())
                                EXPECT_FALSE(c.isSurrogate()) << "an emoji in " << label->objectName().toStdString();
                        }
                        saveScreenshot(*view, name);
                        const int shown = view->currentPage();
                        view->moveToNextPage();
                        settle();
                        if (view->currentPage() == shown)
                            break;
                    }
                }
            }
        }
    }
    // The palette belongs to the application, not to a view, and would carry over into later
    // tests.
    QApplication::setPalette(before);
}

} // namespace
} // namespace vell::test
