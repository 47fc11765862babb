#include "Companion/CompanionView.h"

#include "Audio/ReadAloudController.h"
#include "Audio/SpeechTTSProvider.h"
#include "Client/AssistantClient.h"
#include "Companion/CompanionPresenter.h"
#include "Companion/CompanionSymbols.h"
#include "Companion/CompanionText.h"
#include "Companion/FlowLayout.h"
#include "Companion/StreamingTextView.h"
#include "Companion/SuggestionButton.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Foundation/TransportError.h"
#include "UI/StyleRole.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <utility>

namespace vell {

namespace text = companiontext;

// The running turn: cancelling it stops its loop and aborts its reply.
struct CompanionView::Turn {
    CancellationSource cancellation;
    AsyncStream<CompanionStreamEvent> stream;

    void cancel()
    {
        cancellation.cancel();
        stream = AsyncStream<CompanionStreamEvent>();
    }
};

namespace {

QCoro::Task<void> runToEnd(QCoro::Task<void> task)
{
    auto result = co_await captured(std::move(task));
    (void)result; // every operation of the panel reports its own failures
}

// Starts a task that nobody awaits; its frame lives until it ends.
void startTask(QCoro::Task<void> task)
{
    [[maybe_unused]] auto running = runToEnd(std::move(task));
}

// How long the turn handles buffered events before the event loop runs.
// Taking an event only appends to the answer's text, so a turn keeps up
// with whatever the network delivers and the stream's buffer never backs up.
constexpr qint64 kEventSliceMs = 4;
// How much new answer text one update lays out at most; the rest follows on
// the next turns, so a burst (a long answer that arrived at once) is shown a
// frame's worth at a time instead of in one long turn.
constexpr qsizetype kCharsPerUpdate = 4096;

// Resumes the awaiting coroutine at the next turn of the event loop.
struct NextTurnOfTheEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); });
    }
    void await_resume() const noexcept { }
};

NextTurnOfTheEventLoop nextTurnOfTheEventLoop()
{
    return {};
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (const TransportError& transport) {
        return transport.isCancellation();
    } catch (...) {
        return false;
    }
}

QString qs(const std::string& value)
{
    return QString::fromStdString(value);
}

QLabel* plainLabel(const QString& value, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    return label;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("vell-divider"));
    line->setFixedHeight(1);
    return line;
}

QIcon symbol(const QString& name)
{
    return companionsymbols::symbol(name);
}

// The header and the composer: a row at most the content's width, padded 24
// points left and right and 16 above and below.
QHBoxLayout* contentRow(QWidget* bar, int spacing)
{
    bar->setMaximumWidth(CompanionView::kContentMaxWidth);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(spacing);
    return row;
}

// Adds a bar centred in `into` at the width it is offered, up to its maximum:
// an aligned item would get only its preferred width. The bar takes all the
// width until it reaches its maximum, and only then do the two sides share
// what is left (a stretch on them would take its share of a narrow panel).
void addCentred(QBoxLayout* into, QWidget* bar)
{
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->setSpacing(0);
    centred->addStretch(0);
    centred->addWidget(bar, 1);
    centred->addStretch(0);
    into->addLayout(centred);
}

// The secondary colour of symbols that are not tinted with the accent.
QColor secondaryColor(const QWidget* widget)
{
    return widget->palette().color(QPalette::PlaceholderText);
}

const std::array<const char*, 4> kSuggestions {
    QT_TRANSLATE_NOOP("CompanionView", "Find what I promised this week."),
    QT_TRANSLATE_NOOP("CompanionView", "Summarize my last meeting and suggest next steps."),
    QT_TRANSLATE_NOOP("CompanionView", "Remember that I prefer short weekly launch updates."),
    QT_TRANSLATE_NOOP("CompanionView", "Open the source I need to continue this task."),
};

} // namespace

CompanionView::CompanionView(APIClient* apiClient, std::vector<Recording> recordings,
    std::optional<QString> initialChatId, bool showsConversationSwitcher, std::function<void()> onVoiceInput,
    Services services, QWidget* parent)
    : QWidget(parent)
    , m_apiClient(apiClient)
    , m_recordings(std::move(recordings))
    , m_onVoiceInput(std::move(onVoiceInput))
    , m_initialChatId(std::move(initialChatId))
    , m_showsConversationSwitcher(showsConversationSwitcher)
    , m_accent(palette().color(QPalette::Highlight))
    , m_services(std::move(services))
{
    if (!m_services.speech)
        m_services.speech = std::make_shared<SpeechTTSProvider>(nullptr, QStringLiteral("en-US"), 0.0);
    if (!m_services.presenter)
        m_services.presenter = std::make_shared<DialogCompanionPresenter>();
    if (!m_services.now)
        m_services.now
            = [] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); };
    if (!m_services.defaults)
        m_services.defaults = &Defaults::standard();
    m_readAloud = std::make_unique<ReadAloudController>(m_services.speech);
    setObjectName(QStringLiteral("vell-companion-view"));
    buildWidgets();
    markDirty(dirtyAll);
}

CompanionView::~CompanionView()
{
    if (m_turnTask)
        m_turnTask->cancel();
}

bool CompanionView::isRussian() const
{
    return text::isRussian(m_locale);
}

void CompanionView::setLocaleIdentifier(const QString& identifier)
{
    m_locale = identifier;
    retranslate();
    markDirty(dirtyAll);
}

void CompanionView::setCompanionAccentColor(const QColor& color)
{
    m_accent = color;
    markDirty(dirtyAll);
}

void CompanionView::setInitialChatId(std::optional<QString> id)
{
    const bool changed = id != m_initialChatId;
    m_initialChatId = std::move(id);
    if (changed && m_initialChatId)
        startTask(openChat(*m_initialChatId));
}

QString CompanionView::input() const
{
    return m_editor->toPlainText();
}

void CompanionView::setInput(const QString& value)
{
    m_editor->setPlainText(value);
    markDirty(dirtyComposer);
}

bool CompanionView::speakAnswers() const
{
    return m_services.defaults->boolValue(kSpeakAnswersKey);
}

void CompanionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimised is no new appearance.
    if (m_onScreen)
        return;
    m_onScreen = true;
    m_appearance.emplace();
    startTask(loadInitialChats());
}

