/*
 * Checks the symbol icons in two ways: by rendering them and examining the pixels, and by scanning
 * the application's sources for the names they ask for. The rendering cases count drawn pixels and
 * compare their colour with the one requested, with the current palette, or with what Qt's own SVG
 * icon draws. The scan reads the .cpp files under the source directory fixed at build time,
 * collects symbol names by pattern, and holds them against the table of known names.
 */
#include "UI/SymbolIcons.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// How many pixels of the image are drawn at all, and whether every drawn
// pixel has the colour asked for.
struct Coverage {
    int drawn = 0;
    // Stays true for an image with nothing drawn, which is why the first case also sets bounds on
    // the number of drawn pixels.
    bool oneColour = true;
};

Coverage coverageOf(const QImage& source, const QColor& color)
{
    // This format is not premultiplied, so a half-transparent edge pixel keeps its full colour
    // instead of a darkened one.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    Coverage coverage;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            // Faint pixels count as drawn, but only those with alpha above 200 are compared, since
            // rounding distorts the colour of the others. Each channel may be off by 8: for a red
            // of 10, a pixel with 18 passes and one with 19 does not.
            ++coverage.drawn;
            // Antialiased edges: compare the colour, not the coverage.
            if (qAlpha(pixel) > 200
                && (std::abs(qRed(pixel) - color.red()) > 8 || std::abs(qGreen(pixel) - color.green()) > 8
                    || std::abs(qBlue(pixel) - color.blue()) > 8))
                coverage.oneColour = false;
        }
    }
    return coverage;
}

TEST(SymbolIcons, EverySymbolInTheTableHasADrawingThatRendersInTheColourAsked)
{
    const QStringList names = vell::symbols::names();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QFile::exists(vell::symbols::resourcePath(name)));
        // Two colours are used so that a drawing with a fixed colour of its own cannot pass both
        // rounds.
        for (const QColor& color : { QColor(Qt::red), QColor(0x0A, 0x84, 0xFF) }) {
            const QPixmap pixmap = vell::symbols::pixmap(name, color, 24);
            ASSERT_EQ(pixmap.size(), QSize(24, 24));
            const Coverage coverage = coverageOf(pixmap.toImage(), color);
            // Something visible, yet a line drawing rather than a filled square.
            EXPECT_GT(coverage.drawn, 12);
            // The limit is 432 of the 576 pixels.
            EXPECT_LT(coverage.drawn, 24 * 24 * 3 / 4);
            EXPECT_TRUE(coverage.oneColour);
        }
    }
    EXPECT_TRUE(vell::symbols::icon(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_TRUE(vell::symbols::pixmap(QStringLiteral("no.such.symbol"), Qt::red, 16).isNull());
}

TEST(SymbolIcons, PaletteIconsFollowTheApplicationPaletteWhenDrawn)
{
    // The application palette is shared by every test in the process, so it is kept here and put
    // back at the end.
    const QPalette before = QApplication::palette();
    const QIcon icon = vell::symbols::icon(QStringLiteral("folder"));
    ASSERT_FALSE(icon.isNull());
    QPalette light = before;
    light.setColor(QPalette::WindowText, QColor(0x1D, 0x1D, 0x1F));
    light.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xA0, 0xA0, 0xA6));
    QApplication::setPalette(light);
    // The icon was made before this palette was set, so it can only have the right colour if it
    // reads the palette when drawn. Disabled mode has to use the palette's disabled group.
    EXPECT_TRUE(coverageOf(icon.pixmap(24, 24).toImage(), QColor(0x1D, 0x1D, 0x1F)).oneColour);
    EXPECT_TRUE(coverageOf(icon.pixmap(24, 24, QIcon::Disabled).toImage(), QColor(0xA0, 0xA0, 0xA6)).oneColour);
    QPalette dark = light;
    dark.setColor(QPalette::WindowText, QColor(0xF5, 0xF5, 0xF7));
    QApplication::setPalette(dark);
    EXPECT_TRUE(coverageOf(icon.pixmap(24, 24).toImage(), QColor(0xF5, 0xF5, 0xF7)).oneColour)
        << "the same icon, drawn again after a change of theme";

    // A label follows its own palette.
    QLabel label;
    // The symbol is set first and the palette changed afterwards, so the label must redraw its
    // pixmap on the change by itself.
    vell::symbols::setLabelSymbol(&label, QStringLiteral("mic"), 18);
    QPalette red = label.palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label.setPalette(red);
    EXPECT_EQ(label.pixmap().size(), QSize(18, 18));
    EXPECT_TRUE(coverageOf(label.pixmap().toImage(), Qt::red).oneColour);
    // An unknown name has to clear the symbol shown before, not leave it standing.
    vell::symbols::setLabelSymbol(&label, QStringLiteral("no.such.symbol"), 18);
    EXPECT_TRUE(label.pixmap().isNull());
    QApplication::setPalette(before);
}

