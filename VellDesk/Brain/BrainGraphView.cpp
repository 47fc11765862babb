/*
 * Shows a graph with a filter toolbar, a canvas and a side panel, and keeps the three in step. The
 * controls write their value into a member and call refresh(), which builds a new
 * BrainGraphPresentation from the graph, filters and selection and updates the widgets from it.
 * When the visible nodes or edges change, positions are computed on a worker thread, one run at a
 * time, and a finished result is stored only if its signature still matches the view's. Clicking a
 * node or a panel row changes the selection through the same refresh().
 */
#include "Brain/BrainGraphView.h"

#include "Brain/BrainGraphCanvas.h"
#include "Brain/BrainText.h"
#include "Brain/BrainTr.h"
#include "Brain/BrainWidgets.h"
#include "Companion/FlowLayout.h"
#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/EmptyStateView.h"
#include "UI/StyleRole.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vell {

namespace {

// Supplies tr() in the "BrainGraphView" translation context, for the one text here that is looked
// up there and not through BrainTr or brainText.
struct BrainGraphViewTr {
    Q_DECLARE_TR_FUNCTIONS(BrainGraphView)
};

} // namespace

using brainui::Tone;

namespace {
// `kind` is the node kind the chip switches and `key` is the untranslated text: QT_TRANSLATE_NOOP
// only marks it for extraction, and retranslate() looks it up through brainText.
struct Chip {
    const char* kind;
    const char* key;
    const char* symbol;
};
// The kinds must agree with switchableEntityKinds(). A chip for a kind missing there could not
// hide it, because filters() admits kinds outside that set as "other" kinds.
constexpr Chip kChips[] = {
    //: Brain graph: filter chip that shows the people
    { "person", QT_TRANSLATE_NOOP("Brain", "People"), "person" },
    //: Brain graph: filter chip that shows the topics
    { "topic", QT_TRANSLATE_NOOP("Brain", "Topics"), "tag" },
    //: Brain graph: filter chip that shows the projects
    { "project", QT_TRANSLATE_NOOP("Brain", "Projects"), "folder" },
};

// Created without a parent; the layout it is added to gives it one.
QFrame* divider(bool vertical = false)
{
    return new VellDivider(nullptr, vertical ? Qt::Vertical : Qt::Horizontal);
}
} // namespace