void CompanionView::fitHeader()
{
    // The title keeps its width; where the row would be wider than the
    // panel, New thread gives way first and shows its icon alone (its name
    // and tooltip stay), so nothing of the header runs past the edge.
    QWidget* header = m_newChat->parentWidget();
    m_newChat->setText(m_newChatTitle);
    m_newChat->setMinimumWidth(0);
    const int iconOnly = m_newChat->iconSize().width() + 2 * 12 + 2;
    m_newChat->setMinimumWidth(iconOnly);
    // The row is centred across the whole panel: the panel's width is what
    // it may take.
    if (header->layout()->sizeHint().width() > std::min(width(), kContentMaxWidth))
        m_newChat->setText(QString());
}

bool CompanionView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_newChat && watched == m_newChat->parentWidget()
        && ((event->type() == QEvent::Resize
                && static_cast<QResizeEvent*>(event)->oldSize().width()
                    != static_cast<QResizeEvent*>(event)->size().width())
            || event->type() == QEvent::Show))
        fitHeader();
    if (watched == m_list && event->type() == QEvent::Resize) {
        // Each suggestion keeps its own size and wraps its words where it
        // would be wider than the list leaves it, the scroll bar's room kept
        // whether it shows or not, so that it never changes the lines.
        const auto* margins = m_list->widget() ? m_list->widget()->layout() : nullptr;
        const int sides = margins ? margins->contentsMargins().left() + margins->contentsMargins().right() : 0;
        const int room = std::min(m_list->width(), kContentMaxWidth) - sides
            - m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
        for (SuggestionButton* suggestion : m_suggestions->findChildren<SuggestionButton*>())
            suggestion->setLineLimit(room);
    }
    return QWidget::eventFilter(watched, event);
}

void CompanionView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_onScreen || isVisible())
        return;
    m_onScreen = false;
    if (m_appearance)
        m_appearance->cancel();
    // The turn stops as by Stop, but an answer already being read aloud goes on.
    if (m_turnTask) {
        m_turnTask->cancel();
        m_turnTask.reset();
        clearStreaming();
        m_stage = TurnStage::idle;
        markDirty(dirtyStream | dirtyComposer);
    }
}

// MARK: - Threads

QCoro::Task<void> CompanionView::loadInitialChats()
{
    if (!m_showsConversationSwitcher && m_initialChatId) {
        const QString id = *m_initialChatId;
        m_activeChatId = id;
        co_await openChat(id);
        co_return;
    }
    auto alive = m_lifetime.alive();
    const CancellationToken appearance = m_appearance ? m_appearance->token() : CancellationToken();
    auto list = co_await captured(m_apiClient->assistant().listCompanionChats(std::nullopt, std::nullopt));
    if (!alive || appearance.isCancelled())
        co_return;
    if (list.failed()) {
        setError(list.error());
        co_return;
    }
    applyChatList(std::move(list).value().chats);
    if (!m_chats.empty() && m_activeChatId) {
        const QString id = *m_activeChatId;
        co_await openChat(id);
    }
}

void CompanionView::applyChatList(std::vector<CompanionConversation> list)
{
    m_chats = std::move(list);
    const auto listed = [this](const QString& id) {
        return std::any_of(m_chats.begin(), m_chats.end(), [&](const auto& chat) { return qs(chat.id) == id; });
    };
    if (m_initialChatId && listed(*m_initialChatId))
        m_activeChatId = m_initialChatId;
    else if (!m_chats.empty())
        m_activeChatId = qs(m_chats.front().id);
    markDirty(dirtyChats);
}

QCoro::Task<void> CompanionView::openChat(QString id)
{
    m_activeChatId = id;
    m_messages.clear();
    markDirty(dirtyChats | dirtyMessages);
    auto alive = m_lifetime.alive();
    auto detail = co_await captured(m_apiClient->assistant().getCompanionChat(id, std::nullopt, std::nullopt));
    if (!alive)
        co_return;
    // A reply for a thread that is no longer open is dropped, so that one
    // thread's messages never show under another.
    if (m_activeChatId != id)
        co_return;
    if (detail.failed()) {
        setError(detail.error());
        co_return;
    }
    m_messages = std::move(detail).value().messages;
    markDirty(dirtyMessages);
}

QCoro::Task<void> CompanionView::startNewChat()
{
    auto alive = m_lifetime.alive();
    auto created = co_await captured(m_apiClient->assistant().createCompanionChat(std::nullopt));
    if (!alive)
        co_return;
    if (created.failed()) {
        setError(created.error());
        co_return;
    }
    CompanionConversation chat = std::move(created).value();
    m_activeChatId = qs(chat.id);
    m_chats.insert(m_chats.begin(), std::move(chat));
    m_messages.clear();
    markDirty(dirtyChats | dirtyMessages);
}

void CompanionView::upsertChat(const CompanionConversation& chat)
{
    auto found = std::find_if(m_chats.begin(), m_chats.end(), [&](const auto& c) { return c.id == chat.id; });
    if (found != m_chats.end())
        *found = chat;
    else
        m_chats.insert(m_chats.begin(), chat);
    markDirty(dirtyChats);
}

QString CompanionView::threadDisplayTitle(const CompanionConversation& chat) const
{
    const QString title = qs(chat.title.value_or(std::string())).trimmed();
    if (!title.isEmpty())
        return title;
    //: Assistant chat: followed by " · " and a date, the title of an untitled conversation
    return text::texts(isRussian()).translate("CompanionView", "Thread") + QStringLiteral(" · ")
        + text::shortDateTime(chat.lastMessageAt.value_or(chat.createdAt), m_locale);
}

QString CompanionView::relativeDateText(Timestamp date) const
{
    return text::relativeDate(date, m_services.now(), isRussian());
}

void CompanionView::beginRename(const CompanionConversation& chat)
{
    m_renameField->setText(threadDisplayTitle(chat));
    m_renamingChat = chat;
    openRenameSheet();
}

QCoro::Task<void> CompanionView::saveRename(CompanionConversation chat)
{
    const QString title = m_renameField->text().trimmed();
    if (title.isEmpty())
        co_return;
    m_isRenamingChat = true;
    markDirty(dirtyComposer);
    auto alive = m_lifetime.alive();
    const QString id = qs(chat.id);
    auto updated = co_await captured(
        m_apiClient->assistant().updateCompanionChat(id, title, std::nullopt, std::nullopt, std::nullopt));
    if (!alive)
        co_return;
    m_isRenamingChat = false;
    markDirty(dirtyComposer);
    if (updated.failed()) {
        setError(updated.error());
        co_return;
    }
    upsertChat(updated.value());
    closeRenameSheet();
}

