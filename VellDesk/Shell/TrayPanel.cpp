#include "Shell/TrayPanel.h"

#include "Core/AppState.h"
#include "Core/ClipboardWriter.h"
#include "Core/Detached.h"
#include "Core/DictationEngine.h"
#include "Core/DictationStore.h"
#include "Core/RecorderOperations.h"
#include "Core/RecorderState.h"
#include "Core/ShellBackend.h"
#include "Design/DesignSystem.h"
#include "Design/ElidedLabel.h"
#include "Design/TabOrder.h"
#include "Design/VellComponents.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingViewText.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vell {

namespace {

struct TrayPanelTr {
    Q_DECLARE_TR_FUNCTIONS(TrayPanel)
};

} // namespace

TrayPanel::TrayPanel(AppState& state, LanguageManager& language, DictationEngine* dictation, DictationStore* history,
    ClipboardWriter& clipboard, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_language(language)
    , m_dictation(dictation)
    , m_history(history)
    , m_clipboard(clipboard)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("menu-bar-panel"));
    setFixedWidth(260);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The dictation engine signals every interim transcript and streamed
    // token: a change that leaves what the panel shows alone rebuilds nothing.
    connect(&m_state, &AppState::changed, this, &TrayPanel::refresh);
    if (m_dictation)
        connect(m_dictation, &DictationEngine::changed, this, &TrayPanel::refresh);
    rebuild();
}

QString TrayPanel::headerStatusText() const
{
    if (m_state.completedRecordingContext())
        return TrayPanelTr::tr("Saving transcript");
    const RecorderState& recorder = m_state.recordingViewModel();
    if (recorder.phase() != RecordingPhase::idle)
        return recorder.statusTitle();
    return TrayPanelTr::tr("Ready");
}

std::optional<QString> TrayPanel::headerDurationText() const
{
    if (const auto& context = m_state.completedRecordingContext())
        return RecorderState::formatDuration(context->duration);
    const RecorderState& recorder = m_state.recordingViewModel();
    if (recorder.phase() != RecordingPhase::idle)
        return recorder.formattedDuration();
    return std::nullopt;
}

QString TrayPanel::hotkeyShortLabel(const QString& rawValue)
{
    if (rawValue == QLatin1String("right_option"))
        return TrayPanelTr::tr("Alt (Right)");
    if (rawValue == QLatin1String("left_option"))
        return TrayPanelTr::tr("Alt (Left)");
    if (rawValue == QLatin1String("right_command"))
        return TrayPanelTr::tr("Super (Right)");
    if (rawValue == QLatin1String("fn"))
        return QStringLiteral("Fn");
    if (rawValue == QLatin1String("control_option"))
        return QStringLiteral("Ctrl+Alt");
    return rawValue;
}

QString TrayPanel::dictationHintText() const
{
    if (!m_dictation || !m_dictation->isEnabled())
        return TrayPanelTr::tr("Dictation is disabled");
    static const QStringList known { QStringLiteral("right_option"), QStringLiteral("left_option"),
        QStringLiteral("right_command"), QStringLiteral("fn"), QStringLiteral("control_option") };
    QString raw = m_dictation->hotkeyChoice();
    if (!known.contains(raw))
        raw = QStringLiteral("right_command");
    const QString label = hotkeyShortLabel(raw);
    return TrayPanelTr::tr("Hold %1 to dictate").arg(label);
}

void TrayPanel::panelShown()
{
    rebuild();
    if (m_state.isAuthenticated())
        startDetached(loadRecentRecordings());
}

QCoro::Task<void> TrayPanel::loadRecentRecordings()
{
    QPointer<TrayPanel> self(this);
    std::vector<Recording> loaded;
    try {
        loaded = co_await m_state.backend().listRecordings(0, 3, std::nullopt, std::nullopt, false);
    } catch (...) {
        loaded.clear();
    }
    if (!self)
        co_return;
    m_recent = std::move(loaded);
    rebuild();
}

