#include "Shell/TrayPanel.h"

#include "Foundation/Async/Clock.h"
#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecorderOperations.h"
#include "Recording/RecorderState.h"
#include "Shell/AppState.h"
#include "Shell/ClipboardWriter.h"
#include "Shell/DesignSystem.h"
#include "Shell/Detached.h"
#include "Shell/DictationEngine.h"
#include "Shell/DictationStore.h"
#include "Shell/ShellBackend.h"
#include "Shell/VellComponents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace vell {

TrayPanel::TrayPanel(AppState& state, LanguageManager& language, DictationEngine* dictation, DictationStore* history,
    ClipboardWriter& clipboard, Clock& clock, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_language(language)
    , m_dictation(dictation)
    , m_history(history)
    , m_clipboard(clipboard)
    , m_clock(clock)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("menu-bar-panel"));
    setFixedWidth(260);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_state, &AppState::changed, this, &TrayPanel::rebuild);
    connect(&m_language, &LanguageManager::currentChanged, this, &TrayPanel::rebuild);
    if (m_dictation)
        connect(m_dictation, &DictationEngine::changed, this, &TrayPanel::rebuild);
    rebuild();
}

QString TrayPanel::t(const char* en, const char* ru) const
{
    return m_language.pick(QString::fromUtf8(en), QString::fromUtf8(ru));
}