void CompanionView::confirmDelete(const CompanionConversation& chat)
{
    m_deletingChat = chat;
    const bool ru = isRussian();
    const QString title = threadDisplayTitle(chat);
    const QString message = text::texts(ru).translate("CompanionView", "This removes “%1” from Vell.").arg(title);
    QPointer<CompanionView> self(this);
    m_services.presenter->confirmDelete(this, text::texts(ru).translate("CompanionView", "Delete thread?"), message,
        //: Assistant chat: button of the delete question that deletes the conversation
        text::texts(ru).translate("CompanionView", "Delete"),
        /*: Assistant chat: button of the delete question that keeps the conversation */
        text::texts(ru).translate("CompanionView", "Cancel"), [self, chat](bool remove) {
            if (!self)
                return;
            self->m_deletingChat.reset();
            if (remove)
                startTask(self->deleteChat(chat));
        });
}

QCoro::Task<void> CompanionView::deleteChat(CompanionConversation chat)
{
    const QString id = qs(chat.id);
    if (m_activeChatId == id)
        stop();
    auto alive = m_lifetime.alive();
    auto removed = co_await captured(m_apiClient->assistant().deleteCompanionChat(id));
    if (!alive)
        co_return;
    if (removed.failed()) {
        setError(removed.error());
        co_return;
    }
    m_deletingChat.reset();
    std::erase_if(m_chats, [&](const auto& c) { return c.id == chat.id; });
    markDirty(dirtyChats);
    if (m_activeChatId == id) {
        m_messages.clear();
        m_activeChatId.reset();
        markDirty(dirtyMessages);
        if (!m_chats.empty()) {
            const QString first = qs(m_chats.front().id);
            co_await openChat(first);
        }
    }
}

// MARK: - Turn

QCoro::Task<void> CompanionView::send()
{
    const QString trimmed = input().trimmed();
    if (trimmed.isEmpty())
        co_return;
    setInput(QString());
    m_errorMessage.reset();
    if (m_turnTask) {
        m_turnTask->cancel();
        m_turnTask.reset();
    }
    stopSpeaking();
    m_stage = TurnStage::searching;
    clearStreaming();
    markDirty(dirtyStream | dirtyComposer | dirtyError);
    // The turn is held from here on, so that Stop (or leaving the screen)
    // while its thread is being created ends it before anything is sent.
    auto turn = std::make_shared<Turn>();
    m_turnTask = turn;

    QString chatId;
    if (!m_activeChatId) {
        auto alive = m_lifetime.alive();
        auto created = co_await captured(m_apiClient->assistant().createCompanionChat(std::nullopt));
        if (!alive)
            co_return;
        const bool stopped = turn->cancellation.isCancelled();
        // A newer send cancelled this one: that send has the composer now.
        const bool superseded = m_turnTask && m_turnTask != turn;
        if (m_turnTask == turn && (created.failed() || stopped))
            m_turnTask.reset();
        if (stopped) {
            // Nothing was sent: the thread (when made) is kept and listed,
            // and the text goes back unless something new was typed.
            if (!created.failed()) {
                CompanionConversation chat = std::move(created).value();
                if (!m_activeChatId)
                    m_activeChatId = qs(chat.id);
                m_chats.insert(m_chats.begin(), std::move(chat));
                markDirty(dirtyChats);
            }
            if (!superseded && input().isEmpty())
                setInput(trimmed);
            co_return;
        }
        if (created.failed()) {
            setError(created.error());
            m_stage = TurnStage::idle;
            // Nothing typed is lost: the text goes back unless something new
            // was typed meanwhile.
            if (input().isEmpty())
                setInput(trimmed);
            markDirty(dirtyStream | dirtyComposer);
            co_return;
        }
        CompanionConversation chat = std::move(created).value();
        chatId = qs(chat.id);
        m_activeChatId = chatId;
        m_chats.insert(m_chats.begin(), std::move(chat));
        m_messages.clear();
        markDirty(dirtyChats);
    } else {
        chatId = *m_activeChatId;
    }

    CompanionMessage local;
    local.id = "local-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    local.role = CompanionMessageRole::user;
    local.content = CompanionMessageContent::text(trimmed.toStdString());
    local.createdAt = m_services.now();
    m_messages.push_back(std::move(local));
    markDirty(dirtyMessages);

    startTask(runTurn(turn, chatId, trimmed));
}

QCoro::Task<void> CompanionView::runTurn(std::shared_ptr<Turn> turn, QString chatId, QString message)
{
    auto alive = m_lifetime.alive();
    const CancellationToken token = turn->cancellation.token();
    // A cancelled turn changes nothing after any await.
    const auto ended = [&] { return !alive || token.isCancelled(); };
    struct Finished {
        CompanionView* view;
        LifetimeGuard::Alive alive;
        ~Finished()
        {
            if (alive)
                Q_EMIT view->turnFinished();
        }
    } finished { this, alive };

    const QStringList capabilities { QStringLiteral("actions_v1") };
    const QDateTime date = QDateTime::currentDateTime();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    auto opened = co_await captured(m_apiClient->assistant().sendCompanionMessage(
        chatId, message, std::nullopt, std::nullopt, capabilities, date, zone));
    if (ended())
        co_return;
    if (opened.failed()) {
        applyTurnFailure(opened.error());
        co_return;
    }
    turn->stream = std::move(opened).value();
    // Events already buffered are taken without waiting; after a few
    // milliseconds of them the loop lets the event loop run (the widgets
    // update, Stop and typing are served) before it goes on.
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        if (slice.elapsed() >= kEventSliceMs) {
            co_await nextTurnOfTheEventLoop();
            if (ended())
                co_return;
            slice.restart();
        }
        auto next = co_await captured(turn->stream.next());
        if (ended())
            co_return;
        if (next.failed()) {
            setError(next.error());
            break;
        }
        if (!next.value())
            break;
        const CompanionStreamEvent& event = *next.value();
        apply(event);
        if (event.as<CompanionStreamEvent::Done>())
            break;
    }
    turn->stream = AsyncStream<CompanionStreamEvent>();

    if (speakAnswers() && !m_streamingText.isEmpty())
        startTask(speakAnswer(m_streamingText.toString()));

    auto detail = co_await captured(m_apiClient->assistant().getCompanionChat(chatId, std::nullopt, std::nullopt));
    if (ended())
        co_return;
    if (detail.failed()) {
        applyTurnFailure(detail.error());
        co_return;
    }
    // The turn's thread becomes the open one together with its messages.
    m_activeChatId = chatId;
    m_messages = std::move(detail).value().messages;
    markDirty(dirtyMessages | dirtyChats);

    auto list = co_await captured(m_apiClient->assistant().listCompanionChats(std::nullopt, std::nullopt));
    if (ended())
        co_return;
    if (list.failed()) {
        setError(list.error());
    } else {
        m_chats = std::move(list).value().chats;
        m_activeChatId = chatId;
        markDirty(dirtyChats);
    }
    clearStreaming();
    m_stage = TurnStage::idle;
    markDirty(dirtyStream | dirtyComposer);
}