void TrayPanel::copyLastDictation()
{
    if (!m_history)
        return;
    const auto entry = m_history->lastEntry();
    if (!entry)
        return;
    m_clipboard.setText(entry->cleanedText.value_or(entry->rawText));
    m_lastDictationCopied = true;
    rebuild();
    QPointer<TrayPanel> self(this);
    // Each copy schedules its own reset; none is cancelled.
    m_clock.scheduleAfter(std::chrono::milliseconds(1500), [self] {
        if (!self)
            return;
        self->m_lastDictationCopied = false;
        self->rebuild();
    });
}

void TrayPanel::refresh()
{
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    rebuild();
}

void TrayPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        rebuild();
}

QWidget* TrayPanel::freshContent(QWidget* container)
{
    QLayout* layout = container->layout();
    // A button of the old content may be the one calling.
    ui::clearLayout(layout);
    auto* content = new QWidget(container);
    layout->addWidget(content);
    return content;
}

QPushButton* TrayPanel::commandRow(QWidget* parent, const QString& name, const QString& title, const QString& hint,
    bool enabled, std::function<void()> onClick, bool red)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setEnabled(enabled);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(design::space::l, design::space::sm, design::space::l, design::space::sm);
    // A long title ends in "…" before the hint beside it.
    auto* titleLabel = new ElidedLabel(title, std::nullopt, button);
    design::setTextStyle(titleLabel, design::TextStyle::body);
    if (red)
        design::setTextTone(titleLabel, design::TextTone::destructive);
    auto* hintLabel = new QLabel(hint, button);
    hintLabel->setTextFormat(Qt::PlainText);
    design::setTextStyle(hintLabel, design::TextStyle::caption);
    row->addWidget(titleLabel, 1);
    row->addWidget(hintLabel);
    button->setMinimumHeight(std::max(34, QFontMetrics(design::body()).height() + 12));
    connect(button, &QPushButton::clicked, this, [this, onClick = std::move(onClick)] {
        closeForAction();
        onClick();
    });
    return button;
}

void TrayPanel::closeForAction()
{
    // A chosen entry closes the panel, as a menu does, before the window it
    // opens comes up (a popup would otherwise stay over it).
    if (isWindow())
        hide();
}

QPushButton* TrayPanel::lastDictationRow(QWidget* parent, const QString& text, const QDateTime& timestamp)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("menu-bar-last-dictation"));
    button->setFlat(true);
    button->setToolTip(TrayPanelTr::tr("Copy last dictation to clipboard"));
    button->setProperty("copied", m_lastDictationCopied);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(design::space::l, design::space::xs, design::space::l, design::space::xs);
    row->setSpacing(design::space::s);
    auto* icon = new QLabel(button);
    icon->setObjectName(QStringLiteral("menu-bar-last-dictation-icon"));
    recordingview::setSymbol(
        icon, m_lastDictationCopied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 14);
    design::setTextTone(icon, m_lastDictationCopied ? design::TextTone::positive : design::TextTone::secondary);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(design::space::xxs);
    const design::TextStyle textStyle = design::TextStyle::callout;
    auto* words = new QLabel(
        ElidedLabel::elidedLines(text, design::textStyleFont(textStyle), kLastDictationTextWidth, kLastDictationLines),
        button);
    words->setObjectName(QStringLiteral("menu-bar-last-dictation-text"));
    words->setTextFormat(Qt::PlainText);
    design::setTextStyle(words, textStyle);
    words->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(words);
    auto* when = new QLabel(
        design::formatDate(timestamp, design::DateStyle::medium, design::DateStyle::shortStyle, m_language.current()),
        button);
    when->setObjectName(QStringLiteral("menu-bar-last-dictation-time"));
    when->setTextFormat(Qt::PlainText);
    design::setTextStyle(when, design::TextStyle::caption);
    design::setTextTone(when, design::TextTone::tertiary);
    column->addWidget(when);
    row->addLayout(column, 1);
    button->setMinimumHeight(row->sizeHint().height());
    connect(button, &QPushButton::clicked, this, [this] { copyLastDictation(); });
    return button;
}

QString TrayPanel::bodyKey() const
{
    return QString::number(int(m_state.isAuthenticated())) + QLatin1Char('|')
        + QString::number(int(m_language.current().value()));
}

