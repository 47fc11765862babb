#include "Core/AppSettings.h"
#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Design/VellTabBar.h"
#include "Foundation/Defaults.h"
#include "Shell/AppStyleSheet.h"
#include "Shell/AppearanceController.h"
#include "UI/StyleRole.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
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
        // Inside the focus ring (4 px) a focused button draws at its edge.
        return image.pixelColor(8, image.height() / 2);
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

// The sheet the toolkit keeps is written without comments or white space it
// does not need, and keeps what its selectors and values do need: the space
// of a descendant selector, between the parts of a border, and inside a
// quoted font family.
TEST_F(AppStyle, TheSheetCarriesNoSpaceItDoesNotNeed)
{
    const QPalette palette = AppearanceController::paletteFor(ColorScheme::light, AccentChoice::amber);
    const QString sheet = design::appStyleSheet(palette, AccentChoice::amber);
    EXPECT_FALSE(sheet.contains(QStringLiteral("/*")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("  ")));
    EXPECT_FALSE(sheet.contains(QLatin1Char('\n')));
    EXPECT_FALSE(sheet.contains(QStringLiteral(" {")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("; ")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("QMessageBox QLabel#qt_msgbox_label{")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("QLineEdit#history-search-field:focus,QLineEdit#dictionary-search-field:"
                                              "focus{padding-bottom:0;border-bottom:2px solid ")));
    const QString family = design::textStyleFont(design::TextStyle::body).families().value(0);
    ASSERT_FALSE(family.isEmpty());
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-family:\"") + family + QLatin1Char('"')));
    EXPECT_EQ(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
}

// Under the sheet, buttons, fields, menu buttons and toggles that name no
// style of their own take the type of the rows they stand in, and the push
// buttons, fields and menu buttons of one type share one height; a control
// that names a style keeps it; the row's label is drawn in the same type.
TEST_F(AppStyle, ControlsOfOneTypeShareItsFontAndHeight)
{
    choose("light", "amber");
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Language"), &window);
    design::setTextStyle(label, design::controlTextStyle);
    auto* button = new QPushButton(QStringLiteral("Save Link"), &window);
    auto* flat = new QPushButton(QStringLiteral("Export"), &window);
    flat->setFlat(true);
    auto* field = new QLineEdit(&window);
    auto* combo = new QComboBox(&window);
    combo->addItem(QStringLiteral("English"));
    auto* toggle = new QCheckBox(QStringLiteral("Launch at login"), &window);
    auto* small = new QPushButton(QStringLiteral("Grant"), &window);
    design::setTextStyle(small, design::TextStyle::caption);
    for (QWidget* widget : std::initializer_list<QWidget*> { label, button, flat, field, combo, toggle, small })
        column->addWidget(widget);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QFont expected = design::textStyleFont(design::controlTextStyle);
    for (QWidget* widget : std::initializer_list<QWidget*> { label, button, flat, field, combo, toggle }) {
        EXPECT_EQ(widget->font().pointSize(), expected.pointSize()) << widget->metaObject()->className();
        EXPECT_EQ(widget->font().family(), expected.family()) << widget->metaObject()->className();
    }
    EXPECT_EQ(small->font().pointSize(), design::textStyleFont(design::TextStyle::caption).pointSize());

    const int height = design::controlHeight(QFontMetrics(expected));
    for (QWidget* widget : std::initializer_list<QWidget*> { button, flat, field, combo })
        EXPECT_GE(widget->sizeHint().height(), height) << widget->metaObject()->className();
    EXPECT_EQ(button->sizeHint().height(), flat->sizeHint().height());
    EXPECT_LT(small->sizeHint().height(), height);
}

