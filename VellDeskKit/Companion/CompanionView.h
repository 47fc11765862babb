#pragma once

#include "Audio/TTSProvider.h"
#include "Companion/CitationDisplay.h"
#include "Companion/StreamedText.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Json/WireTypes.h"
#include "Models/CompanionConversation.h"
#include "Models/CompanionStreamEvent.h"
#include "Models/Recording.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vell {

class APIClient;
class CompanionPresenter;
class Defaults;
class ReadAloudController;
class StreamingTextView;

// What the chat panel uses besides the service; each has a default.
struct CompanionServices {
    std::shared_ptr<TTSProvider> speech; // default: speech-dispatcher, "en-US"
    std::shared_ptr<CompanionPresenter> presenter; // default: window-modal dialogs
    std::function<Timestamp()> now; // default: the system's wall clock
    Defaults* defaults = nullptr; // default: Defaults::standard()
};

// The assistant chat panel: a header, an optional sidebar of threads, the
// open thread's messages with the answer streaming in, and the composer. Its
// state is its members; the widgets show it, updated once per turn of the
// event loop however many events arrived.
class CompanionView final : public QWidget {
    Q_OBJECT
public:
    enum class TurnStage { idle, searching, composing };

    using Services = CompanionServices;

    static constexpr int kContentMaxWidth = 880;
    static inline const QString kSpeakAnswersKey = QStringLiteral("companionSpeakAnswers");

    CompanionView(APIClient* apiClient, std::vector<Recording> recordings, std::optional<QString> initialChatId,
        bool showsConversationSwitcher, std::function<void()> onVoiceInput, Services services = {},
        QWidget* parent = nullptr);
    ~CompanionView() override;

    // The host's locale identifier ("ru", "en_US"): language and date format.
    void setLocaleIdentifier(const QString& identifier);
    void setCompanionAccentColor(const QColor& color);
    QColor companionAccentColor() const { return m_accent; }
    // A change to an id opens that thread.
    void setInitialChatId(std::optional<QString> id);