QString TrayPanel::headerStatusText() const
{
    if (m_state.completedRecordingContext())
        return t("Saving transcript", "Сохраняем расшифровку");
    const RecorderState& recorder = m_state.recordingViewModel();
    if (recorder.phase() != RecordingPhase::idle)
        return recorder.statusTitle(m_language.current());
    return t("Ready", "Готово");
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

QString TrayPanel::hotkeyShortLabel(const QString& rawValue, bool russian)
{
    if (rawValue == QLatin1String("right_option"))
        return russian ? QStringLiteral("Alt справа") : QStringLiteral("Alt (Right)");
    if (rawValue == QLatin1String("left_option"))
        return russian ? QStringLiteral("Alt слева") : QStringLiteral("Alt (Left)");
    if (rawValue == QLatin1String("right_command"))
        return russian ? QStringLiteral("Super справа") : QStringLiteral("Super (Right)");
    if (rawValue == QLatin1String("fn"))
        return QStringLiteral("Fn");
    if (rawValue == QLatin1String("control_option"))
        return QStringLiteral("Ctrl+Alt");
    return rawValue;
}

QString TrayPanel::dictationHintText() const
{
    if (!m_dictation || !m_dictation->isEnabled())
        return t("Dictation is disabled", "Диктовка выключена");
    static const QStringList known { QStringLiteral("right_option"), QStringLiteral("left_option"),
        QStringLiteral("right_command"), QStringLiteral("fn"), QStringLiteral("control_option") };
    QString raw = m_dictation->hotkeyChoice();
    if (!known.contains(raw))
        raw = QStringLiteral("right_command");
    const QString label = hotkeyShortLabel(raw, m_language.isRussian());
    return m_language.pick(QStringLiteral("Hold ") + label + QStringLiteral(" to dictate"),
        QStringLiteral("Зажми ") + label + QStringLiteral(", чтобы диктовать"));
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

QPushButton* TrayPanel::commandRow(const QString& name, const QString& title, const QString& hint, bool enabled,
    std::function<void()> onClick, bool red)
{
    auto* button = new QPushButton(m_body);
    button->setObjectName(name);
    button->setFlat(true);
    button->setEnabled(enabled);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(16, 8, 16, 8);
    auto* titleLabel = new QLabel(title, button);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(design::body());
    if (red)
        titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(design::red().name()));
    auto* hintLabel = new QLabel(hint, button);
    hintLabel->setTextFormat(Qt::PlainText);
    hintLabel->setFont(design::caption());
    row->addWidget(titleLabel);
    row->addStretch(1);
    row->addWidget(hintLabel);
    button->setMinimumHeight(34);
    connect(button, &QPushButton::clicked, this, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

void TrayPanel::rebuild()
{
    if (m_body) {
        // A button of the old body may be the one calling: it goes after this turn.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_layout->addWidget(m_body);
    auto plain = [this](const QString& text, const char* name, const QFont& font) {
        auto* label = new QLabel(text, m_body);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        return label;
    };
    auto footerButton = [this](const QString& text, const char* name, std::function<void()> onClick) {
        auto* button = new QPushButton(design::escapeMnemonic(text), m_body);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        button->setFont(design::caption());
        connect(button, &QPushButton::clicked, this, [onClick = std::move(onClick)] {
            if (onClick)
                onClick();
        });
        return button;
    };

    if (!m_state.isAuthenticated()) {
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(
            plain(t("Not signed in", "Вход не выполнен"), "menu-bar-not-signed-in", design::subheadline()), 0,
            Qt::AlignHCenter);
        auto* open = new VellPrimaryButton(t("Open App", "Открыть приложение"), m_body);
        open->setObjectName(QStringLiteral("menu-bar-open-app"));
        connect(open, &QPushButton::clicked, this, [this] { m_actions.showMainWindow(); });
        column->addWidget(open);
        column->addWidget(new VellDivider(m_body));
        column->addWidget(footerButton(t("Quit", "Выйти"), "menu-bar-quit", m_actions.quit), 0, Qt::AlignHCenter);
        return;
    }

    const RecorderState& recorder = m_state.recordingViewModel();
    RecorderOperations* operations = recorder.operations();
    const bool active = m_state.isRecordingActive();

    auto* header = new QWidget(m_body);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 0);
    headerRow->setSpacing(8);
    auto* dot = new QLabel(header);
    dot->setObjectName(QStringLiteral("menu-bar-status-dot"));
    dot->setFixedSize(6, 6);
    dot->setProperty("recordingActive", active);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;")
                           .arg(active ? design::red().name() : design::textTertiary(palette()).name(QColor::HexArgb)));
    headerRow->addWidget(dot);
    auto* status = new QLabel(headerStatusText(), header);
    status->setObjectName(QStringLiteral("menu-bar-status"));
    status->setTextFormat(Qt::PlainText);
    status->setFont(design::subheadline());
    headerRow->addWidget(status);
    headerRow->addStretch(1);
    if (const auto duration = headerDurationText()) {
        auto* durationLabel = new QLabel(*duration, header);
        durationLabel->setObjectName(QStringLiteral("menu-bar-duration"));
        durationLabel->setFont(design::mono());
        headerRow->addWidget(durationLabel);
    }
    column->addWidget(header);

    auto* controls = new QVBoxLayout();
    controls->setSpacing(4);
    if (recorder.phase() != RecordingPhase::idle) {
        const bool paused = recorder.canResume();
        controls->addWidget(commandRow(QStringLiteral("menu-bar-pause-resume"),
            paused ? t("Resume Recording", "Продолжить запись") : t("Pause Recording", "Пауза"),
            QStringLiteral("Shift+Ctrl+P"), recorder.canPause() || recorder.canResume(), [this] {
                RecorderState& rec = m_state.recordingViewModel();
                if (RecorderOperations* ops = rec.operations())
                    startDetached(rec.canResume() ? ops->resumeRecording() : ops->pauseRecording());
            }));
        const bool recording = recorder.phase() == RecordingPhase::recording;
        QPointer<TrayPanel> self(this);
        controls->addWidget(commandRow(
            QStringLiteral("menu-bar-stop"),
            recording ? t("Stop Recording", "Остановить запись") : recorder.statusTitle(m_language.current()),
            QStringLiteral("Ctrl+R"), recording,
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
        auto* saving = plain(t("Saving Transcript", "Сохраняем расшифровку"), "menu-bar-saving", design::body());
        saving->setContentsMargins(16, 8, 16, 8);
        controls->addWidget(saving);
    } else {
        controls->addWidget(commandRow(QStringLiteral("menu-bar-record"), t("Record", "Записать"),
            QStringLiteral("Ctrl+N"), operations != nullptr, [this] {
                startDetached(m_state.startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
            }));
        controls->addWidget(commandRow(QStringLiteral("menu-bar-import"), t("Import Audio File", "Импорт аудиофайла"),
            QStringLiteral("Ctrl+I"), true, [this] {
                m_state.setPendingMainWindowAction(MainWindowAction::importAudioFile);
                m_actions.showMainWindow();
            }));
    }
    column->addLayout(controls);
    column->addWidget(new VellDivider(m_body));

    auto* recentHeader = new VellSectionHeader(t("Recent", "Недавние"), m_body);
    recentHeader->setContentsMargins(16, 0, 16, 0);
    column->addWidget(recentHeader);
    if (m_recent.empty()) {
        auto* none = plain(t("No recordings yet", "Записей пока нет"), "menu-bar-no-recordings", design::caption());
        none->setContentsMargins(16, 4, 16, 4);
        column->addWidget(none);
    }
    for (std::size_t i = 0; i < m_recent.size() && i < 3; ++i) {
        const Recording& recording = m_recent[i];
        const QString id = QString::fromStdString(recording.id);
        const QString title
            = recording.title ? QString::fromStdString(*recording.title) : t("Untitled", "Без названия");
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(recording.createdAt.time_since_epoch()).count(),
            Qt::UTC);
        auto* row = commandRow(QStringLiteral("menu-bar-recent-") + QString::number(i), title,
            design::formatDate(created, design::DateStyle::medium, design::DateStyle::none, m_language.current()), true,
            [this, id] {
                m_state.setSelectedRecordingFromMenu(id);
                m_actions.showMainWindow();
            });
        column->addWidget(row);
    }

    auto* dictationHeader = new VellSectionHeader(t("Dictation", "Диктовка"), m_body);
    dictationHeader->setContentsMargins(16, 0, 16, 0);
    column->addWidget(dictationHeader);
    if (m_history) {
        if (const auto entry = m_history->lastEntry()) {
            auto* copy
                = commandRow(QStringLiteral("menu-bar-last-dictation"), entry->cleanedText.value_or(entry->rawText),
                    m_lastDictationCopied ? QStringLiteral("✓") : QString(), true, [this] { copyLastDictation(); });
            copy->setToolTip(t("Copy last dictation to clipboard", "Скопировать последнюю диктовку"));
            copy->setProperty("copied", m_lastDictationCopied);
            column->addWidget(copy);
        }
    }
    auto* hint = plain(dictationHintText(), "menu-bar-dictation-hint", design::caption());
    hint->setContentsMargins(16, 4, 16, 4);
    column->addWidget(hint);
    column->addWidget(new VellDivider(m_body));

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(16, 0, 16, 16);
    footer->addWidget(footerButton(t("Open App", "Открыть приложение"), "menu-bar-open-app", m_actions.showMainWindow));
    footer->addWidget(footerButton(t("Settings", "Настройки"), "menu-bar-settings", [this] {
        m_state.setPendingMainWindowAction(MainWindowAction::settings);
        m_actions.showMainWindow();
    }));
    footer->addStretch(1);
    footer->addWidget(footerButton(t("Quit", "Выйти"), "menu-bar-quit", m_actions.quit));
    column->addLayout(footer);
    adjustSize();
}

} // namespace vell