void CompanionView::apply(const CompanionStreamEvent& event)
{
    using E = CompanionStreamEvent;
    std::visit(
        [this](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, E::ToolCall>) {
                m_streamingToolNotes.append(
                    qs(value.tool) + QStringLiteral(" (") + qs(value.callId) + QStringLiteral(")…"));
                markDirty(dirtyStream);
            } else if constexpr (std::is_same_v<T, E::ToolResult>) {
                const QString callId = qs(value.callId);
                for (QString& note : m_streamingToolNotes) {
                    if (note.contains(callId)) {
                        note += QStringLiteral(" → ") + qs(value.summary);
                        markDirty(dirtyStream);
                        break;
                    }
                }
            } else if constexpr (std::is_same_v<T, E::Token>) {
                m_streamingText.append(qs(value.text));
                if (!m_streamingText.isEmpty())
                    m_stage = TurnStage::composing;
                markDirty(dirtyStream | dirtyComposer);
            } else if constexpr (std::is_same_v<T, CompanionStreamCitation>) {
                const bool repeated = std::any_of(
                    m_streamingCitations.begin(), m_streamingCitations.end(), [&](const CompanionStreamCitation& c) {
                        return c.index == value.index && c.segmentId == value.segmentId
                            && c.spanStart == value.spanStart;
                    });
                if (!repeated) {
                    m_streamingCitations.push_back(value);
                    markDirty(dirtyStream);
                }
            } else if constexpr (std::is_same_v<T, CompanionActionProposal>) {
                m_streamingToolNotes.append(
                    text::texts(isRussian()).translate("CompanionView", "Approval needed: ") + qs(value.tool));
                markDirty(dirtyStream);
            } else if constexpr (std::is_same_v<T, E::ActionResult>) {
                m_streamingToolNotes.append(QStringLiteral("Action ") + qs(value.status));
                markDirty(dirtyStream);
            } else if constexpr (std::is_same_v<T, E::Done>) {
                m_stage = TurnStage::idle;
                markDirty(dirtyStream | dirtyComposer);
            } else if constexpr (std::is_same_v<T, E::Error>) {
                m_errorMessage = qs(value.message);
                markDirty(dirtyError);
            }
        },
        event.value());
}

void CompanionView::applyTurnFailure(const std::exception_ptr& error)
{
    if (isCancellation(error))
        return;
    setError(error);
    m_stage = TurnStage::idle;
    markDirty(dirtyStream | dirtyComposer);
}

void CompanionView::stop()
{
    if (m_turnTask) {
        m_turnTask->cancel();
        m_turnTask.reset();
    }
    stopSpeaking();
    clearStreaming();
    m_stage = TurnStage::idle;
    markDirty(dirtyStream | dirtyComposer);
}

void CompanionView::clearStreaming()
{
    m_streamingText.clear();
    m_streamTextChars = -1;
    m_streamingCitations.clear();
    m_streamingToolNotes.clear();
    markDirty(dirtyStream);
}

void CompanionView::setError(const std::exception_ptr& error)
{
    // Only the formatter's sentences reach the screen, never a status reason or a socket message.
    m_errorMessage = UserFacingErrorFormatter::message(error, UserFacingErrorContext::generic);
    markDirty(dirtyError);
}

void CompanionView::stopSpeaking()
{
    m_readAloud->cancel();
}

QCoro::Task<void> CompanionView::speakAnswer(QString answer)
{
    // The controller outlives nothing here: it is the panel's, so the panel
    // keeps a guard and the controller is reached only while it exists.
    auto alive = m_lifetime.alive();
    ReadAloudController* controller = m_readAloud.get();
    controller->reset();
    co_await controller->feed(answer);
    if (!alive)
        co_return;
    co_await controller->finish();
}

void CompanionView::toggleSpeakAnswers()
{
    const bool on = !speakAnswers();
    m_services.defaults->setValue(kSpeakAnswersKey, on);
    if (!on)
        stopSpeaking();
    markDirty(dirtyHeader);
}

// MARK: - Widgets

void CompanionView::buildWidgets()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    addCentred(root, buildHeader());
    root->addWidget(divider(this));

    // Chat area: sidebar, then the chat column.
    auto* area = new QHBoxLayout();
    area->setSpacing(0);
    m_sidebar = new QScrollArea(this);
    m_sidebar->setObjectName(QStringLiteral("vell-chat-sidebar"));
    m_sidebar->setFixedWidth(280);
    m_sidebar->setWidgetResizable(true);
    m_sidebar->setVisible(false);
    m_sidebarRule = new QWidget(this);
    m_sidebarRule->setObjectName(QStringLiteral("vell-chat-sidebar-rule"));
    m_sidebarRule->setFixedWidth(1);
    m_sidebarRule->setVisible(false);
    area->addWidget(m_sidebar);
    area->addWidget(m_sidebarRule);

    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("vell-message-list"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(m_list);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 16, 24, 16);
    stack->setSpacing(0);

    stack->addWidget(buildEmptyState(content));

    m_rows = new QWidget(content);
    m_rows->setObjectName(QStringLiteral("vell-message-rows"));
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    stack->addWidget(m_rows);

    stack->addWidget(buildStreamRow(content));

    m_error = plainLabel(QString(), content);
    m_error->setObjectName(QStringLiteral("vell-error-text"));
    m_error->setWordWrap(true);
    stack->addWidget(m_error);
    m_bottomAnchor = new QWidget(content);
    m_bottomAnchor->setObjectName(QStringLiteral("bottomAnchor"));
    m_bottomAnchor->setFixedHeight(1);
    stack->addWidget(m_bottomAnchor);
    stack->addStretch(1);
    content->setMaximumWidth(kContentMaxWidth);
    m_list->setWidget(content);
    m_list->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_list->installEventFilter(this);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The user scrolled: a scroll to the end still waiting for the list's
        // new height is dropped, so it cannot pull the list down later.
        if (!m_scrollingToEnd)
            m_scrollPending = false;
        updateNearBottom();
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (std::exchange(m_scrollPending, false))
            moveToEnd();
        updateNearBottom();
    });
    column->addWidget(m_list, 1);
    column->addWidget(divider(this));

    addCentred(column, buildComposer());
    area->addLayout(column, 1);
    root->addLayout(area, 1);

    buildRenameSheet();
    retranslate();
}