// Every symbol name handed to an icon look-up in the application's sources
// has a drawing, and only the tray asks the desktop's icon theme.
TEST(SymbolIcons, EverySymbolNameTheSourcesAskForIsInTheTable)
{
    // Marks the statements worth searching, by the functions and fields that take a symbol name. A
    // new helper that takes one has to be added here, or the names passed to it go unchecked.
    static const QRegularExpression lookUp(QStringLiteral(
        R"re((symbols::icon|sectionRow\(|addRow\(\s*layout,|headerButton\(|symbols::pixmap|setLabelSymbol|setSymbol|symbolIcon|inboxIcon|tintedInboxIcon|brainIcon|setIconName|EmptyStateView\(|companionsymbols::\w+|symbol\(|iconSystemName =|\.symbol =|return \{ "permission\.step))re"));
    // Takes lower-case words joined by dots, so "mic.fill" is captured while "Retry" and
    // "search-bar" are not. Every such literal in a marked statement counts as a symbol name, even
    // one meant for something else.
    static const QRegularExpression literal(
        QStringLiteral(R"re(QStringLiteral\("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)"\))re"));
    static const QRegularExpression themeLookUp(QStringLiteral(R"re(QIcon::fromTheme\()re"));
    // The main window's sections table names each sidebar row's symbol as its fifth field.
    static const QRegularExpression sectionEntry(QStringLiteral(
        R"re(\{\s*Kind::\w+,\s*"[^"]*",\s*(?:"[^"]*"|QT_TRANSLATE_NOOP\("[^"]*",\s*"[^"]*"\)),\s*G::\w+,\s*"([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re"));
    const QStringList table = vell::symbols::names();
    const QSet<QString> known(table.cbegin(), table.cend());
    QSet<QString> asked;
    int files = 0;
    for (const char* root : { "/VellDesk", "/VellDeskKit" }) {
        QDirIterator it(QStringLiteral(VELLDESK_SOURCE_DIR) + QLatin1String(root), { QStringLiteral("*.cpp") },
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            const QString text = QString::fromUtf8(file.readAll());
            // The table holds bare string literals, which the general scan below does not see
            // because it looks for QStringLiteral. Group 1 of the pattern is the symbol field.
            if (path.endsWith(QLatin1String("/MainWindow/SidebarSection.cpp"))) {
                for (auto match = sectionEntry.globalMatch(text); match.hasNext();) {
                    const QString name = match.next().captured(1);
                    asked.insert(name);
                    EXPECT_TRUE(known.contains(name))
                        << "\"" << name.toStdString() << "\" of the sections table has no drawing";
                }
            }
            // A call may wrap: read each statement up to its semicolon.
            const QStringList statements = text.split(QLatin1Char(';'));
            for (const QString& statement : statements) {
                // Tested before statements without a symbol look-up are skipped, as a theme
                // look-up usually stands in one of those.
                if (themeLookUp.match(statement).hasMatch()) {
                    EXPECT_TRUE(path.endsWith(QLatin1String("/Shell/TrayController.cpp")))
                        << "an icon-theme look-up in " << path.toStdString();
                }
                if (!lookUp.match(statement).hasMatch())
                    continue;
                for (auto match = literal.globalMatch(statement); match.hasNext();) {
                    const QString name = match.next().captured(1);
                    asked.insert(name);
                    EXPECT_TRUE(known.contains(name))
                        << "\"" << name.toStdString() << "\" asked for in " << path.toStdString() << " has no drawing";
                }
            }
        }
    }
    // A wrong source directory would give no files and so no failures; this bound keeps the test
    // from passing on an empty scan.
    EXPECT_GT(files, 100);
    // The scan found the look-ups it is meant to see.
    for (const char* name : { "mic.fill", "tray.full", "folder", "trash", "waveform", "xmark", "magnifyingglass" })
        EXPECT_TRUE(asked.contains(QLatin1String(name))) << name;
}

// A drawing of its own colours has the very pixels the toolkit's SVG icon
// gives for the same file and size, square or not.
TEST(SymbolIcons, ADrawingHasThePixelsOfTheToolkitsSvgIcon)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Twice as wide as it is high, to show that the proportions are handled as the toolkit handles
    // them.
    const QString wide = folder.filePath(QStringLiteral("wide.svg"));
    QFile file(wide);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
               R"(<rect x="1" y="1" width="38" height="18" rx="5" fill="#e8830c"/>)"
               R"(<circle cx="20" cy="10" r="6" fill="#ffffff" fill-opacity="0.6"/></svg>)");
    // Closing writes out what QFile still buffers; the file is read again by its path below.
    file.close();
    for (const QString& path : { vell::symbols::resourcePath(QStringLiteral("folder")), wide }) {
        // The expected size and pixels come from the toolkit at each side, so no result is written
        // down here.
        for (const int side : { 16, 24, 64, 104 }) {
            const QPixmap drawn = vell::symbols::drawing(path, side);
            const QPixmap toolkit = QIcon(path).pixmap(side, side);
            ASSERT_FALSE(drawn.isNull()) << path.toStdString() << " at " << side;
            EXPECT_EQ(drawn.size(), toolkit.size()) << path.toStdString() << " at " << side;
            EXPECT_EQ(drawn.devicePixelRatio(), toolkit.devicePixelRatio());
            // Images of different formats never compare equal, so both are brought to the same one
            // first.
            EXPECT_EQ(drawn.toImage().convertToFormat(QImage::Format_ARGB32),
                toolkit.toImage().convertToFormat(QImage::Format_ARGB32))
                << path.toStdString() << " at " << side;
        }
    }
    // A file that cannot be found gives a null pixmap, not an empty square.
    EXPECT_TRUE(vell::symbols::drawing(folder.filePath(QStringLiteral("missing.svg")), 24).isNull());
}

} // namespace