    // State.
    const std::vector<CompanionConversation>& chats() const { return m_chats; }
    const std::optional<QString>& activeChatId() const { return m_activeChatId; }
    const std::vector<CompanionMessage>& messages() const { return m_messages; }
    QString streamingText() const { return m_streamingText.toString(); }
    const std::vector<CompanionStreamCitation>& streamingCitations() const { return m_streamingCitations; }
    const QStringList& streamingToolNotes() const { return m_streamingToolNotes; }
    TurnStage stage() const { return m_stage; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString input() const;
    void setInput(const QString& text);
    bool speakAnswers() const;
    bool isNearBottom() const { return m_isNearBottom; }
    bool showChats() const { return m_showChats; }
    const std::optional<CompanionConversation>& renamingChat() const { return m_renamingChat; }
    const std::optional<CompanionConversation>& deletingChat() const { return m_deletingChat; }
    // A send is under way: its thread being created, or its answer coming.
    bool hasRunningTurn() const { return m_turnTask != nullptr; }

    // Operations (the buttons start them; tests await them).
    QCoro::Task<void> loadInitialChats();
    QCoro::Task<void> openChat(QString id);
    QCoro::Task<void> startNewChat();
    QCoro::Task<void> send();
    void stop();
    void beginRename(const CompanionConversation& chat);
    void confirmDelete(const CompanionConversation& chat);
    QCoro::Task<void> deleteChat(CompanionConversation chat);
    QCoro::Task<void> saveRename(CompanionConversation chat);
    void toggleSpeakAnswers();
    void upsertChat(const CompanionConversation& chat);

    // Text rules the rows use.
    QString threadDisplayTitle(const CompanionConversation& chat) const;
    QString relativeDateText(Timestamp date) const;
    bool isRussian() const;

    // Applies every pending change to the widgets now (it happens by itself
    // at the next turn of the event loop).
    void flushUpdates();

Q_SIGNALS:
    // After the widgets show the current state.
    void updated();
    // A turn returned, by any path (completed, failed or cancelled).
    void turnFinished();

protected:
    // Each appearance runs the initial load; leaving the screen cancels it
    // and the running turn.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeader();

private:
    struct Turn;
    enum Dirty : unsigned {
        dirtyHeader = 1,
        dirtyChats = 2,
        dirtyMessages = 4,
        dirtyStream = 8,
        dirtyComposer = 16,
        dirtyError = 32,
        dirtyAll = 63,
    };

    QCoro::Task<void> runTurn(std::shared_ptr<Turn> turn, QString chatId, QString text);
    void apply(const CompanionStreamEvent& event);
    void applyTurnFailure(const std::exception_ptr& error);
    void applyChatList(std::vector<CompanionConversation> list);
    void clearStreaming();
    void stopSpeaking();
    QCoro::Task<void> speakAnswer(QString text);
    void setError(const std::exception_ptr& error);

    void buildWidgets();
    QWidget* buildHeader();
    QWidget* buildEmptyState(QWidget* content);
    QWidget* buildStreamRow(QWidget* content);
    QWidget* buildComposer();
    void buildRenameSheet();
    void retranslate();
    void markDirty(unsigned what);
    void renderHeader();
    void renderChats();
    void renderMessages();
    void renderStream();
    void renderComposer();
    void renderError();
    void scrollToEnd();
    void moveToEnd();
    void updateNearBottom();
    QWidget* makeMessageRow(const QString& role, const QString& text, const QString& dateText, bool isMuted,
        bool isUser, const std::vector<CitationDisplay>& citations);
    void fillChips(QWidget* group, const std::vector<CitationDisplay>& citations);
    void openRenameSheet();
    void closeRenameSheet();

    APIClient* m_apiClient;
    std::vector<Recording> m_recordings;
    std::function<void()> m_onVoiceInput;
    std::optional<QString> m_initialChatId;
    bool m_showsConversationSwitcher;
    QString m_locale;
    QColor m_accent;
    Services m_services;

    std::vector<CompanionConversation> m_chats;
    std::optional<QString> m_activeChatId;
    std::vector<CompanionMessage> m_messages;
    StreamedText m_streamingText;
    bool m_isNearBottom = true;
    std::vector<CompanionStreamCitation> m_streamingCitations;
    QStringList m_streamingToolNotes;
    TurnStage m_stage = TurnStage::idle;
    std::unique_ptr<ReadAloudController> m_readAloud;
    std::optional<QString> m_errorMessage;
    bool m_showChats = false;
    std::shared_ptr<Turn> m_turnTask;
    std::optional<CompanionConversation> m_renamingChat;
    bool m_isRenamingChat = false;
    std::optional<CompanionConversation> m_deletingChat;
    bool m_onScreen = false;
    // The running appearance task's; cancelled when the panel leaves the screen.
    std::optional<CancellationSource> m_appearance;

    // Widgets.
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_speakToggle = nullptr;
    QPushButton* m_chatsToggle = nullptr;
    QPushButton* m_newChat = nullptr;
    QString m_newChatTitle;
    QScrollArea* m_sidebar = nullptr;
    QWidget* m_sidebarRule = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    QWidget* m_suggestions = nullptr;
    QWidget* m_rows = nullptr;
    QWidget* m_streamRow = nullptr;
    StreamingTextView* m_streamText = nullptr;
    QLabel* m_streamDate = nullptr;
    QLabel* m_streamNotes = nullptr;
    QWidget* m_streamChips = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_bottomAnchor = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QToolButton* m_voice = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QDialog* m_renameSheet = nullptr;
    QLabel* m_renameTitle = nullptr;
    QLineEdit* m_renameField = nullptr;
    QPushButton* m_renameCancel = nullptr;
    QPushButton* m_renameSave = nullptr;

    unsigned m_dirty = 0;
    bool m_flushPosted = false;
    std::size_t m_shownMessageCount = 0;
    qsizetype m_shownStreamLength = 0;
    // How much of the streaming answer the text view shows; -1 while it
    // shows the placeholder or an answer since cleared.
    qsizetype m_streamTextChars = -1;
    std::size_t m_shownCitationCount = 0;
    bool m_scrollPending = false;
    bool m_scrollingToEnd = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