QString TrayPanel::headerKey() const
{
    return QString::number(int(m_state.isRecordingActive())) + QLatin1Char('|') + headerStatusText() + QLatin1Char('|')
        + headerDurationText().value_or(QStringLiteral("-"));
}

QString TrayPanel::controlsKey() const
{
    const RecorderState& recorder = m_state.recordingViewModel();
    QString key = QString::number(int(recorder.phase()));
    if (recorder.phase() != RecordingPhase::idle) {
        key += QLatin1Char('|') + QString::number(int(recorder.canPause())) + QString::number(int(recorder.canResume()))
            + QLatin1Char('|') + recorder.statusTitle();
    } else if (m_state.completedRecordingContext()) {
        key += QStringLiteral("|saving");
    }
    return key;
}

QString TrayPanel::recentKey() const
{
    QString key = QString::number(m_recent.size());
    for (std::size_t i = 0; i < m_recent.size() && i < 3; ++i) {
        const Recording& recording = m_recent[i];
        key += QLatin1Char('|') + QString::fromStdString(recording.id) + QLatin1Char('/')
            + (recording.title ? QStringLiteral("t") + QString::fromStdString(*recording.title) : QStringLiteral("-"))
            + QLatin1Char('/')
            + QString::number(
                std::chrono::duration_cast<std::chrono::milliseconds>(recording.createdAt.time_since_epoch()).count());
    }
    return key;
}

QString TrayPanel::dictationKey() const
{
    QString key = dictationHintText() + QLatin1Char('|') + QString::number(int(m_lastDictationCopied));
    if (m_history) {
        if (const auto entry = m_history->lastEntry()) {
            key += QLatin1Char('|') + entry->cleanedText.value_or(entry->rawText) + QLatin1Char('|')
                + QString::number(entry->timestamp.toMSecsSinceEpoch());
        }
    }
    return key;
}

void TrayPanel::rebuild()
{
    m_stale = false;
    const QString body = bodyKey();
    if (body != m_bodyKey) {
        m_bodyKey = body;
        buildBody();
        design::followLayoutOrder(this);
        adjustSize();
        return;
    }
    if (!m_state.isAuthenticated())
        return;
    bool resized = false;
    if (QString key = headerKey(); key != m_headerKey) {
        m_headerKey = std::move(key);
        buildHeader();
    }
    if (QString key = controlsKey(); key != m_controlsKey) {
        m_controlsKey = std::move(key);
        buildControls();
        resized = true;
    }
    if (QString key = recentKey(); key != m_recentKey) {
        m_recentKey = std::move(key);
        buildRecent();
        resized = true;
    }
    if (QString key = dictationKey(); key != m_dictationKey) {
        m_dictationKey = std::move(key);
        buildDictation();
        resized = true;
    }
    // Rows made anew take their place in the Tab order where they stand.
    design::followLayoutOrder(this);
    if (resized)
        adjustSize();
}