// The header: the icon, the title, read-aloud, the chats toggle and New.
QWidget* CompanionView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* headerRow = contentRow(header, 12);
    m_icon = new QLabel(header);
    m_icon->setObjectName(QStringLiteral("vell-header-icon"));
    m_icon->setFixedSize(28, 28);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = plainLabel(QString(), header);
    m_title->setObjectName(QStringLiteral("vell-header-title"));
    ui::setStyleState(m_title, ui::kTextStyleProperty, QStringLiteral("title3"));
    m_speakToggle = new QToolButton(header);
    m_speakToggle->setObjectName(QStringLiteral("vell-speak-toggle-button"));
    connect(m_speakToggle, &QToolButton::clicked, this, [this] { toggleSpeakAnswers(); });
    headerRow->addWidget(m_icon);
    headerRow->addWidget(m_title);
    headerRow->addStretch(1);
    headerRow->addWidget(m_speakToggle);
    if (m_showsConversationSwitcher) {
        m_chatsToggle = new QPushButton(header);
        m_chatsToggle->setObjectName(QStringLiteral("vell-toggle-chats-button"));
        m_chatsToggle->setIcon(symbol(QStringLiteral("bubble.left.and.bubble.right")));
        connect(m_chatsToggle, &QPushButton::clicked, this, [this] {
            m_showChats = !m_showChats;
            markDirty(dirtyHeader | dirtyChats);
        });
        headerRow->addWidget(m_chatsToggle);
    }
    m_newChat = new QPushButton(header);
    m_newChat->setObjectName(QStringLiteral("vell-new-chat-button"));
    m_newChat->setIcon(symbol(QStringLiteral("plus")));
    m_newChat->setDefault(true);
    connect(m_newChat, &QPushButton::clicked, this, [this] { startTask(startNewChat()); });
    headerRow->addWidget(m_newChat);
    header->installEventFilter(this);
    return header;
}

// What an empty thread shows: its title, subtitle and suggestions.
QWidget* CompanionView::buildEmptyState(QWidget* content)
{
    m_emptyState = new QWidget(content);
    m_emptyState->setObjectName(QStringLiteral("vell-empty-state"));
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 24, 0, 24);
    empty->setSpacing(14);
    m_emptyTitle = plainLabel(QString(), m_emptyState);
    m_emptyTitle->setWordWrap(true);
    // The page's title, in the serif face every page title shares.
    ui::setStyleState(m_emptyTitle, ui::kTextStyleProperty, QStringLiteral("title2"));
    m_emptySubtitle = plainLabel(QString(), m_emptyState);
    m_emptySubtitle->setWordWrap(true);
    // The suggestions read in the subtitle's type, the callout's.
    ui::setStyleState(m_emptySubtitle, ui::kTextStyleProperty, QStringLiteral("callout"));
    m_suggestions = new QWidget(m_emptyState);
    auto* flow = new FlowLayout(m_suggestions, 6);
    for (std::size_t i = 0; i < kSuggestions.size(); ++i) {
        auto* button = new SuggestionButton(m_suggestions);
        button->setObjectName(QStringLiteral("vell-suggestion-%1").arg(i + 1));
        ui::setStyleState(button, ui::kTextStyleProperty, QStringLiteral("callout"));
        button->setProperty("controlSize", QStringLiteral("small"));
        connect(button, &QPushButton::clicked, this,
            [this, i] { setInput(text::texts(isRussian()).translate("CompanionView", kSuggestions[i])); });
        flow->addWidget(button);
    }
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptySubtitle);
    empty->addWidget(m_suggestions);
    return m_emptyState;
}

// The row the answer being streamed grows in.
QWidget* CompanionView::buildStreamRow(QWidget* content)
{
    m_streamRow = makeMessageRow(QStringLiteral("Vell"), QString(), QString(), true, false, {});
    m_streamRow->setObjectName(QStringLiteral("streaming"));
    m_streamRow->setParent(content);
    // The streamed text grows at its end: a view that appends takes the label's place.
    auto* rowText = m_streamRow->findChild<QLabel*>(QStringLiteral("vell-message-text"));
    m_streamText = new StreamingTextView(rowText->parentWidget());
    m_streamText->setObjectName(QStringLiteral("vell-message-text"));
    m_streamText->setFont(rowText->font());
    delete rowText->parentWidget()->layout()->replaceWidget(rowText, m_streamText);
    delete rowText;
    m_streamDate = m_streamRow->findChild<QLabel*>(QStringLiteral("vell-message-date"));
    m_streamChips = m_streamRow->findChild<QWidget*>(QStringLiteral("vell-citation-chips"));
    m_streamNotes = plainLabel(QString(), m_streamRow);
    m_streamNotes->setObjectName(QStringLiteral("vell-tool-notes"));
    m_streamNotes->setVisible(false);
    if (auto* bubble = m_streamText->parentWidget(); bubble && bubble->layout())
        bubble->layout()->addWidget(m_streamNotes);
    return m_streamRow;
}

// The message field with the voice, Send and Stop buttons.
QWidget* CompanionView::buildComposer()
{
    auto* composer = new QWidget(this);
    auto* composerRow = contentRow(composer, 10);
    m_editor = new QPlainTextEdit(composer);
    m_editor->setObjectName(QStringLiteral("vell-message-editor"));
    // Tab goes on to the voice and Send buttons rather than into the message.
    m_editor->setTabChangesFocus(true);
    m_editor->setMinimumHeight(48);
    m_editor->setMaximumHeight(112);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { markDirty(dirtyComposer); });
    m_voice = new QToolButton(composer);
    m_voice->setObjectName(QStringLiteral("vell-voice-input-button"));
    m_voice->setIcon(symbol(QStringLiteral("mic.fill")));
    connect(m_voice, &QToolButton::clicked, this, [this] {
        m_editor->setFocus();
        if (m_onVoiceInput)
            m_onVoiceInput();
    });
    m_sendButton = new QPushButton(composer);
    m_sendButton->setObjectName(QStringLiteral("vell-send-button"));
    m_sendButton->setMinimumWidth(96);
    ui::setStyleRole(m_sendButton, QStringLiteral("prominent-button"));
    m_sendButton->setIcon(symbol(QStringLiteral("paperplane.fill")));
    connect(m_sendButton, &QPushButton::clicked, this, [this] { startTask(send()); });
    m_stopButton = new QPushButton(composer);
    m_stopButton->setObjectName(QStringLiteral("vell-stop-button"));
    m_stopButton->setMinimumWidth(88);
    m_stopButton->setIcon(symbol(QStringLiteral("stop.fill")));
    connect(m_stopButton, &QPushButton::clicked, this, [this] { stop(); });
    composerRow->addWidget(m_editor, 1, Qt::AlignBottom);
    composerRow->addWidget(m_voice, 0, Qt::AlignBottom);
    composerRow->addWidget(m_sendButton, 0, Qt::AlignBottom);
    composerRow->addWidget(m_stopButton, 0, Qt::AlignBottom);
    return composer;
}

