// The screen check itself (ScreenCheck.h): what it counts and what it finds.
#include "Design/ReturnPressesButton.h"
#include "Screens/FocusCheck.h"
#include "Screens/ScreenCheck.h"
#include "Screens/ScreenRunner.h"
#include "Shell/ApplicationStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace vell::test::screens;

// The toolkit's warnings count, from any of its categories; the offscreen
// platform's, the shaper's for a script without a face (never written by the
// application) and the application's own do not.
TEST(ScreenCheck, CountsTheToolkitsWarnings)
{
    ToolkitWarnings warnings;
    const QLoggingCategory xcb("qt.qpa.xcb");
    const QLoggingCategory ours("is.dumari.velldesk.app.screens");
    qWarning("QFont::setPointSize: Point size <= 0 (0), must be greater than 0");
    qCWarning(xcb, "QXcbConnection: XCB error: 3 (BadWindow)");
    qWarning("  OpenType support missing for \"DejaVu Sans\", script 11");
    qWarning("This plugin does not support propagateSizeHints()");
    qCWarning(ours, "a warning of the application's own");
    qInfo("an info line of the toolkit's");
    EXPECT_EQ(warnings.take(),
        QStringList({ QStringLiteral("QFont::setPointSize: Point size <= 0 (0), must be greater than 0"),
            QStringLiteral("QXcbConnection: XCB error: 3 (BadWindow)") }));
    EXPECT_TRUE(warnings.take().isEmpty());
}

