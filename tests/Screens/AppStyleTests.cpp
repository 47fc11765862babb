#include "Foundation/Defaults.h"
#include "Settings/AppSettings.h"
#include "Shell/AppStyleSheet.h"
#include "Shell/AppearanceController.h"
#include "Shell/DesignSystem.h"
#include "Shell/VellComponents.h"
#include "UI/StyleRole.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vell;

namespace {

class AppStyle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.ini")), QStringList { "velldesk" });
        appSettings = std::make_unique<AppSettings>(*defaults);
        appearance = std::make_unique<AppearanceController>(*appSettings);
    }
    void TearDown() override
    {
        QApplication::setPalette(before);
        qApp->setStyleSheet(QString());
    }

    void choose(const char* mode, const char* accent)
    {
        appSettings->setAppearanceMode(design::appearanceFromRawValue(QString::fromLatin1(mode)).value());
        appSettings->setAccentChoice(design::accentFromRawValue(QString::fromLatin1(accent)).value());
        appearance->apply();
        QCoreApplication::processEvents();
    }

    // The colour drawn at the middle of the widget's left edge, inside its
    // rounded corners: its fill.
    static QColor fillOf(QWidget* widget)
    {
        const QImage image = widget->grab().toImage();
        return image.pixelColor(3, image.height() / 2);
    }

    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppSettings> appSettings;
    std::unique_ptr<AppearanceController> appearance;
    const QPalette before = QApplication::palette();
};

// A widget already on screen takes the new look when the theme or the accent
// changes: its text tone, its role's fill and its state's look, with nothing
// of its own to redo.
TEST_F(AppStyle, SwitchingTheThemeRestylesAShownWidget)
{
    choose("light", "blue");
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* note = new QLabel(QStringLiteral("Secondary words"), &window);
    design::setTextTone(note, design::TextTone::secondary);
    auto* primary = new VellPrimaryButton(QStringLiteral("Continue"), &window);
    column->addWidget(note);
    column->addWidget(primary);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QPalette light = AppearanceController::paletteFor(ColorScheme::light, AccentChoice::blue);
    // The sheet spells colours in eight bits a channel.
    EXPECT_EQ(note->palette().color(QPalette::WindowText).rgba(), design::textSecondary(light).rgba());
    EXPECT_EQ(fillOf(primary), design::accentColor(AccentChoice::blue, ColorScheme::light, light));

    choose("dark", "blue");
    const QPalette dark = AppearanceController::paletteFor(ColorScheme::dark, AccentChoice::blue);
    EXPECT_EQ(note->palette().color(QPalette::WindowText).rgba(), design::textSecondary(dark).rgba());
    EXPECT_EQ(fillOf(primary), design::accentColor(AccentChoice::blue, ColorScheme::dark, dark));

    choose("dark", "green");
    EXPECT_EQ(fillOf(primary), design::accentColor(AccentChoice::green, ColorScheme::dark, dark));

    // A state the sheet reads: the dimmed look lets the window through.
    primary->setDisabledLook(true);
    QCoreApplication::processEvents();
    EXPECT_NE(fillOf(primary), design::accentColor(AccentChoice::green, ColorScheme::dark, dark));
    EXPECT_TRUE(primary->styleSheet().isEmpty());
    EXPECT_TRUE(note->styleSheet().isEmpty());
}

// Every "@token" the sheet is written in has a value in both looks and for
// every accent, so no rule is left with a hole where its colour should be.
TEST_F(AppStyle, TheSheetNamesOnlyTokensItDefines)
{
    for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        for (const AccentChoice accent : design::allAccentChoices) {
            const QPalette palette = AppearanceController::paletteFor(scheme, accent);
            const QString sheet = design::appStyleSheet(palette, accent);
            EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << sheet.toStdString();
            EXPECT_TRUE(sheet.contains(design::accent(palette).name(QColor::HexArgb)));
            EXPECT_EQ(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
        }
    }
}

} // namespace