// Builds the widgets first and calls retranslate() and refresh() last, since both reach into
// nearly all of them. Initial values are set before the matching signal is connected, so no
// handler calls refresh() while the canvas or the side panel does not exist yet.
BrainGraphView::BrainGraphView(BrainGraph graph, QWidget* parent)
    : QWidget(parent)
    , m_graph(std::move(graph))
{
    setObjectName(QStringLiteral("brain-graph-view"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The controls wrap onto a second line in a narrow window rather than
    // widening the window past its size.
    auto* toolbarRow = new QWidget;
    toolbarRow->setObjectName(QStringLiteral("brain-graph-toolbar"));
    toolbarRow->setContentsMargins(design::space::l, design::space::s, design::space::l, design::space::s);
    auto* toolbar = new FlowLayout(toolbarRow, 12);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("brain-graph-search"));
    m_search->setFixedWidth(220);
    m_clearSearch = new QToolButton;
    m_clearSearch->setObjectName(QStringLiteral("brain-graph-clear-search"));
    m_clearSearch->setIcon(brainIcon(QStringLiteral("xmark.circle.fill")));
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setVisible(false);
    toolbar->addWidget(m_search);
    toolbar->addWidget(m_clearSearch);
    // The text is stored as typed; the presentation trims and lower-cases it when it filters.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        refresh();
    });
    // Clearing the field emits textChanged, so the handler above resets the query and refreshes.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_search->clear(); });
    for (const auto& chip : kChips) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("brain-graph-chip-") + QLatin1String(chip.kind));
        button->setCheckable(true);
        button->setChecked(true);
        button->setFlat(true);
        design::setTextStyle(button, design::TextStyle::caption);
        ui::setStyleRole(button, QStringLiteral("kind-chip"));
        button->setIcon(brainIcon(QLatin1String(chip.symbol)));
        const std::string kind = chip.kind;
        // Connected to clicked, not toggled, because refresh() calls setChecked() on the chips;
        // that emits toggled but not clicked, so it cannot call back into toggleKind().
        connect(button, &QPushButton::clicked, this, [this, kind] { toggleKind(kind); });
        m_chips[kind] = button;
        toolbar->addWidget(button);
    }
    m_sources = new QCheckBox;
    m_sources->setObjectName(QStringLiteral("brain-graph-sources"));
    m_sources->setChecked(true);
    m_sources->setIcon(brainIcon(QStringLiteral("doc.text")));
    connect(m_sources, &QCheckBox::toggled, this, [this](bool on) {
        m_showSources = on;
        refresh();
    });
    toolbar->addWidget(m_sources);
    m_shared = new QSpinBox;
    m_shared->setObjectName(QStringLiteral("brain-graph-shared"));
    // Must stay ahead of the connect: a new spin box holds 0, so this range moves it to 1 and
    // emits valueChanged.
    m_shared->setRange(1, 10);
    m_shared->setFixedWidth(136);
    connect(m_shared, &QSpinBox::valueChanged, this, [this](int value) {
        m_minimumSharedSources = value;
        refresh();
    });
    toolbar->addWidget(m_shared);
    m_summary = brainui::label({}, design::TextStyle::label, Tone::tertiary);
    m_summary->setObjectName(QStringLiteral("brain-graph-summary"));
    toolbar->addWidget(m_summary);
    root->addWidget(toolbarRow);
    root->addWidget(divider());

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_area = new QStackedWidget;
    m_empty = new EmptyStateView({}, QStringLiteral("point.3.connected.trianglepath.dotted"), QString());
    m_empty->setObjectName(QStringLiteral("brain-graph-empty"));
    auto* canvasHolder = new QWidget;
    auto* holderLayout = new QGridLayout(canvasHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new BrainGraphCanvas;
    // Canvas, legend and spinner share one grid cell and so overlap. Widgets added later lie on
    // top, which keeps the legend and the spinner above the canvas.
    holderLayout->addWidget(m_canvas, 0, 0);
    m_legend = new QWidget;
    m_legend->setObjectName(QStringLiteral("brain-graph-legend"));
    holderLayout->addWidget(m_legend, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    m_legend->setContentsMargins(design::space::m, design::space::m, 0, 0);
    m_spinner = new QProgressBar;
    m_spinner->setObjectName(QStringLiteral("brain-graph-spinner"));
    // A range of 0 to 0 makes the bar a busy indicator without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setFixedWidth(160);
    m_spinner->setTextVisible(false);
    holderLayout->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    // The order of these two calls fixes the page numbers refresh() uses: 0 is the empty state, 1
    // the canvas.
    m_area->addWidget(m_empty);
    m_area->addWidget(canvasHolder);
    body->addWidget(m_area, 1);
    body->addWidget(divider(true));
    m_side = new QScrollArea;
    m_side->setObjectName(QStringLiteral("brain-graph-side-panel"));
    m_side->setFixedWidth(304 + 2);
    m_side->setWidgetResizable(true);
    m_side->setFrameShape(QFrame::NoFrame);
    body->addWidget(m_side);
    root->addLayout(body, 1);

    connect(
        m_canvas, &BrainGraphCanvas::nodeClicked, this, [this](const QString& id) { selectNode(id.toStdString()); });
    m_watcher = new QFutureWatcher<BrainPositions>(this);
    // m_running is cleared before anything else because startLayoutIfNeeded() does nothing while
    // it is set. If the filters moved from A to B to C during the run for A, that result is
    // dropped and a single run for C follows; B is never computed. If they came back to A, the
    // result is used.
    connect(m_watcher, &QFutureWatcher<BrainPositions>::finished, this, [this] {
        const QString finishedFor = m_running.value_or(QString());
        m_running.reset();
        // Stored only when it still answers the visible subgraph.
        if (finishedFor == m_signature) {
            m_layout = m_watcher->result();
            // The signature has not changed, so this refresh hands the new positions to the canvas
            // without starting another run.
            refresh();
            Q_EMIT layoutStored();
        } else {
            startLayoutIfNeeded();
        }
    });
    retranslate();
    refresh();
}

// Cuts off the finished handler, which writes to members, before those members are destroyed. The
// watcher is a child of the view and goes later, with the base class.
BrainGraphView::~BrainGraphView()
{
    // The worker holds only copies; its result is dropped with the watcher.
    m_watcher->disconnect(this);
}

// Filters and selection carry over. If only labels differ, the signature stays equal and the
// current positions are kept without a new run.
void BrainGraphView::setGraph(BrainGraph graph)
{
    m_graph = std::move(graph);
    refresh();
}

// Other entity kinds are admitted unconditionally, as no control switches them: an "organization"
// node stays a candidate with the three chips off.
BrainGraphFilters BrainGraphView::filters() const
{
    BrainGraphFilters filters;
    filters.query = m_query;
    filters.showSources = m_showSources;
    filters.includedEntityKinds = m_includedEntityKinds;
    filters.includeOtherEntityKinds = true;
    filters.minimumCooccurrenceWeight = m_minimumSharedSources;
    return filters;
}

// The selection is not part of the signature, so selecting a node redraws and rebuilds the panel
// but leaves the positions alone.
void BrainGraphView::selectNode(const std::string& id)
{
    m_selectedNodeId = id;
    refresh();
}

// The set decides, not the button: a click has already flipped the button's check mark, and
// refresh() then sets it again from the set.
void BrainGraphView::toggleKind(const std::string& kind)
{
    if (m_includedEntityKinds.count(kind) != 0)
        m_includedEntityKinds.erase(kind);
    else
        m_includedEntityKinds.insert(kind);
    refresh();
}

// Brings the whole view in line with the members, so a handler changes its member first and then
// calls this. The presentation is replaced, never modified, and shared with the canvas.
void BrainGraphView::refresh()
{
    m_presentation = std::make_shared<BrainGraphPresentation>(m_graph, filters(), m_selectedNodeId);
    const QString signature = m_presentation->layoutSignature();
    if (signature != m_signature) {
        m_signature = signature;
        // A selected node that the filters have just hidden is deselected. The presentation keeps
        // its own copy of the selection, so it has to be built again; its signature stays the same
        // because visibility does not depend on the selection.
        if (m_selectedNodeId && m_presentation->visibleNodeIds().count(*m_selectedNodeId) == 0) {
            m_selectedNodeId.reset();
            m_presentation = std::make_shared<BrainGraphPresentation>(m_graph, filters(), m_selectedNodeId);
        }
        startLayoutIfNeeded();
    }
    const bool anyVisible = !m_presentation->visibleNodes().empty();
    m_area->setCurrentIndex(anyVisible ? 1 : 0);
    // Shown only until the first result is stored. On later filter changes m_layout keeps the
    // previous positions while the new ones are computed.
    m_spinner->setVisible(anyVisible && m_layout.empty());
    m_clearSearch->setVisible(!m_query.isEmpty());
    for (const auto& [kind, chip] : m_chips)
        chip->setChecked(m_includedEntityKinds.count(kind) != 0);
    const auto counts = m_presentation->graphCounts();
    // The three counts between fixed words, whatever the number.
    //: Brain graph summary, after the number of entities: "12 entities · 3 sources · 40 links"
    const QString entities = BrainTr::tr(" entities · ");
    //: Brain graph summary, after the number of sources
    const QString sources = BrainTr::tr(" sources · ");
    //: Brain graph summary, after the number of links
    const QString links = BrainTr::tr(" links");
    m_summary->setText(QString::number(counts.entities) + entities + QString::number(counts.sources) + sources
        + QString::number(counts.links) + links);
    m_canvas->setScene(m_presentation, &m_layout);
    retranslate();
    rebuildSidePanel();
}

// Allows one run at a time. A call made during a run is not queued; the finished handler compares
// signatures and calls this again if the view has moved on. With nothing visible there is nothing
// to place.
void BrainGraphView::startLayoutIfNeeded()
{
    if (m_running || m_presentation->visibleNodes().empty())
        return;
    // Records which subgraph this run answers, for the finished handler to compare with the
    // signature current at that time.
    m_running = m_signature;
    // The worker gets its own copies, so a refresh() that replaces the presentation during the run
    // does not affect it.
    auto nodes = m_presentation->visibleNodes();
    auto edges = m_presentation->visibleEdges();
    m_watcher->setFuture(
        QtConcurrent::run([nodes = std::move(nodes), edges = std::move(edges)] { return layoutGraph(nodes, edges); }));
}

// Sets the fixed texts and rebuilds the legend. refresh() calls it each time, since the legend
// also depends on whether sources are shown and on the current accent.
void BrainGraphView::retranslate()
{
    m_search->setPlaceholderText(BrainTr::tr("Search graph"));
    m_clearSearch->setAccessibleName(BrainTr::tr("Clear search"));
    m_clearSearch->setToolTip(BrainTr::tr("Clear search"));
    for (const auto& chip : kChips) {
        QPushButton* button = m_chips[chip.kind];
        button->setText(brainText(chip.key));
        button->setAccessibleName(brainText(chip.key));
    }
    //: Brain graph: check box that shows the sources on the graph
    m_sources->setText(BrainTr::tr("Sources"));
    //: The shared-count field; %1 is the number the user picks.
    const QString shared = BrainGraphViewTr::tr("Shared %1+");
    // The spin box shows its number between prefix and suffix, so the text is split at the
    // placeholder: "Shared %1+" gives "Shared " and "+", displayed as "Shared 3+" for 3. A
    // translation may put the number elsewhere.
    m_shared->setPrefix(shared.section(QStringLiteral("%1"), 0, 0));
    m_shared->setSuffix(shared.section(QStringLiteral("%1"), 1));
    auto* empty = static_cast<EmptyStateView*>(m_empty);
    empty->setTitle(BrainTr::tr("No matching graph"));
    empty->setDescription(BrainTr::tr("No people, topics, projects or sources match the current filters."));

    // The legend: people, topics, projects and, with sources shown, sources.
    delete m_legend->layout();
    for (QWidget* child : m_legend->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    auto* legend = new QHBoxLayout(m_legend);
    legend->setContentsMargins(design::space::s, design::space::sm, design::space::s, design::space::sm);
    legend->setSpacing(design::space::s);
    const auto addEntry = [&](const char* key, const QColor& color, const char* name, const char* kind) {
        auto* dot = new QLabel;
        dot->setFixedSize(7, 7);
        dot->setProperty("kind", QLatin1String(kind));
        ui::setStyleRole(dot, QStringLiteral("kind-dot"));
        auto* text = brainui::label(brainText(key), design::TextStyle::captionStrong, Tone::secondary);
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("brain-legend-") + QLatin1String(name));
        entry->setProperty("color", color);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(design::space::xs + design::space::hairline);
        row->addWidget(dot);
        row->addWidget(text);
        legend->addWidget(entry);
    };
    //: Brain graph: legend entry of the people's colour
    addEntry(QT_TRANSLATE_NOOP("Brain", "People"), braincolors::blue(), "people", "person");
    //: Brain graph: legend entry of the topics' colour
    addEntry(QT_TRANSLATE_NOOP("Brain", "Topics"), brainAccent(palette()), "topics", "topic");
    //: Brain graph: legend entry of the projects' colour
    addEntry(QT_TRANSLATE_NOOP("Brain", "Projects"), braincolors::orange(), "projects", "project");
    if (m_showSources)
        addEntry(QT_TRANSLATE_NOOP("Brain", "Sources"), braincolors::gray(), "sources", "item");
}

// Builds a clickable line with symbol, label and a short detail at the right, used for both the
// ranking and the neighbour lists. The id is copied into the handler because `node` may belong to
// a list that ends with the caller.
QWidget* BrainGraphView::nodeRow(const BrainGraphNode& node, const QString& detail)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(design::space::xs, design::space::xs + design::space::hairline, design::space::xs,
        design::space::xs + design::space::hairline);
    row->setSpacing(design::space::xs);
    row->addWidget(brainui::symbol(kindSymbol(node.kind), 10));
    row->addWidget(brainui::label(QString::fromStdString(node.label), design::TextStyle::callout), 1);
    row->addSpacing(8);
    row->addWidget(brainui::label(detail, design::TextStyle::captionStrong, Tone::tertiary));
    auto* button = brainui::plainButton(content);
    button->setObjectName(QStringLiteral("brain-graph-node-row-") + QString::fromStdString(node.id));
    const std::string id = node.id;
    connect(button, &QPushButton::clicked, this, [this, id] { selectNode(id); });
    return button;
}

