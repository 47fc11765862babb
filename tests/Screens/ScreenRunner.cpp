#include "Screens/ScreenRunner.h"

#include "Core/AppSettings.h"
#include "Foundation/Reporting/LogHandler.h"
#include "Foundation/Text/LanguageManager.h"
#include "Screens/FocusCheck.h"
#include "Screens/ScreenCheck.h"
#include "Shell/AppearanceController.h"
#include "Shell/WindowFrame.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLayout>
#include <QMenuBar>
#include <QMutexLocker>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace vell::test::screens {

namespace {

// Screens with faults still to mend: their faults are printed, not failed.
// A screen leaves the list once it passes in every variant, and from then on
// the check guards it. Every screen passes today.
const QSet<QString> kExpectedToFail {};

std::atomic<ToolkitWarnings*> g_warnings { nullptr };

bool isToolkitCategory(const char* category)
{
    return !category || std::strcmp(category, "default") == 0 || std::strncmp(category, "qt.", 3) == 0;
}

int minimumWidthOf(const QWidget* widget)
{
    return widget->minimumSizeHint().expandedTo(widget->minimumSize()).width();
}

// What the main window leaves its detail column on a 1024-px screen, beside
// the sidebar and the list.
constexpr int kDetailColumnWidth = 400;

// A dialog that does not lie whole inside what its screen leaves windows
// (the offscreen platform's screen stands for a small one).
QStringList outsideItsScreen(const QWidget& window)
{
    if (!window.isWindow() || !qobject_cast<const QDialog*>(&window) || !window.screen())
        return {};
    const QRect room = window.screen()->availableGeometry();
    const QRect placed = window.frameGeometry();
    if (room.contains(placed))
        return {};
    return { QStringLiteral("the dialog lies at %1,%2 %3x%4, outside the screen's %5x%6 at %7,%8")
                 .arg(QString::number(placed.x()), QString::number(placed.y()), QString::number(placed.width()),
                     QString::number(placed.height()), QString::number(room.width()), QString::number(room.height()),
                     QString::number(room.x()), QString::number(room.y())) };
}

} // namespace

QStringList widerThan(const QWidget& window, int width)
{
    QStringList names;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->isWindow() || minimumWidthOf(widget) <= width)
            continue;
        const auto children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (std::none_of(children.begin(), children.end(), [&](const QWidget* child) {
                return child->isVisibleTo(&window) && !child->isWindow() && minimumWidthOf(child) > width;
            }))
            names << QStringLiteral("%1 [%2] asks %3")
                         .arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()),
                             QString::number(minimumWidthOf(widget)));
    }
    return names.mid(0, 4);
}

namespace {

// A window that grew past the size it was given once its content was in,
// and one whose content asks for more width than a 1024-px screen leaves it
// (`room`), whatever size this run gave it: the faults of a page whose
// content of real length does not wrap, elide or scroll inside its pane.
QStringList growthOf(const QWidget& window, QSize given, int room)
{
    QStringList faults;
    if (window.width() > given.width() || window.height() > given.height())
        faults << QStringLiteral("the window grew from %1x%2 to %3x%4 px")
                      .arg(QString::number(given.width()), QString::number(given.height()),
                          QString::number(window.width()), QString::number(window.height()));
    const int asked = minimumWidthOf(&window);
    if (asked > room)
        faults << QStringLiteral("the screen asks for %1 px of width, more than the %2 a 1024-px screen leaves (%3)")
                      .arg(QString::number(asked), QString::number(room),
                          widerThan(window, kDetailColumnWidth).join(QStringLiteral("; ")));
    return faults;
}

} // namespace

ToolkitWarnings::ToolkitWarnings()
    : m_outer(g_warnings.load())
{
    g_warnings.store(this);
    m_previous = qInstallMessageHandler(&ToolkitWarnings::handle);
}

ToolkitWarnings::~ToolkitWarnings()
{
    qInstallMessageHandler(m_previous);
    g_warnings.store(m_outer);
}

QStringList ToolkitWarnings::take()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_warnings, {});
}

void ToolkitWarnings::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    ToolkitWarnings* self = g_warnings.load();
    if (!self)
        return;
    // The offscreen platform has no window manager to hint, raise or fade.
    const bool offscreenOnly = message.startsWith(QLatin1String("This plugin does not support"));
    if (type != QtDebugMsg && type != QtInfoMsg && isToolkitCategory(context.category) && !offscreenOnly
        && !LogHandler::isSilenced(type, context, message)) {
        QMutexLocker lock(&self->m_mutex);
        self->m_warnings << message.trimmed();
    }
    if (self->m_previous)
        self->m_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

