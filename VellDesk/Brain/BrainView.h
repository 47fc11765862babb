#pragma once

#include "Brain/BrainPageView.h"
#include "Brain/BrainViewModel.h"
#include "Models/InboxRow.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vell {

class APIClient;
class ClipboardWriter;
class EmptyStateView;
class BrainGraphView;

// The Brain screen: header, the Home / Knowledge / Map tabs and the wiki page
// of an opened entity, over one BrainViewModel that it owns. Each time the
// screen is shown it loads everything again; choosing another space (when not
// loading) reloads that space. Built by the main window with the shared client;
// it asks its host to open a source in the inbox, the inbox or the assistant,
// and offers the last two only while its host listens for them.
class BrainView final : public BrainPageView {
    Q_OBJECT
public:
    explicit BrainView(APIClient* client, QWidget* parent = nullptr);
    ~BrainView() override;

    BrainViewModel& model() { return *m_model; }
    // Replace the system clipboard (tests); not owned.
    void setClipboard(ClipboardWriter* clipboard) { m_clipboard = clipboard; }

    // "Copy context": the preview onto the clipboard, and "Context copied.".
    void copyContext();
    // Opens a listed or cited source: recordings and items only.
    void openSource(const std::string& kind, const std::string& id);
    BrainGraphView* graphView() const { return m_graphView; }

Q_SIGNALS:
    void openSourceRequested(const InboxDetailRef& ref);
    void openInboxRequested();
    void openVellRequested();

private:
    void reload() override;
    void render() override;
    // Whether the host listens for this request.
    bool offers(void (BrainView::*request)()) const;
    void renderTabBar();
    void buildHome();
    void buildKnowledgeIndex();
    void buildWiki();
    void updateShareCard();
    void submitShare();
    QWidget* contextCard();
    QWidget* spacesSection();
    QWidget* suggestionsSection();
    QWidget* knowledgeSection();
    QWidget* sourcesSection();
    QWidget* advancedSection();
    QWidget* emptyBrainNotice();
    QWidget* figureCard(const QString& symbol, const QString& title, const QString& figure, const QString& caption,
        const QString& name);
    QWidget* reviewPackTile(const BrainReviewPack& pack);
    QWidget* proposalTile(const MemoryProposal& proposal);
    QWidget* recentSourcesList(const std::vector<BrainOverviewSource>& sources);
    QWidget* entityPageSections(const EntityPage& page);

    APIClient* m_client;
    BrainViewModel* m_model;
    std::unique_ptr<ClipboardWriter> m_systemClipboard;
    ClipboardWriter* m_clipboard = nullptr;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_tabHome = nullptr;
    QPushButton* m_tabKnowledge = nullptr;
    QPushButton* m_tabMap = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_errorPage = nullptr;
    EmptyStateView* m_error = nullptr;
    QPushButton* m_retry = nullptr;
    EmptyStateView* m_emptyBrain = nullptr;
    EmptyStateView* m_wikiPlaceholder = nullptr;
    QScrollArea* m_homeScroll = nullptr;
    QVBoxLayout* m_homeLayout = nullptr;
    QScrollArea* m_indexScroll = nullptr;
    QVBoxLayout* m_indexLayout = nullptr;
    QScrollArea* m_wikiScroll = nullptr;
    QVBoxLayout* m_wikiLayout = nullptr;
    QWidget* m_graphPage = nullptr;
    BrainGraphView* m_graphView = nullptr;
    quint64 m_shownGraphRevision = 0;

    // The share card keeps what is typed across redraws.
    QWidget* m_shareCard = nullptr;
    QLineEdit* m_shareEmail = nullptr;
    QComboBox* m_shareRole = nullptr;
    QPushButton* m_shareButton = nullptr;
    QLabel* m_shareMessage = nullptr;
    bool m_advancedExpanded = false;
    bool m_previewExpanded = false;
};

} // namespace vell
