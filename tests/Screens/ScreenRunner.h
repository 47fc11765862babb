#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QWidget;

namespace vell {
class AppearanceController;
class AppSettings;
class LanguageManager;
} // namespace vell

namespace vell::test::screens {

// One way of seeing a screen: its language, its theme and the window's size
// (its default, its smallest, or the first size it takes on a small screen).
struct Variant {
    SupportedLanguage language;
    bool dark = false;
    bool smallest = false;
    bool smallScreen = false;
    QString name() const;
};

// English and Russian, light and dark, default and smallest size; with
// `smallScreen`, also the size the window first takes on a 1024x700 screen.
std::vector<Variant> allVariants(bool smallScreen = false);

// What a window whose first size is `preferred` leaves its content on a
// 1024x700 screen: the size the main window fits itself to there, less its
// menu bar.
QSize smallScreenSize(QSize preferred);

// The innermost shown widgets of `window` that ask for more than `width`
// (what holds a window wide): none of their shown children asks for as
// much. At most four, each with its class and the width it asks.
QStringList widerThan(const QWidget& window, int width);

// Runs the event loop for this long (real time: fades and layouts settle).
void spin(int milliseconds);

// The toolkit's warnings while it lives ("default" and "qt.*" categories,
// warning and worse), less those the application's log handler never writes
// and those of the offscreen platform the tests draw on, which the
// application never runs on. Every line still goes on to the handler that
// was there before.
class ToolkitWarnings final {
public:
    ToolkitWarnings();
    ~ToolkitWarnings();
    ToolkitWarnings(const ToolkitWarnings&) = delete;
    ToolkitWarnings& operator=(const ToolkitWarnings&) = delete;
    // The warnings since the last call.
    QStringList take();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler m_previous = nullptr;
    ToolkitWarnings* m_outer = nullptr;
    QMutex m_mutex;
    QStringList m_warnings;
};

// Puts the application in a variant and looks over screens in it: every
// fault faultsOf() finds, and every warning of the toolkit's while the
// screen was built and shown, fails the running test, except on a screen
// named in the expected-to-fail list, whose faults are printed. With
// VELLDESK_SCREENSHOT_DIR set, each looked-over screen is saved there as
// "<screen>-<language>-<theme>-<size>.png".
class ScreenRunner final {
public:
    ScreenRunner(AppSettings& appSettings, LanguageManager& language);
    ~ScreenRunner();

    void apply(const Variant& variant);
    // `resizable`: the window takes the variant's size (the default given
    // here, its smallest, or what a small screen leaves of the default);
    // otherwise it keeps its own.
    void inspect(const QString& screen, QWidget& window, QSize defaultSize, bool resizable = true);

private:
    AppSettings& m_appSettings;
    LanguageManager& m_language;
    std::unique_ptr<AppearanceController> m_appearance;
    Variant m_variant { SupportedLanguage::english };
    ToolkitWarnings m_warnings;
};

} // namespace vell::test::screens