// The sheet that renames a chat.
void CompanionView::buildRenameSheet()
{
    m_renameSheet = new QDialog(this);
    m_renameSheet->setObjectName(QStringLiteral("vell-rename-sheet"));
    m_renameSheet->setMinimumWidth(620);
    auto* sheet = new QVBoxLayout(m_renameSheet);
    sheet->setContentsMargins(22, 22, 22, 22);
    sheet->setSpacing(18);
    m_renameTitle = plainLabel(QString(), m_renameSheet);
    m_renameField = new QLineEdit(m_renameSheet);
    m_renameField->setObjectName(QStringLiteral("vell-rename-chat-field"));
    connect(m_renameField, &QLineEdit::textChanged, this, [this] { markDirty(dirtyComposer); });
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_renameCancel = new QPushButton(m_renameSheet);
    m_renameCancel->setObjectName(QStringLiteral("vell-rename-chat-cancel-button"));
    m_renameSave = new QPushButton(m_renameSheet);
    m_renameSave->setObjectName(QStringLiteral("vell-rename-chat-save-button"));
    m_renameSave->setDefault(true);
    buttons->addWidget(m_renameCancel);
    buttons->addWidget(m_renameSave);
    sheet->addWidget(m_renameTitle);
    sheet->addWidget(m_renameField);
    sheet->addLayout(buttons);
    connect(m_renameCancel, &QPushButton::clicked, this, [this] { closeRenameSheet(); });
    connect(m_renameSheet, &QDialog::rejected, this, [this] { closeRenameSheet(); });
    connect(m_renameSave, &QPushButton::clicked, this, [this] {
        if (m_renamingChat && m_renameSave->isEnabled())
            startTask(saveRename(*m_renamingChat));
    });
}

void CompanionView::openRenameSheet()
{
    markDirty(dirtyComposer);
    m_services.presenter->showSheet(m_renameSheet);
}

void CompanionView::closeRenameSheet()
{
    if (!m_renamingChat)
        return;
    m_renamingChat.reset();
    m_services.presenter->hideSheet(m_renameSheet);
}

void CompanionView::retranslate()
{
    const bool ru = isRussian();
    m_title->setText(text::texts(ru).translate("CompanionView", "Ask Vell"));
    m_newChatTitle = text::texts(ru).translate("CompanionView", "New thread");
    m_newChat->setAccessibleName(m_newChatTitle);
    fitHeader();
    m_newChat->setToolTip(text::texts(ru).translate("CompanionView", "New Vell thread"));
    m_emptyTitle->setText(text::texts(ru).translate("CompanionView", "What should Vell do?"));
    m_emptySubtitle->setText(
        text::texts(ru).translate("CompanionView", "Search, remember, plan, or act across your Inbox."));
    const auto suggestionButtons = m_suggestions->findChildren<SuggestionButton*>();
    for (std::size_t i = 0; i < kSuggestions.size() && i < static_cast<std::size_t>(suggestionButtons.size()); ++i)
        suggestionButtons[static_cast<qsizetype>(i)]->setSuggestion(
            text::texts(ru).translate("CompanionView", kSuggestions[i]));
    m_editor->setPlaceholderText(
        text::texts(ru).translate("CompanionView", "Ask Vell to search, remember, plan, or act..."));
    m_editor->setAccessibleName(text::texts(ru).translate("CompanionView", "Message to Vell"));
    m_voice->setToolTip(text::texts(ru).translate("CompanionView", "Dictate your message"));
    //: Assistant chat: button that sends the question (a verb)
    m_sendButton->setText(text::texts(ru).translate("CompanionView", "Ask"));
    //: Assistant chat: button that stops the answer being written
    m_stopButton->setText(text::texts(ru).translate("CompanionView", "Stop"));
    m_renameTitle->setText(text::texts(ru).translate("CompanionView", "Rename thread"));
    m_renameField->setPlaceholderText(text::texts(ru).translate("CompanionView", "Thread name"));
    //: Assistant chat: rename sheet, button that closes it without a change
    m_renameCancel->setText(text::texts(ru).translate("CompanionView", "Cancel"));
    //: Assistant chat: rename sheet, button that saves the new title
    m_renameSave->setText(text::texts(ru).translate("CompanionView", "Save"));
}

void CompanionView::markDirty(unsigned what)
{
    m_dirty |= what;
    if (m_flushPosted)
        return;
    m_flushPosted = true;
    QTimer::singleShot(0, this, [this] { flushUpdates(); });
}

void CompanionView::flushUpdates()
{
    m_flushPosted = false;
    const unsigned dirty = std::exchange(m_dirty, 0);
    if (dirty & dirtyHeader)
        renderHeader();
    if (dirty & dirtyChats)
        renderChats();
    if (dirty & dirtyMessages)
        renderMessages();
    if (dirty & (dirtyStream | dirtyMessages))
        renderStream();
    if (dirty & dirtyComposer)
        renderComposer();
    if (dirty & dirtyError)
        renderError();
    if (dirty != 0)
        Q_EMIT updated();
}