void TrayPanel::buildBody()
{
    if (m_body) {
        // A button of the old body may be the one calling: it goes after this turn.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_header = m_controls = m_recentSection = m_dictationSection = nullptr;
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::space::m);
    m_layout->addWidget(m_body);
    auto footerButton = [this](const QString& text, const char* name, std::function<void()> onClick) {
        auto* button = new QPushButton(design::escapeMnemonic(text), m_body);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        // The panel's width, its words where the rows above start theirs.
        ui::setStyleRole(button, QStringLiteral("menu-entry"));
        design::setTextStyle(button, design::TextStyle::caption);
        connect(button, &QPushButton::clicked, this, [this, onClick = std::move(onClick)] {
            closeForAction();
            if (onClick)
                onClick();
        });
        return button;
    };

    if (!m_state.isAuthenticated()) {
        column->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
        auto* notice = new QLabel(TrayPanelTr::tr("Not signed in"), m_body);
        notice->setObjectName(QStringLiteral("menu-bar-not-signed-in"));
        notice->setTextFormat(Qt::PlainText);
        design::setTextStyle(notice, design::TextStyle::subheadline);
        column->addWidget(notice, 0, Qt::AlignHCenter);
        auto* open = new VellPrimaryButton(TrayPanelTr::tr("Open App"), m_body);
        open->setObjectName(QStringLiteral("menu-bar-open-app"));
        connect(open, &QPushButton::clicked, this, [this] {
            closeForAction();
            Q_EMIT showMainWindowRequested();
        });
        column->addWidget(open);
        column->addWidget(new VellDivider(m_body));
        column->addWidget(footerButton(TrayPanelTr::tr("Quit"), "menu-bar-quit", [this] { Q_EMIT quitRequested(); }), 0,
            Qt::AlignHCenter);
        return;
    }

    auto section = [this, column] {
        auto* container = new QWidget(m_body);
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        column->addWidget(container);
        return container;
    };
    m_header = section();
    m_controls = section();
    column->addWidget(new VellDivider(m_body));
    m_recentSection = section();
    m_dictationSection = section();
    column->addWidget(new VellDivider(m_body));

    // One entry a line, as a panel's menu lists them: the three words side
    // by side do not fit the panel's width in every language.
    auto* footer = new QVBoxLayout();
    footer->setContentsMargins(0, 0, 0, design::space::m);
    footer->setSpacing(0);
    footer->addWidget(
        footerButton(TrayPanelTr::tr("Open App"), "menu-bar-open-app", [this] { Q_EMIT showMainWindowRequested(); }));
    footer->addWidget(footerButton(TrayPanelTr::tr("Settings"), "menu-bar-settings", [this] {
        m_state.setPendingMainWindowAction(MainWindowAction::settings);
        Q_EMIT showMainWindowRequested();
    }));
    footer->addWidget(footerButton(TrayPanelTr::tr("Quit"), "menu-bar-quit", [this] { Q_EMIT quitRequested(); }));
    column->addLayout(footer);

    m_headerKey = headerKey();
    m_controlsKey = controlsKey();
    m_recentKey = recentKey();
    m_dictationKey = dictationKey();
    buildHeader();
    buildControls();
    buildRecent();
    buildDictation();
}

void TrayPanel::buildHeader()
{
    QWidget* header = freshContent(m_header);
    const bool active = m_state.isRecordingActive();
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(design::space::l, design::space::l, design::space::l, 0);
    headerRow->setSpacing(design::space::s);
    auto* dot = new QLabel(header);
    dot->setObjectName(QStringLiteral("menu-bar-status-dot"));
    dot->setFixedSize(6, 6);
    dot->setProperty("recordingActive", active);
    headerRow->addWidget(dot);
    auto* status = new QLabel(headerStatusText(), header);
    status->setObjectName(QStringLiteral("menu-bar-status"));
    status->setTextFormat(Qt::PlainText);
    design::setTextStyle(status, design::TextStyle::subheadline);
    headerRow->addWidget(status);
    headerRow->addStretch(1);
    if (const auto duration = headerDurationText()) {
        auto* durationLabel = new QLabel(*duration, header);
        durationLabel->setObjectName(QStringLiteral("menu-bar-duration"));
        durationLabel->setTextFormat(Qt::PlainText);
        design::setTextStyle(durationLabel, design::TextStyle::mono);
        headerRow->addWidget(durationLabel);
    }
}