// The check itself: a cut label, a bare button, a raw key, pale text (a
// label's or a delegate's) and a faint check box are faults.
TEST(ScreenCheck, FindsTheFaultsItIsFor)
{
    EXPECT_NEAR(screens::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(screens::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.02);
    for (const auto& [text, raw] : { std::pair { "settings.about.title", true }, std::pair { "in_progress", true },
             std::pair { "low", true }, std::pair { "Not Found", true }, std::pair { "notes.txt", false },
             std::pair { "Low risk", false }, std::pair { "Inbox && Sources", false },
             std::pair { "paste / ready", true }, std::pair { "NOTE", true }, std::pair { "PERSON", true },
             std::pair { "Ann · open", true }, std::pair { "2026-12-17T22:32:03.799Z", true },
             std::pair { "Created 2026-12-17T22:32", true }, std::pair { "Person · 4 mentions", false },
             std::pair { "URL", false }, std::pair { "Link, note, or long text", false } })
        EXPECT_EQ(!screens::rawTextReason(QString::fromUtf8(text), true).isEmpty(), raw) << text;
    EXPECT_FALSE(screens::rawTextReason(QStringLiteral("Inbox & Sources"), true).isEmpty()) << "a mnemonic";

    QWidget window;
    window.setObjectName(QStringLiteral("w"));
    window.resize(300, 320);
    auto* layout = new QVBoxLayout(&window);
    auto* cut = new QLabel(QStringLiteral("A label far too long for the little room it has"), &window);
    cut->setObjectName(QStringLiteral("cut"));
    cut->setMinimumWidth(1);
    cut->setMaximumWidth(60);
    layout->addWidget(cut);
    auto* bare = new QPushButton(&window);
    bare->setObjectName(QStringLiteral("bare"));
    layout->addWidget(bare);
    auto* pale = new QLabel(QStringLiteral("Pale"), &window);
    pale->setObjectName(QStringLiteral("pale"));
    pale->setStyleSheet(QStringLiteral("color: #dddddd; background: #ffffff;"));
    layout->addWidget(pale);
    auto* holder = new QWidget(&window);
    holder->setFixedSize(60, 30);
    auto* clipped = new QPushButton(QStringLiteral("Clipped"), holder);
    clipped->setObjectName(QStringLiteral("clipped"));
    clipped->setGeometry(0, 0, 200, 30);
    layout->addWidget(holder);
    // Texts an item view's delegate paints are read as drawn.
    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("list"));
    list->addItem(QStringLiteral("Material / note / 2026-12-17T22:32:03.799Z"));
    auto* faint = new QListWidgetItem(QStringLiteral("Processing"), list);
    faint->setForeground(QColor(0xFF, 0x95, 0x00));
    layout->addWidget(list);
    // A check box whose mark's edge is as pale as the window around it.
    auto* box = new QCheckBox(QStringLiteral("Keep it"), &window);
    box->setObjectName(QStringLiteral("box"));
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { border: 1px solid #f0f0f0; background: #ffffff; }"));
    layout->addWidget(box);
    // A page whose content is wider than its pane.
    auto* page = new QScrollArea(&window);
    page->setObjectName(QStringLiteral("page"));
    page->setWidgetResizable(true);
    auto* wide = new QWidget(page);
    wide->setMinimumSize(600, 10);
    page->setWidget(wide);
    layout->addWidget(page);
    // A framed button whose label runs into its frame (the same label plain,
    // as a text button, is fine), and a combo box too narrow for its choice.
    const int labelWidth = QFontMetrics(window.font()).horizontalAdvance(QStringLiteral("Approve"));
    auto* tight = new QPushButton(QStringLiteral("Approve"), &window);
    tight->setObjectName(QStringLiteral("tight"));
    tight->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #888888; padding: 4px 0; background: #eeeeee; }"));
    tight->setFixedWidth(labelWidth + 10);
    auto* plain = new QPushButton(QStringLiteral("Approve"), &window);
    plain->setObjectName(QStringLiteral("plain"));
    plain->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px 0; background: transparent; }"));
    plain->setFixedWidth(labelWidth + 10);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(tight);
    buttons->addWidget(plain);
    layout->addLayout(buttons);
    auto* narrow = new QComboBox(&window);
    narrow->setObjectName(QStringLiteral("narrow"));
    narrow->addItem(QStringLiteral("Double-tap the push-to-talk key"));
    narrow->setFixedWidth(120);
    layout->addWidget(narrow);
    // A message field whose placeholder takes more lines than it shows.
    auto* message = new QPlainTextEdit(&window);
    message->setObjectName(QStringLiteral("message"));
    message->setPlaceholderText(
        QStringLiteral("Ask to search, remember, plan, or act on what was said in the meeting"));
    message->setFixedSize(120, QFontMetrics(window.font()).lineSpacing() * 2 + 16);
    layout->addWidget(message);
    window.resize(300, 480);
    window.show();
    QCoreApplication::processEvents();
    const QStringList faults
        = screens::faultsOf(window, window.grab().toImage().convertToFormat(QImage::Format_ARGB32));
    const auto has = [&](const char* name, const char* what) {
        return std::any_of(faults.begin(), faults.end(), [&](const QString& fault) {
            return fault.startsWith(QLatin1String(name)) && fault.contains(QLatin1String(what));
        });
    };
    EXPECT_TRUE(has("cut", "needs")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("bare", "neither text nor an icon")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("page", "scrolls sideways")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("pale", "contrast")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("pale", "a style sheet of its own")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("clipped", "cut by the edge")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("list", "a date as the service writes it")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("list", "\"Processing\" drawn at contrast")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("box", "its mark's edge")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("tight", "runs within")) << faults.join('\n').toStdString();
    EXPECT_FALSE(has("plain", "runs within")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("narrow", "its choice needs")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("message", "placeholder needs")) << faults.join('\n').toStdString();
}