// Used for the whole visible graph and for one node's neighbours; the caller decides what the
// numbers count.
QWidget* BrainGraphView::countsGrid(const BrainGraphCounts& counts)
{
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("brain-graph-counts"));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(design::space::xs);
    const std::pair<const char*, std::int64_t> tiles[] = {
        //: Brain graph: caption of the number of people, topics and projects
        { QT_TRANSLATE_NOOP("Brain", "Entities"), counts.entities },
        { QT_TRANSLATE_NOOP("Brain", "Sources"), counts.sources },
        //: Brain graph: caption of the number of connections
        { QT_TRANSLATE_NOOP("Brain", "Links"), counts.links },
        //: Brain graph: caption of the number of topics
        { QT_TRANSLATE_NOOP("Brain", "Topics"), counts.topics },
    };
    for (int i = 0; i < 4; ++i) {
        QBoxLayout* tileLayout = nullptr;
        // card() hands the tile's inner layout back through `tileLayout`, which is null until
        // then.
        QFrame* tile = brainui::card(tileLayout, 8, 7);
        tileLayout->setSpacing(design::space::hairline);
        auto* value = brainui::label(QString::number(tiles[i].second), design::TextStyle::subheadline);
        value->setObjectName(QStringLiteral("brain-count-value"));
        tileLayout->addWidget(value);
        tileLayout->addWidget(
            brainui::label(brainText(tiles[i].first), design::TextStyle::captionStrong, Tone::tertiary));
        // Fills two columns row by row: index 2 lands in row 1, column 0. The loop bound has to
        // match the number of tiles.
        layout->addWidget(tile, i / 2, i % 2);
    }
    return grid;
}