void CompanionView::renderHeader()
{
    const bool ru = isRussian();
    const bool on = speakAnswers();
    m_icon->setPixmap(companionsymbols::tinted(QStringLiteral("sparkles"), m_accent, 15).pixmap(15, 15));
    m_speakToggle->setIcon(on ? companionsymbols::tinted(QStringLiteral("speaker.wave.2.fill"), m_accent, 16)
                              : companionsymbols::tinted(QStringLiteral("speaker.slash"), secondaryColor(this), 16));
    m_speakToggle->setChecked(on);
    m_speakToggle->setToolTip(on ? text::texts(ru).translate("CompanionView", "Read answers aloud: on")
                                 : text::texts(ru).translate("CompanionView", "Read answers aloud: off"));
    // An icon alone: a screen reader says what its tooltip says.
    m_speakToggle->setAccessibleName(m_speakToggle->toolTip());
    ui::setStyleState(m_speakToggle, "on", on);
    if (m_chatsToggle) {
        const QString title = m_showChats ? text::texts(ru).translate("CompanionView", "Hide threads")
                                          : text::texts(ru).translate("CompanionView", "Show threads");
        m_chatsToggle->setText(title);
        m_chatsToggle->setToolTip(title);
    }
}

void CompanionView::renderChats()
{
    const bool shown = m_showsConversationSwitcher && m_showChats;
    m_sidebar->setVisible(shown);
    m_sidebarRule->setVisible(shown);
    if (!shown)
        return;
    const bool ru = isRussian();
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("vell-chat-list"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(0);
    if (m_chats.empty()) {
        auto* none = plainLabel(text::texts(ru).translate("CompanionView", "No threads yet"), list);
        none->setObjectName(QStringLiteral("vell-no-threads"));
        none->setContentsMargins(12, 10, 12, 10);
        rows->addWidget(none);
    }
    for (const CompanionConversation& chat : m_chats) {
        const bool active = m_activeChatId == qs(chat.id);
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("vell-chat-row"));
        row->setProperty("chatId", qs(chat.id));
        row->setProperty("active", active);
        row->setAttribute(Qt::WA_StyledBackground);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 8, 10, 8);
        rowLayout->setSpacing(6);
        auto* open = new QPushButton(row);
        open->setObjectName(QStringLiteral("vell-chat-row-open"));
        open->setFlat(true);
        auto* label = new QHBoxLayout(open);
        label->setContentsMargins(0, 2, 0, 2);
        label->setSpacing(10);
        auto* bubble = new QLabel(open);
        bubble->setObjectName(QStringLiteral("vell-chat-row-icon"));
        bubble->setFixedWidth(18);
        bubble->setAlignment(Qt::AlignCenter);
        bubble->setPixmap(
            companionsymbols::tinted(QStringLiteral("bubble.left"), active ? m_accent : secondaryColor(this), 16)
                .pixmap(16, 16));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title = plainLabel(threadDisplayTitle(chat), open);
        title->setObjectName(QStringLiteral("vell-chat-row-title"));
        QFont titleFont = title->font();
        titleFont.setPointSize(14);
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        auto* date = plainLabel(relativeDateText(chat.lastMessageAt.value_or(chat.createdAt)), open);
        date->setObjectName(QStringLiteral("vell-chat-row-date"));
        texts->addWidget(title);
        texts->addWidget(date);
        label->addWidget(bubble);
        label->addLayout(texts, 1);
        label->addSpacing(4);
        open->setMinimumHeight(label->sizeHint().height());
        const QString id = qs(chat.id);
        connect(open, &QPushButton::clicked, this, [this, id] { startTask(openChat(id)); });
        auto* menuButton = new QToolButton(row);
        menuButton->setObjectName(QStringLiteral("vell-chat-row-menu"));
        menuButton->setIcon(companionsymbols::tinted(QStringLiteral("ellipsis"), secondaryColor(this), 13));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setAutoRaise(true);
        menuButton->setFixedSize(24, 24);
        auto* menu = new QMenu(menuButton);
        //: Assistant chat: context-menu command that renames a conversation
        QAction* rename = menu->addAction(text::texts(ru).translate("CompanionView", "Rename…"));
        rename->setObjectName(QStringLiteral("vell-chat-row-rename"));
        //: Assistant chat: context-menu command that deletes a conversation
        QAction* remove = menu->addAction(text::texts(ru).translate("CompanionView", "Delete"));
        remove->setObjectName(QStringLiteral("vell-chat-row-delete"));
        connect(rename, &QAction::triggered, this, [this, chat] { beginRename(chat); });
        connect(remove, &QAction::triggered, this, [this, chat] { confirmDelete(chat); });
        menuButton->setMenu(menu);
        row->setContextMenuPolicy(Qt::ActionsContextMenu);
        row->addAction(rename);
        row->addAction(remove);
        rowLayout->addWidget(open, 1);
        rowLayout->addWidget(menuButton);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    delete m_sidebar->takeWidget();
    m_sidebar->setWidget(list);
}