void TrayPanel::buildControls()
{
    QWidget* box = freshContent(m_controls);
    auto* controls = new QVBoxLayout(box);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(design::space::xs);
    const RecorderState& recorder = m_state.recordingViewModel();
    if (recorder.phase() != RecordingPhase::idle) {
        const bool paused = recorder.canResume();
        controls->addWidget(commandRow(box, QStringLiteral("menu-bar-pause-resume"),
            paused ? TrayPanelTr::tr("Resume Recording") : TrayPanelTr::tr("Pause Recording"),
            QStringLiteral("Shift+Ctrl+P"), recorder.canPause() || recorder.canResume(), [this] {
                RecorderState& rec = m_state.recordingViewModel();
                if (RecorderOperations* ops = rec.operations())
                    startDetached(rec.canResume() ? ops->resumeRecording() : ops->pauseRecording());
            }));
        const bool recording = recorder.phase() == RecordingPhase::recording;
        QPointer<TrayPanel> self(this);
        controls->addWidget(commandRow(
            box, QStringLiteral("menu-bar-stop"),
            recording ? TrayPanelTr::tr("Stop Recording") : recorder.statusTitle(), QStringLiteral("Ctrl+R"), recording,
            [this, self] {
                auto stopThenReload = [](AppState* state, QPointer<TrayPanel> view) -> QCoro::Task<void> {
                    co_await state->stopRecording();
                    if (view)
                        co_await view->loadRecentRecordings();
                };
                startDetached(stopThenReload(&m_state, self));
            },
            recording));
    } else if (m_state.completedRecordingContext()) {
        auto* saving = new QLabel(TrayPanelTr::tr("Saving Transcript"), box);
        saving->setObjectName(QStringLiteral("menu-bar-saving"));
        saving->setTextFormat(Qt::PlainText);
        design::setTextStyle(saving, design::TextStyle::body);
        saving->setContentsMargins(design::space::l, design::space::s, design::space::l, design::space::s);
        controls->addWidget(saving);
    } else {
        // Always enabled: without a recorder the start does nothing.
        controls->addWidget(commandRow(
            box, QStringLiteral("menu-bar-record"), TrayPanelTr::tr("Record"), QStringLiteral("Ctrl+N"), true, [this] {
                startDetached(m_state.startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
            }));
        controls->addWidget(commandRow(box, QStringLiteral("menu-bar-import"), TrayPanelTr::tr("Import Audio File"),
            QStringLiteral("Ctrl+I"), true, [this] {
                m_state.setPendingMainWindowAction(MainWindowAction::importAudioFile);
                Q_EMIT showMainWindowRequested();
            }));
    }
}

void TrayPanel::buildRecent()
{
    QWidget* box = freshContent(m_recentSection);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::space::xs);
    auto* recentHeader = new VellSectionHeader(TrayPanelTr::tr("Recent"), box);
    recentHeader->setContentsMargins(design::space::l, 0, design::space::l, 0);
    column->addWidget(recentHeader);
    if (m_recent.empty()) {
        auto* none = new QLabel(TrayPanelTr::tr("No recordings yet"), box);
        none->setObjectName(QStringLiteral("menu-bar-no-recordings"));
        none->setTextFormat(Qt::PlainText);
        design::setTextStyle(none, design::TextStyle::caption);
        none->setContentsMargins(design::space::l, design::space::xs, design::space::l, design::space::xs);
        column->addWidget(none);
    }
    for (std::size_t i = 0; i < m_recent.size() && i < 3; ++i) {
        const Recording& recording = m_recent[i];
        const QString id = QString::fromStdString(recording.id);
        const QString title = recording.title ? QString::fromStdString(*recording.title) : TrayPanelTr::tr("Untitled");
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(recording.createdAt.time_since_epoch()).count(),
            Qt::UTC);
        auto* row = commandRow(box, QStringLiteral("menu-bar-recent-") + QString::number(i), title,
            // Day and month only: the title keeps most of the row.
            m_language.locale().toString(created.toLocalTime().date(), QStringLiteral("d MMM")), true, [this, id] {
                m_state.setSelectedRecordingFromMenu(id);
                Q_EMIT showMainWindowRequested();
            });
        column->addWidget(row);
    }
}

void TrayPanel::buildDictation()
{
    QWidget* box = freshContent(m_dictationSection);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::space::xs);
    auto* dictationHeader = new VellSectionHeader(TrayPanelTr::tr("Dictation"), box);
    dictationHeader->setContentsMargins(design::space::l, 0, design::space::l, 0);
    column->addWidget(dictationHeader);
    if (m_history) {
        if (const auto entry = m_history->lastEntry())
            column->addWidget(lastDictationRow(box, entry->cleanedText.value_or(entry->rawText), entry->timestamp));
    }
    auto* hint = new QLabel(dictationHintText(), box);
    hint->setObjectName(QStringLiteral("menu-bar-dictation-hint"));
    hint->setTextFormat(Qt::PlainText);
    design::setTextStyle(hint, design::TextStyle::caption);
    hint->setContentsMargins(design::space::l, design::space::xs, design::space::l, design::space::xs);
    column->addWidget(hint);
}

void TrayPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell
