#pragma once

#include "Brain/BrainGraphLayout.h"
#include "Brain/BrainGraphModel.h"
#include "Models/InboxRow.h"

#include <QFutureWatcher>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vell {

class BrainGraphCanvas;

// The Map tab: a toolbar of filters, the graph drawn on a canvas with its
// legend, and a side panel with the overview of the visible graph or the
// selected node's details. The layout runs on a worker each time the visible
// subgraph changes and is stored only if it is still current; until the first
// one is stored the canvas shows a spinner.
class BrainGraphView final : public QWidget {
    Q_OBJECT
public:
    explicit BrainGraphView(BrainGraph graph, QWidget* parent = nullptr);
    ~BrainGraphView() override;

    // A reloaded graph; search, switches and selection stay.
    void setGraph(BrainGraph graph);

    const BrainGraphPresentation& presentation() const { return *m_presentation; }
    const BrainPositions& layoutPositions() const { return m_layout; }
    bool isLayingOut() const { return m_running.has_value(); }
    const std::optional<std::string>& selectedNodeId() const { return m_selectedNodeId; }
    void selectNode(const std::string& id);
    void toggleKind(const std::string& kind);
    BrainGraphCanvas* canvas() const { return m_canvas; }
    BrainGraphFilters filters() const;

Q_SIGNALS:
    // A layout was stored.
    void layoutStored();
    // The side panel's "open the wiki page" of an entity, and "open" of a source.
    void entityOpenRequested(const BrainGraphNode& node);
    void sourceOpenRequested(const InboxDetailRef& ref);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void startLayoutIfNeeded();
    void rebuildSidePanel();
    void retranslate();
    QWidget* nodeRow(const BrainGraphNode& node, const QString& detail);
    QWidget* countsGrid(const BrainGraphCounts& counts);

    BrainGraph m_graph;
    BrainPositions m_layout;
    std::optional<std::string> m_selectedNodeId;
    QString m_query;
    bool m_showSources = true;
    int m_minimumSharedSources = 1;
    std::set<std::string> m_includedEntityKinds { "person", "topic", "project", "organization" };

    std::shared_ptr<const BrainGraphPresentation> m_presentation;
    QString m_signature;
    std::optional<QString> m_running;
    QFutureWatcher<BrainPositions>* m_watcher = nullptr;

    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    std::map<std::string, QPushButton*> m_chips;
    QCheckBox* m_sources = nullptr;
    QSpinBox* m_shared = nullptr;
    QLabel* m_summary = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_empty = nullptr;
    BrainGraphCanvas* m_canvas = nullptr;
    QWidget* m_legend = nullptr;
    QProgressBar* m_spinner = nullptr;
    QScrollArea* m_side = nullptr;
};

} // namespace vell
