#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The one place that sets a style sheet: the appearance controller hands the
// application its sheet.
const QStringList kStyleSheetSetters { QStringLiteral("/VellDesk/Shell/AppearanceController.cpp") };

// The design tokens and the palette built from them hold the colours. A QR
// code's modules are black on white by its standard, whatever the look.
const QStringList kColourHolders { QStringLiteral("/VellDesk/Shell/DesignSystem.cpp"),
    QStringLiteral("/VellDesk/Shell/AppearanceController.cpp"),
    QStringLiteral("/VellDesk/Settings/TelegramQRCode.cpp") };

const QRegularExpression& styleSheetCall()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(\bsetStyleSheet\s*\()re"));
    return pattern;
}

// A colour written out in place: numbers handed to QColor, a "#rrggbb" or
// rgb()/rgba() in a text, a named Qt colour, or a macOS system colour name.
const QRegularExpression& colourLiteral()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"re(\bQColor(\s+\w+)?\s*[({]\s*(0x[0-9A-Fa-f]+|\d+)\s*,|\bQColor::from(Rgb|Rgba|Hsl|Hsv|Cmyk)\w*\s*\()re"
        R"re(|"[^"\n]*#[0-9A-Fa-f]{6}|(?<![\w.>:])rgba?\s*\()re"
        R"re(|\bQt::(white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta|yellow|darkYellow|gray|darkGray|lightGray)\b)re"
        R"re(|\b(system(Blue|Red|Green|Orange|Yellow|Pink|Purple|Gray|Teal|Indigo|Brown|Mint|Cyan)|controlAccentColor|(secondary|tertiary|quaternary)?[lL]abelColor|windowBackgroundColor|controlBackgroundColor|separatorColor|textBackgroundColor|underPageBackgroundColor)\b)re"));
    return pattern;
}

// The patterns find what they are for, and leave alone what only looks alike.
TEST(StyleSources, ThePatternsTellColourLiteralsFromTheirLookAlikes)
{
    const struct {
        const char* line;
        bool colour;
    } cases[] = {
        { "painter.fillPath(shape, QColor(28, 28, 30, 235));", true },
        { "const QColor kOrange(255, 149, 0);", true },
        { "return QColor(0x00, 0x7A, 0xFF);", true },
        { "button->setProperty(\"tint\", QColor{52, 199, 89});", true },
        { "auto c = QColor::fromRgb(1, 2, 3);", true },
        { "QStringLiteral(\"QPushButton { color: #34c759; }\")", true },
        { "QStringLiteral(\"background: rgba(0,0,0,0.08);\")", true },
        { "symbols::icon(name, Qt::white)", true },
        { "NSColor.controlAccentColor", true },
        { "labelColor", true },
        { "QColor fill = design::surface(palette());", false },
        { "QColor(), design::green()", false },
        { "QString::number(color.rgba(), 16)", false },
        { "color.name(QColor::HexArgb)", false },
        { "palette.setColor(QPalette::Highlight, Qt::transparent);", false },
        { "QColor colour = palette.color(QPalette::Window);", false },
        { "setObjectName(QStringLiteral(\"#search-bar\"));", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(colourLiteral().match(QString::fromLatin1(c.line)).hasMatch(), c.colour) << c.line;
    EXPECT_TRUE(styleSheetCall().match(QStringLiteral("m_badge->setStyleSheet(sheet);")).hasMatch());
    EXPECT_TRUE(styleSheetCall().match(QStringLiteral("setStyleSheet (QString());")).hasMatch());
    EXPECT_FALSE(styleSheetCall().match(QStringLiteral("qApp->styleSheet()")).hasMatch());
}

// Widgets take their looks from the one application style sheet, built from
// the design tokens: no widget sets a sheet of its own, and no colour is
// written out anywhere but in the tokens.
TEST(StyleSources, NoWidgetSetsItsOwnSheetAndNoColourIsWrittenOutsideTheTokens)
{
    const QString root = QStringLiteral(VELLDESK_SOURCE_DIR);
    int files = 0;
    QStringList faults;
    for (const char* area : { "/VellDesk", "/VellDeskKit" }) {
        QDirIterator it(root + QLatin1String(area), { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString where = QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(lines[i].trimmed());
                if (styleSheetCall().match(lines[i]).hasMatch() && !kStyleSheetSetters.contains(relative))
                    faults << QStringLiteral("sets a style sheet: ") + where;
                if (colourLiteral().match(lines[i]).hasMatch() && !kColourHolders.contains(relative))
                    faults << QStringLiteral("a colour outside the tokens: ") + where;
            }
        }
    }
    EXPECT_GT(files, 300);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