// Builds a complete new panel on each refresh instead of updating the old one, so the panel keeps
// no state such as the scroll position of its contents in members here.
void BrainGraphView::rebuildSidePanel()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    column->setSpacing(design::space::m);
    // Empty both without a selection and when the selected id is not visible; either way the
    // general panel is shown.
    const auto details = m_selectedNodeId ? m_presentation->nodeDetails(*m_selectedNodeId) : std::nullopt;
    if (!details) {
        panel->setObjectName(QStringLiteral("brain-graph-overview"));
        //: Brain graph: heading of the side panel while no node is selected
        column->addWidget(brainui::label(BrainTr::tr("Overview"), design::TextStyle::subheadline));
        column->addWidget(countsGrid(m_presentation->graphCounts()));
        const auto connected = m_presentation->mostConnectedEntities();
        if (!connected.empty()) {
            column->addWidget(divider());
            column->addWidget(brainui::label(BrainTr::tr("Most connected"), design::TextStyle::label, Tone::secondary));
            auto* rows = new QVBoxLayout;
            rows->setSpacing(design::space::hairline);
            for (const auto& node : connected)
                rows->addWidget(nodeRow(node, QString::number(node.degree)));
            column->addLayout(rows);
        }
    } else {
        panel->setObjectName(QStringLiteral("brain-graph-details"));
        const BrainGraphNode& node = details->node;
        auto* header = new QHBoxLayout;
        header->setSpacing(design::space::s);
        auto* dot = new QLabel;
        dot->setFixedSize(10, 10);
        dot->setProperty("kind", QString::fromStdString(node.kind));
        dot->setProperty("large", true);
        ui::setStyleRole(dot, QStringLiteral("kind-dot"));
        header->addWidget(dot, 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(design::space::xxs);
        auto* title = brainui::paragraph(QString::fromStdString(node.label), design::TextStyle::headline);
        title->setObjectName(QStringLiteral("brain-graph-details-title"));
        titles->addWidget(title);
        auto* kind = brainui::label(kindLabel(node.kind), design::TextStyle::captionStrong, Tone::tertiary);
        kind->setObjectName(QStringLiteral("brain-graph-details-kind"));
        titles->addWidget(kind);
        header->addLayout(titles, 1);
        column->addLayout(header);
        if (!isSourceKind(node.kind)) {
            auto* wiki
                = new QPushButton(brainIcon(QStringLiteral("doc.text.magnifyingglass")), BrainTr::tr("Open Wiki"));
            wiki->setObjectName(QStringLiteral("brain-graph-open-wiki"));
            wiki->setDefault(true);
            // `node` is a reference into `details`, but capturing it by value copies the node
            // itself, so the handler can still emit it after this method returns.
            connect(wiki, &QPushButton::clicked, this, [this, node] { Q_EMIT entityOpenRequested(node); });
            column->addWidget(wiki);
        }
        // The button appears only when sourceRef() yields a reference. As with the node above, the
        // handler captures a copy of the target.
        if (const auto ref = sourceRef(node)) {
            auto* open
                = new QPushButton(brainIcon(QStringLiteral("arrow.up.right.square")), BrainTr::tr("Open source"));
            open->setObjectName(QStringLiteral("brain-graph-open-source"));
            open->setDefault(true);
            const InboxDetailRef& target = *ref;
            connect(open, &QPushButton::clicked, this, [this, target] { Q_EMIT sourceOpenRequested(target); });
            column->addWidget(open);
        }
        BrainGraphCounts counts;
        counts.entities = static_cast<std::int64_t>(details->entityNeighbors.size());
        counts.sources = static_cast<std::int64_t>(details->sourceNeighbors.size());
        // The lists hold one entry per visible edge of the node, so their sizes add up to its
        // links: 4 entity and 3 source neighbours make 7. Topics are counted again within the
        // entities.
        counts.links = counts.entities + counts.sources;
        for (const auto& neighbor : details->entityNeighbors)
            counts.topics += neighbor.node.kind == "topic" ? 1 : 0;
        column->addWidget(countsGrid(counts));
        // Adds a titled list, or nothing at all for an empty one, so no heading stands alone.
        const auto section = [&](const char* key, const std::vector<BrainGraphNeighbor>& neighbors, const char* name) {
            if (neighbors.empty())
                return;
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("brain-graph-section-") + QLatin1String(name));
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(design::space::xs);
            layout->addWidget(divider());
            auto* heading = brainui::label(brainText(key), design::TextStyle::label, Tone::secondary);
            heading->setObjectName(QStringLiteral("brain-graph-section-title"));
            layout->addWidget(heading);
            // At most ten rows are built, though the tiles above count all neighbours: with 14,
            // the tile says 14 and ten are listed, the first in the order set by nodeDetails().
            for (std::size_t i = 0; i < neighbors.size() && i < 10; ++i) {
                const auto& neighbor = neighbors[i];
                // A cooccurrence row shows its number of shared sources, so a weight of 2.5 reads
                // 3; rows for other edge types show the neighbour's kind.
                const QString detail = neighbor.edge.type == "cooccurrence"
                    ? QString::number(sharedSourceCount(neighbor.edge.weight))
                    : kindLabel(neighbor.node.kind);
                layout->addWidget(nodeRow(neighbor.node, detail));
            }
            column->addWidget(box);
        };
        section(
            //: Brain graph: side panel heading over the people, topics and projects of a source
            isSourceKind(node.kind)
                ? QT_TRANSLATE_NOOP("Brain", "Entities")
                : /*: Brain graph: side panel heading over the nodes connected to the selected one */ QT_TRANSLATE_NOOP(
                    "Brain", "Related"),
            details->entityNeighbors, "entities");
        section(QT_TRANSLATE_NOOP("Brain", "Sources"), details->sourceNeighbors, "sources");
    }
    column->addStretch(1);
    // The scroll area takes ownership of the new panel and deletes the previous one.
    m_side->setWidget(panel);
}

void BrainGraphView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A full refresh, not just retranslate(), because the summary and the side panel also hold
    // translated text and are filled in only there.
    if (brainui::isRetranslation(event))
        refresh();
}

} // namespace vell

#include "moc_BrainGraphView.cpp"
