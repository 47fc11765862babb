/*
 * Builds the small notices that float over the main window: a dismissible message, the progress of
 * a bulk operation and the progress of an import. The banners watch no model; a caller pushes
 * state in through the setters, and the getters read it back from the child labels and bars that
 * hold it. A dismiss click only emits a signal, so the banner stays up until its caller hides it.
 * Each progress banner pairs a busy spinner with a bar, and its setter picks the one to show by
 * whether a measurable share is known.
 */
#include "MainWindow/MainWindowBanners.h"

#include "Design/DesignSystem.h"
#include "Foundation/Text/LanguageManager.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"
#include "UI/SymbolIcons.h"

#include <QAccessible>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>

namespace vell {

namespace {

QProgressBar* busySpinner(QWidget* parent)
{
    auto* spinner = new QProgressBar(parent);
    // An empty range from 0 to 0 puts QProgressBar into its busy state, which shows activity
    // without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    return spinner;
}

QProgressBar* progressBar(const QString& objectName, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    bar->setTextVisible(false);
    bar->setFixedWidth(96);
    return bar;
}

// A size as the desktop writes it: decimal units, one decimal from megabytes on.
QString sizeText(qint64 bytes, const LanguageManager& language)
{
    const QLocale locale = language.locale();
    // The source text arrives here as a variable, so the callers mark their literals with
    // QT_TRANSLATE_NOOP to let the translation tools find them. The number is written in the
    // interface language's locale, which decides the decimal separator.
    auto unit = [&](const char* source, double value, int decimals) {
        return MainWindowTr::tr(source).arg(locale.toString(value, 'f', decimals));
    };
    // Below 1000 the cast to int for the plural form cannot overflow, and a negative count also
    // lands here and reads as 0 bytes. Further down, 45,300 becomes 45 kB and 1,234,567 becomes
    // 1.2 MB in an English locale.
    if (bytes < 1000)
        return MainWindowTr::tr("%n bytes", nullptr, static_cast<int>(std::max<qint64>(bytes, 0)));
    if (bytes < 1000 * 1000)
        return unit(QT_TRANSLATE_NOOP("MainWindow", "%1 kB"), double(bytes) / 1e3, 0);
    if (bytes < 1000LL * 1000 * 1000)
        return unit(QT_TRANSLATE_NOOP("MainWindow", "%1 MB"), double(bytes) / 1e6, 1);
    return unit(QT_TRANSLATE_NOOP("MainWindow", "%1 GB"), double(bytes) / 1e9, 1);
}

} // namespace

MainWindowBanner::MainWindowBanner(Kind kind, QWidget* parent)
    : QFrame(parent)
{
    const bool error = kind == Kind::libraryError;
    // The object name is the only record of the kind that outlives the constructor: setMessage
    // compares it to decide on the height limit, so both places must change together.
    setObjectName(error ? QStringLiteral("library-inline-error-banner") : QStringLiteral("recording-recovery-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::space::l, error ? design::space::s : design::space::m, design::space::l,
        error ? design::space::s : design::space::m);
    row->setSpacing(design::space::s);
    auto* icon = new QLabel(this);
    symbols::setLabelSymbol(
        icon, error ? QStringLiteral("wifi.exclamationmark") : QStringLiteral("checkmark.circle.fill"), 16);
    // The error stays within two lines, so its icon is centred; the notice can wrap to many lines,
    // and its icon keeps beside the first.
    row->addWidget(icon, 0, error ? Qt::AlignVCenter : Qt::AlignTop);
    m_message = new QLabel(this);
    m_message->setObjectName(objectName() + QStringLiteral("-text"));
    // A label guesses the format by default, so this keeps a message that contains markup
    // characters from being drawn as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    design::setTextStyle(m_message, design::TextStyle::callout);
    row->addWidget(m_message, 1);
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(objectName() + QStringLiteral("-dismiss"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(symbols::icon(QStringLiteral("xmark")));
    m_dismiss->setText(QStringLiteral("×"));
    m_dismiss->setAccessibleName(error ? QStringLiteral("Dismiss library message") : QStringLiteral("Dismiss"));
    row->addWidget(m_dismiss, 0, error ? Qt::AlignVCenter : Qt::AlignTop);
    connect(m_dismiss, &QToolButton::clicked, this, &MainWindowBanner::dismissed);
    setMaximumWidth(720);
    // Both banners float over the page on a soft shadow.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    // A widget holds one graphics effect at a time and owns it: setting another on the banner
    // would delete this shadow.
    shadow->setColor(design::shadow());
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
}

// The height limit for an error follows the font: with a line spacing of 17 pixels it is 17 * 2 +
// 2 = 36.
void MainWindowBanner::setMessage(const QString& message)
{
    // The label's own text is the record of the previous message, so the comparison has to come
    // before setText. Setting the same message again is then not announced a second time.
    const bool changed = message != m_message->text();
    m_message->setText(message);
    // A new notice is read out as it appears.
    setAccessibleName(message);
    if (changed && !message.isEmpty()) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    // The error keeps to two lines; the notice wraps in full.
    if (objectName() == QLatin1String("library-inline-error-banner"))
        m_message->setMaximumHeight(m_message->fontMetrics().lineSpacing() * 2 + 2);
}

QString MainWindowBanner::message() const
{
    return m_message->text();
}

// Bar and spinner share one row and both start unhidden; setOperation chooses between them, so
// call it before the banner is first seen.
LibraryBulkOperationBanner::LibraryBulkOperationBanner(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("library-bulk-operation-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::space::m, design::space::s, design::space::m, design::space::s);
    row->setSpacing(design::space::s);
    m_bar = progressBar(QStringLiteral("library-bulk-operation-progress"), this);
    m_spinner = busySpinner(this);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_message, design::TextStyle::callout);
    row->addWidget(m_bar);
    row->addWidget(m_spinner);
    row->addWidget(m_message, 1);
}

QString LibraryBulkOperationBanner::messageFor(const LibraryBulkOperation& operation)
{
    const QString total = QString::number(operation.totalCount);
    switch (operation.kind) {
    case LibraryBulkOperationKind::moving:
        return MainWindowTr::tr("Moving %1 recordings...").arg(total);
    case LibraryBulkOperationKind::movingToTrash:
        return MainWindowTr::tr("Moving %1 recordings to Trash...").arg(total);
    case LibraryBulkOperationKind::restoring:
        return MainWindowTr::tr("Restoring %1 recordings...").arg(total);
    case LibraryBulkOperationKind::deletingPermanently:
        // Nothing finished yet gives "Deleting 40 recordings..."; after three it becomes "Deleting
        // 3 of 40 recordings...".
        if (operation.completedCount < 1)
            return MainWindowTr::tr("Deleting %1 recordings...").arg(total);
        return MainWindowTr::tr("Deleting %1 of %2 recordings...")
            .arg(QString::number(operation.completedCount), total);
    }
    // Reached only for a value outside the cases above. Without a default case, a compiler can
    // warn when a new kind is left out of the switch.
    return {};
}

void LibraryBulkOperationBanner::setOperation(const LibraryBulkOperation& operation)
{
    // The bar needs a known total and at least one finished item: 0 of 40 shows the spinner, 3 of
    // 40 the bar.
    const bool determinate = operation.completedCount >= 1 && operation.totalCount >= 1;
    m_bar->setVisible(determinate);
    m_spinner->setVisible(!determinate);
    if (determinate) {
        // The range goes first because QProgressBar ignores a value outside its current range. The
        // cap below serves the same end: a count above the total fills the bar instead of being
        // dropped.
        m_bar->setRange(0, operation.totalCount);
        m_bar->setValue(std::min(operation.completedCount, operation.totalCount));
    }
    m_message->setText(messageFor(operation));
}

QString LibraryBulkOperationBanner::message() const
{
    return m_message->text();
}

bool LibraryBulkOperationBanner::showsBar() const
{
    // isHidden reads the bar's own flag; isVisible would also be false whenever the banner or its
    // window is not on screen.
    return !m_bar->isHidden();
}

ImportProgressBanner::ImportProgressBanner(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("import-progress-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    row->setSpacing(design::space::m);
    m_spinner = busySpinner(this);
    row->addWidget(m_spinner);
    m_bar = progressBar(QStringLiteral("import-progress-bar"), this);
    // The banner starts as setProgress leaves it when no share is known: spinner on, bar and byte
    // count off.
    m_bar->hide();
    row->addWidget(m_bar);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("import-progress-text"));
    m_text->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_text, design::TextStyle::callout);
    row->addWidget(m_text);
    m_bytes = new QLabel(this);
    m_bytes->setObjectName(QStringLiteral("import-progress-bytes"));
    m_bytes->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_bytes, design::TextStyle::callout);
    m_bytes->setForegroundRole(QPalette::PlaceholderText);
    m_bytes->hide();
    row->addWidget(m_bytes);
}

// The name is appended, not substituted through arg, so a file name that contains "%1" is shown as
// it is.
void ImportProgressBanner::setFilename(const QString& filename)
{
    //: Import banner: followed by the file's name and "..."
    m_text->setText(MainWindowTr::tr("Importing") + QLatin1Char(' ') + filename + QStringLiteral("..."));
}

QString ImportProgressBanner::text() const
{
    return m_text->text();
}

void ImportProgressBanner::setProgress(std::optional<qint64> sent, qint64 total, const LanguageManager& language)
{
    // The test is for the presence of a count, not its value: 0 sent of a positive total is known
    // and shows an empty bar.
    const bool known = sent && total > 0;
    m_spinner->setVisible(!known);
    m_bar->setVisible(known);
    m_bytes->setVisible(known);
    if (!known)
        return;
    // The bar counts in kilobytes, so that files over 2 GB fit its int range.
    const qint64 sentNow = std::clamp<qint64>(*sent, 0, total);
    // Both counts round up to whole units of 1024, so a finished upload fills the bar and a tiny
    // total still gives a range of 1, never the busy range 0 to 0. For 1,200,000 of 5,000,000
    // bytes the bar stands at 1172 of 4883.
    m_bar->setRange(0, int(std::max<qint64>(1, (total + 1023) / 1024)));
    m_bar->setValue(int((sentNow + 1023) / 1024));
    m_bytes->setText(bytesText(sentNow, total, language));
}

// Each side picks its own unit, so 45,300 of 1,234,567 reads "45 kB of 1.2 MB".
QString ImportProgressBanner::bytesText(qint64 sent, qint64 total, const LanguageManager& language)
{
    return MainWindowTr::tr("%1 of %2").arg(sizeText(sent, language), sizeText(total, language));
}

QString ImportProgressBanner::bytesText() const
{
    // The label keeps its last text while the spinner is showing, so a hidden label has to count
    // as empty.
    return m_bytes->isHidden() ? QString() : m_bytes->text();
}

bool ImportProgressBanner::showsBar() const
{
    return !m_bar->isHidden();
}

} // namespace vell

#include "moc_MainWindowBanners.cpp"