// Every page title is in the one serif face, whatever its size class; every
// other text (the figures' fixed face aside) is in the interface's own
// family: no third family, and no title in the rows' face.
TEST_F(AppStyle, TitlesShareTheSerifFaceAndTheRestTheInterfaceFace)
{
    using design::TextStyle;
    const QString sans = design::textStyleFont(TextStyle::body).family();
    const QString serif = design::textStyleFont(TextStyle::title2).family();
    EXPECT_NE(serif, sans);
    for (const TextStyle style : design::allTextStyles) {
        const QString name = design::textStyleName(style);
        const QFont font = design::textStyleFont(style);
        if (style == TextStyle::mono || style == TextStyle::monoLarge || style == TextStyle::monoTag) {
            EXPECT_TRUE(QFontInfo(font).fixedPitch()) << name.toStdString();
            continue;
        }
        const bool title = style == TextStyle::largeTitle || style == TextStyle::title || style == TextStyle::title2;
        EXPECT_EQ(font.family(), title ? serif : sans) << name.toStdString();
    }
    // The sheet's rule for a style names the same font its call sets.
    const QString rule = design::textStyleDeclarations(TextStyle::title);
    EXPECT_TRUE(rule.contains(QStringLiteral("font-size: 26pt"))) << rule.toStdString();
    EXPECT_TRUE(rule.contains(serif)) << rule.toStdString();
}