QString Variant::name() const
{
    return QStringLiteral("%1-%2-%3")
        .arg(language == SupportedLanguage::russian ? QStringLiteral("ru") : QStringLiteral("en"),
            dark ? QStringLiteral("dark") : QStringLiteral("light"),
            smallScreen    ? QStringLiteral("small")
                : smallest ? QStringLiteral("min")
                           : QStringLiteral("default"));
}

std::vector<Variant> allVariants(bool smallScreen)
{
    std::vector<Variant> variants;
    for (const SupportedLanguage language : { SupportedLanguage::english, SupportedLanguage::russian })
        for (const bool dark : { false, true }) {
            variants.push_back({ language, dark, false });
            variants.push_back({ language, dark, true });
            if (smallScreen)
                variants.push_back({ language, dark, false, true });
        }
    return variants;
}

QSize smallScreenSize(QSize preferred)
{
    QMenuBar bar;
    bar.addMenu(QStringLiteral("&File"));
    const QSize window = WindowFrame::fittedSize(preferred, QRect(0, 0, 1024, 700));
    return window - QSize(0, bar.sizeHint().height());
}

void spin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QTest::qWait(5);
}

ScreenRunner::ScreenRunner(AppSettings& appSettings, LanguageManager& language)
    : m_appSettings(appSettings)
    , m_language(language)
    , m_appearance(std::make_unique<AppearanceController>(appSettings))
{
}

ScreenRunner::~ScreenRunner()
{
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    m_appSettings.setAppearanceMode(AppearanceMode::light);
    m_appearance->apply();
    if (const QStringList late = m_warnings.take(); !late.isEmpty())
        ADD_FAILURE() << "the toolkit warned after the last screen:\n  "
                      << late.join(QStringLiteral("\n  ")).toStdString();
}

void ScreenRunner::apply(const Variant& variant)
{
    m_variant = variant;
    m_language.setLanguage(variant.language);
    LanguageManager::shared().setLanguage(variant.language);
    m_appSettings.setAppearanceMode(variant.dark ? AppearanceMode::dark : AppearanceMode::light);
    m_appearance->apply();
}

void ScreenRunner::inspect(const QString& screen, QWidget& window, QSize defaultSize, bool resizable)
{
    QStringList faults;
    if (QLayout* layout = window.layout())
        layout->activate();
    // The size the window is given: its default, its smallest, or what a
    // small screen leaves of the default (a window needing more runs off it).
    const QSize room = m_variant.smallScreen ? smallScreenSize(defaultSize) : defaultSize;
    const auto wantedSize = [&] {
        return m_variant.smallest ? window.minimumSizeHint().expandedTo(window.minimumSize()).boundedTo(room) : room;
    };
    if (resizable) {
        const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
        if (smallest.width() > room.width() || smallest.height() > room.height())
            faults << QStringLiteral("the screen needs %1x%2 px, more than the window's %3x%4")
                          .arg(QString::number(smallest.width()), QString::number(smallest.height()),
                              QString::number(room.width()), QString::number(room.height()));
        window.resize(wantedSize());
    }
    // The size given, before the screen's content arrives: whatever then
    // comes (a long title, a live transcript, a reply) wraps, elides or
    // scrolls inside it, so the window never grows past it.
    const QSize given = resizable ? wantedSize() : QSize();
    if (!window.isVisible())
        window.show();
    spin(40);
    // A reply that landed in the last turn may have changed a text whose
    // layout pass is still queued: run those passes (wrapped texts can take
    // a few) before the screen is looked at.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (resizable)
        faults << growthOf(window, given, smallScreenSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)).width());
    faults << outsideItsScreen(window);
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    faults << faultsOf(window, image);
    // How the keyboard moves through it, once the picture is taken.
    if (window.isWindow())
        faults << focusFaultsOf(window);
    for (const QString& warning : m_warnings.take())
        faults << QStringLiteral("the toolkit warned: %1").arg(warning);
    const QString name = screen + QLatin1Char('-') + m_variant.name();
    if (const QByteArray folder = qgetenv("VELLDESK_SCREENSHOT_DIR"); !folder.isEmpty()) {
        const QDir out(QString::fromLocal8Bit(folder));
        QDir().mkpath(out.path());
        image.save(out.filePath(name + QStringLiteral(".png")));
    }
    if (faults.isEmpty())
        return;
    const bool expected = kExpectedToFail.contains(screen);
    QString text = name + (expected ? QStringLiteral(" (expected to fail)") : QString()) + QStringLiteral(":\n  ");
    text += faults.mid(0, 25).join(QStringLiteral("\n  "));
    if (faults.size() > 25)
        text += QStringLiteral("\n  … and %1 more").arg(faults.size() - 25);
    if (expected)
        std::printf("%s\n", qPrintable(text));
    else
        ADD_FAILURE() << text.toStdString();
}

} // namespace vell::test::screens