// The keyboard's check: a control below the fold of a page that Tab leaves
// out of view, and a list the mouse picks from and the keyboard never
// reaches, are faults; the application's style scrolls the control in.
TEST(FocusCheck, FindsAStopLeftOutOfViewAndAListTheKeyboardCannotReach)
{
    QWidget window;
    window.setObjectName(QStringLiteral("w"));
    auto* layout = new QVBoxLayout(&window);
    auto* top = new QPushButton(QStringLiteral("Top"), &window);
    top->setObjectName(QStringLiteral("top"));
    layout->addWidget(top);
    auto* page = new QScrollArea(&window);
    page->setWidgetResizable(true);
    page->setFixedHeight(120);
    auto* content = new QWidget(page);
    auto* column = new QVBoxLayout(content);
    column->addSpacing(400);
    auto* below = new QPushButton(QStringLiteral("Below the fold"), content);
    below->setObjectName(QStringLiteral("below"));
    column->addWidget(below);
    page->setWidget(content);
    layout->addWidget(page);
    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("list"));
    list->addItems({ QStringLiteral("One"), QStringLiteral("Two") });
    list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(list);
    window.resize(300, 360);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    const auto has = [](const QStringList& faults, const char* name, const char* what) {
        return std::any_of(faults.begin(), faults.end(), [&](const QString& fault) {
            return fault.startsWith(QLatin1String(name)) && fault.contains(QLatin1String(what));
        });
    };
    // Without the application's style (which an earlier screen may have
    // installed for the whole process).
    const QList<ApplicationStyle*> styles = qApp->findChildren<ApplicationStyle*>();
    for (ApplicationStyle* style : styles)
        qApp->removeEventFilter(style);
    const QStringList faults = focusFaultsOf(window);
    for (ApplicationStyle* style : styles)
        qApp->installEventFilter(style);
    EXPECT_TRUE(has(faults, "qt_scrollarea_viewport/below", "out of view")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has(faults, "list", "cannot reach")) << faults.join('\n').toStdString();
    EXPECT_EQ(page->verticalScrollBar()->value(), 0) << "the check leaves the page where it was";
    {
        ApplicationStyle scrolling;
        const QStringList styled = focusFaultsOf(window);
        EXPECT_FALSE(has(styled, "qt_scrollarea_viewport/below", "out of view")) << styled.join('\n').toStdString();
    }
}

// A field of several lines that keeps Tab, and a window of sections whose
// sidebar is folded away with nothing Tab reaches to show it, are faults: the
// keyboard cannot get past the one or leave the other.
TEST(FocusCheck, FindsAFieldThatKeepsTabAndAPageTheKeyboardCannotLeave)
{
    const auto faultsWith = [](bool fieldKeepsTab, bool showsSidebar) {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* sidebar = new QWidget(&window);
        sidebar->setObjectName(QStringLiteral("sidebar"));
        auto* rows = new QVBoxLayout(sidebar);
        rows->addWidget(new QPushButton(QStringLiteral("Inbox"), sidebar));
        layout->addWidget(sidebar);
        auto* page = new QWidget(&window);
        auto* column = new QVBoxLayout(page);
        auto* shower = new QPushButton(QStringLiteral("Show Sidebar"), page);
        shower->setObjectName(QStringLiteral("show-sidebar-button"));
        shower->setVisible(showsSidebar);
        QObject::connect(shower, &QPushButton::clicked, sidebar, &QWidget::show);
        column->addWidget(shower);
        auto* field = new QPlainTextEdit(page);
        field->setObjectName(QStringLiteral("instructions"));
        field->setTabChangesFocus(!fieldKeepsTab);
        column->addWidget(field);
        column->addWidget(new QPushButton(QStringLiteral("After"), page));
        layout->addWidget(page);
        window.resize(400, 300);
        window.show();
        sidebar->hide();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        return focusFaultsOf(window).join(QLatin1Char('\n'));
    };
    const QString kept = faultsWith(true, false);
    EXPECT_TRUE(kept.contains(QLatin1String("instructions [QPlainTextEdit]: keeps Tab"))) << kept.toStdString();
    EXPECT_TRUE(kept.contains(QLatin1String("Tab reaches nothing that shows it"))) << kept.toStdString();
    // Space presses the button in a window of the toolkit's own; the check
    // presses it with Return, which the application's windows take as Space.
    vell::ReturnPressesButton::install();
    const QString fine = faultsWith(false, true);
    EXPECT_FALSE(fine.contains(QLatin1String("keeps Tab"))) << fine.toStdString();
    EXPECT_FALSE(fine.contains(QLatin1String("folded away"))) << fine.toStdString();
    EXPECT_FALSE(fine.contains(QLatin1String("Return on it"))) << fine.toStdString();
}