QWidget* CompanionView::makeMessageRow(const QString& role, const QString& body, const QString& dateText, bool isMuted,
    bool isUser, const std::vector<CitationDisplay>& citations)
{
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("vell-message-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(0);
    auto* bubble = new QWidget(row);
    bubble->setObjectName(QStringLiteral("vell-message-bubble"));
    bubble->setAttribute(Qt::WA_StyledBackground);
    bubble->setMaximumWidth(660);
    bubble->setProperty("fromUser", isUser);
    auto* stack = new QVBoxLayout(bubble);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    auto* roleLabel = plainLabel(role, bubble);
    roleLabel->setObjectName(QStringLiteral("vell-message-role"));
    ui::setStyleState(roleLabel, ui::kTextStyleProperty, QStringLiteral("captionStrong"));
    auto* dateLabel = plainLabel(dateText, bubble);
    dateLabel->setObjectName(QStringLiteral("vell-message-date"));
    ui::setStyleState(dateLabel, ui::kTextStyleProperty, QStringLiteral("caption"));
    top->addWidget(roleLabel);
    top->addWidget(dateLabel);
    top->addStretch(1);
    stack->addLayout(top);
    auto* textLabel = plainLabel(body, bubble);
    textLabel->setObjectName(QStringLiteral("vell-message-text"));
    textLabel->setWordWrap(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = textLabel->font();
    font.setPointSize(15);
    font.setItalic(isMuted);
    textLabel->setFont(font);
    stack->addWidget(textLabel);
    auto* chips = new QWidget(bubble);
    chips->setObjectName(QStringLiteral("vell-citation-chips"));
    new FlowLayout(chips, 6);
    stack->addWidget(chips);
    fillChips(chips, citations);
    // As wide as its text on one line, up to the limit: a long answer takes
    // the row less the margin on the other side, a short one stays compact.
    // A row without text yet (the streamed answer) takes the limit.
    if (!body.isEmpty()) {
        const QFontMetrics bodyMetrics(font);
        int natural = 0;
        for (const QString& part : body.split(u'\n'))
            natural = std::max(natural, bodyMetrics.horizontalAdvance(part));
        const int heading = roleLabel->sizeHint().width() + top->spacing() + dateLabel->sizeHint().width();
        natural = std::max(natural, heading) + stack->contentsMargins().left() + stack->contentsMargins().right() + 1;
        bubble->setMaximumWidth(std::min(660, natural));
    }
    if (isUser) {
        line->addSpacing(80);
        line->addStretch(0);
        line->addWidget(bubble, 1);
    } else {
        line->addWidget(bubble, 1);
        line->addStretch(0);
        line->addSpacing(80);
    }
    return row;
}

void CompanionView::fillChips(QWidget* group, const std::vector<CitationDisplay>& citations)
{
    QLayout* flow = group->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    group->setVisible(!citations.empty());
    const bool ru = isRussian();
    for (const CitationDisplay& citation : CitationDisplay::sorted(citations)) {
        auto* chip = plainLabel(citation.text(m_recordings, ru), group);
        chip->setObjectName(QStringLiteral("vell-citation-chip"));
        chip->setProperty("citationId", qs(citation.id()));
        flow->addWidget(chip);
    }
}

void CompanionView::renderMessages()
{
    auto* rows = m_rows->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool ru = isRussian();
    for (const CompanionMessage& message : m_messages) {
        const bool isUser = message.role == CompanionMessageRole::user;
        std::vector<CitationDisplay> citations;
        citations.reserve(message.citations.size());
        for (const CompanionCitation& citation : message.citations)
            citations.push_back(CitationDisplay::fromStored(citation));
        //: Assistant chat: name over the user's own messages
        QWidget* row
            = makeMessageRow(isUser ? text::texts(ru).translate("CompanionView", "You") : QStringLiteral("Vell"),
                qs(message.plainText()), relativeDateText(message.createdAt), false, isUser, citations);
        row->setProperty("messageId", qs(message.id));
        rows->addWidget(row);
    }
    if (m_messages.size() != m_shownMessageCount) {
        m_shownMessageCount = m_messages.size();
        scrollToEnd();
    }
}

void CompanionView::renderStream()
{
    const bool ru = isRussian();
    m_emptyState->setVisible(m_messages.empty() && m_streamingText.isEmpty());
    m_streamRow->setVisible(m_stage != TurnStage::idle);
    const bool muted = m_streamingText.isEmpty();
    // The look changes while the view holds the short placeholder: a font
    // change lays out the whole text again, which for a long answer just
    // stopped would stall the turn.
    if (muted) {
        m_streamText->setStreamText(text::texts(ru).translate("CompanionView", "Searching Inbox..."));
        m_streamText->setMuted(true);
        m_streamTextChars = -1;
    } else {
        m_streamText->setMuted(false);
        // The answer only grows between two clears: its new end is appended,
        // so an update costs only what came since the last, and at most
        // kCharsPerUpdate of it.
        if (m_streamTextChars < 0 || m_streamTextChars > m_streamingText.size()) {
            m_streamText->setStreamText(QString());
            m_streamTextChars = 0;
        }
        qsizetype end = std::min(m_streamingText.size(), m_streamTextChars + kCharsPerUpdate);
        // Never between the two halves of a surrogate pair.
        if (end < m_streamingText.size() && m_streamingText.at(end - 1).isHighSurrogate())
            ++end;
        m_streamingText.forEachPart(
            m_streamTextChars, end, [this](QStringView part) { m_streamText->appendStreamText(part); });
        m_streamTextChars = end;
        if (end < m_streamingText.size())
            markDirty(dirtyStream);
    }
    //: Assistant chat: time of the answer being written
    m_streamDate->setText(text::texts(ru).translate("CompanionView", "Now"));
    // The tool notes have no place in the row as given; they are shown under
    // the streaming text, one per line, so the user sees what the assistant does.
    m_streamNotes->setVisible(!m_streamingToolNotes.isEmpty());
    m_streamNotes->setText(m_streamingToolNotes.join(QLatin1Char('\n')));
    if (m_streamingCitations.size() != m_shownCitationCount) {
        m_shownCitationCount = m_streamingCitations.size();
        std::vector<CitationDisplay> citations;
        for (const auto& citation : m_streamingCitations)
            citations.push_back(CitationDisplay::fromStream(citation));
        fillChips(m_streamChips, citations);
    }
    const qsizetype shownLength = std::max<qsizetype>(m_streamTextChars, 0);
    if (shownLength != m_shownStreamLength) {
        m_shownStreamLength = shownLength;
        if (m_isNearBottom)
            scrollToEnd();
    }
}

void CompanionView::renderComposer()
{
    const bool idle = m_stage == TurnStage::idle;
    const bool onButton = m_sendButton->hasFocus() || m_stopButton->hasFocus();
    m_voice->setVisible(m_onVoiceInput != nullptr && idle);
    m_sendButton->setVisible(idle);
    m_stopButton->setVisible(!idle);
    m_sendButton->setEnabled(!input().trimmed().isEmpty());
    m_renameSave->setEnabled(!m_isRenamingChat && !m_renameField->text().trimmed().isEmpty());
    // The button the keyboard was on went away (Send while an answer comes,
    // Stop once it has come) or has nothing to send: the keyboard stays in
    // the composer, on Stop or in the message field, rather than move on
    // to whatever follows the panel.
    if (onButton && !m_sendButton->hasFocus() && !m_stopButton->hasFocus()) {
        QWidget* next = m_stopButton->isVisibleTo(this) ? static_cast<QWidget*>(m_stopButton) : m_editor;
        next->setFocus(Qt::OtherFocusReason);
    }
}

void CompanionView::renderError()
{
    m_error->setVisible(m_errorMessage.has_value());
    m_error->setText(m_errorMessage.value_or(QString()));
}

void CompanionView::scrollToEnd()
{
    // Now, and once more when the list has taken its new height.
    moveToEnd();
    m_scrollPending = true;
}

void CompanionView::moveToEnd()
{
    QScrollBar* bar = m_list->verticalScrollBar();
    m_scrollingToEnd = true;
    bar->setValue(bar->maximum());
    m_scrollingToEnd = false;
}

void CompanionView::updateNearBottom()
{
    const int anchorTop = m_bottomAnchor->mapTo(m_list->viewport(), QPoint(0, 0)).y();
    m_isNearBottom = anchorTop <= m_list->viewport()->height() + 80;
}

} // namespace vell