// A widget of a lower layer names its type by the property alone (it cannot
// call the design's functions): the sheet gives it that type over the
// controls' own, as the chat's suggestion buttons and their subtitle share
// the callout's.
TEST_F(AppStyle, TheTextPropertyAloneGivesAControlItsType)
{
    choose("light", "amber");
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* subtitle = new QLabel(QStringLiteral("Search, remember, plan, or act across your Inbox."), &window);
    auto* suggestion = new QPushButton(QStringLiteral("What did we decide?"), &window);
    for (QWidget* widget : std::initializer_list<QWidget*> { subtitle, suggestion }) {
        ui::setStyleState(widget, ui::kTextStyleProperty, QStringLiteral("callout"));
        column->addWidget(widget);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QFont callout = design::textStyleFont(design::TextStyle::callout);
    for (QWidget* widget : std::initializer_list<QWidget*> { subtitle, suggestion }) {
        EXPECT_EQ(widget->font().pointSize(), callout.pointSize()) << widget->metaObject()->className();
        EXPECT_EQ(widget->font().weight(), callout.weight()) << widget->metaObject()->className();
    }
    EXPECT_NE(callout.pointSize(), design::textStyleFont(design::controlTextStyle).pointSize());
}

// A ghost button's symbol is as large as its words, so a row of symbol-only
// actions stands as tall as a labelled one, at its type's control height.
TEST_F(AppStyle, GhostButtonsStandOneHeightWithOrWithoutWords)
{
    choose("light", "amber");
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* labelled = new VellGhostButton(QStringLiteral("Copy Transcript"), &window);
    auto* symbolOnly = new VellGhostButton(QString(), &window);
    for (VellGhostButton* button : { labelled, symbolOnly }) {
        button->setIcon(QApplication::style()->standardIcon(QStyle::SP_TrashIcon));
        row->addWidget(button);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int em = design::symbolSize(design::TextStyle::subheadline);
    EXPECT_EQ(symbolOnly->iconSize(), QSize(em, em));
    EXPECT_EQ(symbolOnly->sizeHint().height(), labelled->sizeHint().height());
    EXPECT_GE(symbolOnly->sizeHint().height(), em + 2 * design::space::sm);
}

// A divider is a hairline in the palette's faint border colour, in either
// look: never a solid black or white line.
TEST_F(AppStyle, DividersAreHairlinesInTheBorderColour)
{
    for (const char* mode : { "light", "dark" }) {
        choose(mode, "amber");
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* divider = new VellDivider(&window);
        column->addWidget(divider);
        window.resize(200, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(divider->height(), 1);
        const QPalette palette = QApplication::palette();
        const QColor drawn = window.grab().toImage().pixelColor(divider->mapTo(&window, QPoint(100, 0)));
        const QColor window_ = palette.color(QPalette::Window);
        // The border colour over the window: a step from it, far from the text colour.
        const int step = std::abs(drawn.lightness() - window_.lightness());
        EXPECT_GT(step, 0) << mode;
        EXPECT_LT(step, 40) << mode;
    }
}

} // namespace

// A standard push button leaves room beside its label, less at the small
// size.
TEST_F(AppStyle, StandardButtonsLeaveRoomBesideTheirLabel)
{
    choose("light", "amber");
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Ignore"), &window);
    auto* small = new QPushButton(QStringLiteral("Ignore"), &window);
    small->setProperty("controlSize", QStringLiteral("small"));
    for (QWidget* widget : std::initializer_list<QWidget*> { button, small })
        column->addWidget(widget, 0, Qt::AlignLeft);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const int label = button->fontMetrics().horizontalAdvance(button->text());
    EXPECT_GE(button->sizeHint().width(), label + 2 * 12);
    EXPECT_GE(small->sizeHint().width(), label + 2 * 8);
    EXPECT_LT(small->sizeHint().width(), button->sizeHint().width());
}

// The chat's message field writes in the body face, its text 10 px from the
// edge above and 12 px from the left, focused or not (the focused edge is
// wider and the text stays where it was).
TEST_F(AppStyle, TheChatMessageFieldWritesInTheBodyFaceInsetFromItsEdge)
{
    choose("light", "amber");
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QPlainTextEdit(&window);
    field->setObjectName(QStringLiteral("vell-message-editor"));
    field->setPlainText(QStringLiteral("What did I promise this week?"));
    column->addWidget(field);
    column->addWidget(new QPushButton(QStringLiteral("Ask"), &window));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(field->font().pointSize(), design::textStyleFont(design::TextStyle::body).pointSize());
    const auto textAt = [field] {
        QTextCursor start(field->document());
        return field->viewport()->mapTo(field, field->cursorRect(start).topLeft());
    };
    const QPoint unfocused = textAt();
    EXPECT_NEAR(unfocused.y(), 10, 1);
    EXPECT_NEAR(unfocused.x(), 12, 1);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(textAt(), unfocused);
}

// The keyboard's ring takes a control's outer 4 px. A tab draws its text and
// its underline clear of it, the text 5 px further in, as a button's label
// keeps; the tabs stand as far apart as before.
TEST_F(AppStyle, TheTabsKeepTheirTextAndUnderlineClearOfTheRing)
{
    choose("light", "amber");
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* tabs = new VellTabBar({ { QStringLiteral("Login"), 0 }, { QStringLiteral("Magic Link"), 2 } }, 0, &window);
    column->addWidget(tabs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QList<QPushButton*> buttons = tabs->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // Neither has the focus: no ring.
    window.setFocusPolicy(Qt::StrongFocus);
    window.setFocus();
    QCoreApplication::processEvents();
    // What a tab draws without the ring: its text, and its underline when chosen.
    const auto drawn = [](QPushButton* tab) {
        const QImage image = tab->grab().toImage();
        const QRgb ground = image.pixel(0, 0);
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != ground)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    for (QPushButton* tab : buttons) {
        SCOPED_TRACE(tab->text().toStdString());
        const QRect box = drawn(tab);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_GE(box.left(), 5);
        EXPECT_GE(box.top(), 5);
        EXPECT_LE(box.right(), tab->width() - 6);
        EXPECT_LE(box.bottom(), tab->height() - 6);
    }
    // The tab not chosen draws its text alone.
    const QRect text = drawn(buttons.at(1));
    EXPECT_GE(text.left(), 4 + 5);
    EXPECT_GE(text.top(), 4 + 5 - 2); // the font's own space above its capitals
    EXPECT_LE(text.right(), buttons.at(1)->width() - 1 - (4 + 5));
    // The texts stand the bar's 24 px apart, 20 px in from its edge.
    tabs->setSelection(2);
    QCoreApplication::processEvents();
    const int firstText = buttons.at(0)->geometry().left() + drawn(buttons.at(0)).left();
    const int secondText = buttons.at(1)->geometry().left() + text.left();
    EXPECT_NEAR(firstText, 16 + 4, 2);
    EXPECT_NEAR(secondText - firstText - buttons.at(0)->fontMetrics().horizontalAdvance(buttons.at(0)->text()), 24, 2);
}
