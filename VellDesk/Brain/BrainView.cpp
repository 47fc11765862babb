/*
 * Shows the Brain as three tabs over one view model, which holds the data, the chosen tab and the
 * errors. A change in the model leads to render(), which picks one page of a stack and builds the
 * Home, index or wiki page anew. The map and the share card are kept across redraws, since they
 * hold a layout or typed input. Clicks go back to the model as detached coroutines or plain calls,
 * or leave as signals for the window. Pointers to widgets of a rebuilt page must not be kept; what
 * has to last, such as an open fold, lives in members.
 */
#include "Brain/BrainView.h"

#include "Brain/BrainGraphLayout.h"
#include "Brain/BrainGraphView.h"
#include "Brain/BrainPageText.h"
#include "Brain/BrainText.h"
#include "Brain/BrainTr.h"
#include "Brain/BrainWidgets.h"
#include "Core/ClipboardWriter.h"
#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "UI/EmptyStateView.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"

#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

using brainui::Tone;

namespace {

// The writer that m_clipboard points to after construction. The view owns it through
// m_systemClipboard, while copyContext() knows just the ClipboardWriter interface and not the
// global clipboard.
class SystemClipboard final : public ClipboardWriter {
public:
    void setText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

// Plain digits without grouping, whatever the locale: 12345 stays "12345".
QString number(std::int64_t value)
{
    return QString::number(value);
}

// These three give the page's kinds of text a name of their own, so that the style of running
// text, captions or section titles is changed in one place.
constexpr design::TextStyle body()
{
    return design::TextStyle::callout;
}
constexpr design::TextStyle caption()
{
    return design::TextStyle::captionStrong;
}
constexpr design::TextStyle sectionTitle()
{
    return design::TextStyle::subheadline;
}

// Returns the scroll area and, through `layout`, the layout of the column inside it, which the
// build methods later clear and fill. The inner widget follows the width of the view, while the
// column stops growing at maxWidth.
QScrollArea* scrollPage(QVBoxLayout*& layout, int maxWidth, const QString& name)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* outer = new QHBoxLayout(inner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    layout = new QVBoxLayout(column);
    layout->setContentsMargins(design::space::xl, design::space::xl, design::space::xl, design::space::xl);
    layout->setSpacing(design::space::xl);
    // Held left by the stretch beside it, not by an alignment: an aligned
    // column is laid out at its preferred width while its wrapped texts get
    // their height for the width it could have, and the last cards are cut.
    outer->addWidget(column, 1, Qt::AlignTop);
    // With factor 0 against the column's 1, the stretch gets the width the column can no longer
    // take: a 900 wide column in a 1200 wide view leaves 300 free on its right.
    outer->addStretch(0);
    scroll->setWidget(inner);
    return scroll;
}

QWidget* column(int spacing = 8)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QVBoxLayout* vbox(QWidget* widget)
{
    // The cast is not checked, so pass only widgets made by column(), whose layout is a
    // QVBoxLayout; a card or a widget with a row layout does not qualify.
    return static_cast<QVBoxLayout*>(widget->layout());
}

// A disclosure: a title button that shows and hides its content.
QWidget* disclosure(const QString& title, QWidget* content, bool* expanded, const QString& name)
{
    auto* box = column(4);
    box->setObjectName(name);
    auto* toggle = new QToolButton;
    toggle->setObjectName(name + QStringLiteral("-toggle"));
    toggle->setText(title);
    design::setTextStyle(toggle, body());
    toggle->setCheckable(true);
    toggle->setChecked(*expanded);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(*expanded ? Qt::DownArrow : Qt::RightArrow);
    toggle->setAutoRaise(true);
    content->setVisible(*expanded);
    // `expanded` is written through a pointer, so it must outlive the widgets; the callers pass
    // members of the view. The next rebuild makes new widgets and reads the flag again, which
    // keeps an opened section open. The state is set before this connection is made, so building
    // the widget does not trigger the handler.
    QObject::connect(toggle, &QToolButton::toggled, content, [toggle, content, expanded](bool on) {
        *expanded = on;
        content->setVisible(on);
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    vbox(box)->addWidget(toggle);
    vbox(box)->addWidget(content);
    return box;
}

} // namespace

// Builds what stays for the life of the view: the header, the tab bar, the stack with its pages
// and the share card. Most texts are left empty here because render() sets them, and it runs again
// after a language change. Nothing is loaded yet; that starts when the page is shown and reload()
// is called.
BrainView::BrainView(APIClient* client, QWidget* parent)
    : BrainPageView(parent)
    , m_client(client)
    , m_model(new BrainViewModel(client, this))
    , m_systemClipboard(std::make_unique<SystemClipboard>())
{
    setObjectName(QStringLiteral("brain-view"));
    m_clipboard = m_systemClipboard.get();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(design::space::xl, design::space::xl, design::space::xl, design::space::xl);
    header->setSpacing(design::space::xs);
    m_title = brainui::pageTitle({});
    m_subtitle = brainui::label({}, body(), Tone::secondary);
    m_subtitle->setWordWrap(true);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    root->addLayout(header);
    root->addWidget(new VellDivider);
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(design::space::xl, design::space::s, design::space::xl, design::space::s);
    tabs->setSpacing(design::space::s);
    // A click tells the model which tab is wanted and touches no page itself; render() reads the
    // tab back and picks the page. `tab` is captured by value, as the parameter is gone once the
    // button is made.
    const auto tabButton = [this, tabs](const char* name, BrainTab tab) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("brain-tab-") + QLatin1String(name));
        button->setFlat(true);
        design::setTextStyle(button, design::TextStyle::label);
        connect(button, &QPushButton::clicked, this, [this, tab] { m_model->setTab(tab); });
        tabs->addWidget(button);
        return button;
    };
    m_tabHome = tabButton("home", BrainTab::overview);
    m_tabKnowledge = tabButton("knowledge", BrainTab::index);
    m_tabMap = tabButton("map", BrainTab::graph);
    tabs->addStretch(1);
    root->addLayout(tabs);
    root->addWidget(new VellDivider);

    m_content = new QStackedWidget;
    root->addWidget(m_content, 1);
    m_spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(m_spinnerPage);
    spinnerLayout->addWidget(brainui::spinner(QStringLiteral("brain-loading")), 0, Qt::AlignCenter);
    m_errorPage = new QWidget;
    auto* errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->setSpacing(design::space::m);
    m_error = new EmptyStateView({}, QStringLiteral("exclamationmark.triangle.fill"), QString());
    m_error->setObjectName(QStringLiteral("brain-error"));
    m_retry = new QPushButton;
    m_retry->setObjectName(QStringLiteral("brain-retry"));
    m_retry->setDefault(true);
    // Takes the same way as reload(), so a retry and a new show of the page behave alike.
    connect(m_retry, &QPushButton::clicked, this, [this] { startDetached(m_model->load()); });
    errorLayout->addStretch(1);
    errorLayout->addWidget(m_error);
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    m_emptyBrain = new EmptyStateView({}, QStringLiteral("brain"), QString());
    m_emptyBrain->setObjectName(QStringLiteral("brain-empty"));
    m_wikiPlaceholder = new EmptyStateView({}, QStringLiteral("doc.text.magnifyingglass"), QString());
    m_wikiPlaceholder->setObjectName(QStringLiteral("brain-wiki-placeholder"));
    m_homeScroll = scrollPage(m_homeLayout, 900, QStringLiteral("brain-home"));
    m_indexScroll = scrollPage(m_indexLayout, 760, QStringLiteral("brain-index"));
    m_wikiScroll = scrollPage(m_wikiLayout, 760, QStringLiteral("brain-wiki"));
    m_wikiLayout->setSpacing(design::space::l);
    // Just a holder at first: render() puts the map into it when the Map tab is first drawn with a
    // graph that has nodes, so no layout is computed for a reader who does not open the map.
    m_graphPage = new QWidget;
    m_graphPage->setLayout(new QVBoxLayout);
    m_graphPage->layout()->setContentsMargins(0, 0, 0, 0);
    // The casts give the braced list a single element type, without which the loop would not
    // compile. Adding a page also makes the stack its parent, and so its owner.
    for (QWidget* page : { m_spinnerPage, m_errorPage, static_cast<QWidget*>(m_emptyBrain),
             static_cast<QWidget*>(m_wikiPlaceholder), static_cast<QWidget*>(m_homeScroll),
             static_cast<QWidget*>(m_indexScroll), static_cast<QWidget*>(m_wikiScroll), m_graphPage })
        m_content->addWidget(page);

    // The share card lives across redraws of the Home page.
    QBoxLayout* shareLayout = nullptr;
    m_shareCard = brainui::card(shareLayout);
    m_shareCard->setObjectName(QStringLiteral("brain-share-card"));
    m_shareEmail = new QLineEdit;
    m_shareEmail->setObjectName(QStringLiteral("brain-share-email"));
    m_shareRole = new QComboBox;
    m_shareRole->setObjectName(QStringLiteral("brain-share-role"));
    m_shareButton = new QPushButton;
    m_shareButton->setObjectName(QStringLiteral("brain-share-button"));
    m_shareButton->setDefault(true);
    m_shareMessage = brainui::label({}, caption(), Tone::secondary);
    m_shareMessage->setObjectName(QStringLiteral("brain-share-message"));
    auto* shareHeader = new QHBoxLayout;
    shareHeader->setSpacing(design::space::xs);
    shareHeader->addWidget(brainui::symbol(QStringLiteral("person.badge.plus"), 12));
    auto* shareTitle = brainui::label({}, caption(), Tone::secondary);
    shareTitle->setObjectName(QStringLiteral("brain-share-title"));
    shareHeader->addWidget(shareTitle, 1);
    shareLayout->addLayout(shareHeader);
    auto* shareSubtitle = brainui::label({}, sectionTitle());
    shareSubtitle->setObjectName(QStringLiteral("brain-share-subtitle"));
    shareLayout->addWidget(shareSubtitle);
    shareLayout->addWidget(m_shareEmail);
    auto* roleRow = new QHBoxLayout;
    roleRow->setSpacing(design::space::xs);
    roleRow->addWidget(m_shareRole);
    roleRow->addWidget(m_shareButton, 1);
    shareLayout->addLayout(roleRow);
    shareLayout->addWidget(m_shareMessage);
    // The role sent to the service is the item's data, independent of the language.
    // updateShareCard() sets the visible texts by index, so the viewer must stay item 0 and the
    // editor item 1.
    m_shareRole->addItem(QString(), QVariant(QStringLiteral("viewer")));
    m_shareRole->addItem(QString(), QVariant(QStringLiteral("editor")));
    connect(m_shareEmail, &QLineEdit::textChanged, this, [this] { updateShareCard(); });
    connect(m_shareButton, &QPushButton::clicked, this, [this] { submitShare(); });
    // From here on the card moves in and out of the Home page: advancedSection() puts it in,
    // buildHome() takes it out before clearing the page. While it is out it has no parent, and the
    // destructor has to delete it.
    m_shareCard->setParent(nullptr);

    connect(m_model, &BrainViewModel::changed, this, [this] { render(); });
    // Choosing another space loads that space. If the selection changes while the model is
    // loading, no second request is started from here.
    connect(m_model, &BrainViewModel::selectedSpaceIdChanged, this, [this] {
        if (!m_model->loading())
            startDetached(m_model->loadSelectedSpace());
    });
    render();
}

BrainView::~BrainView()
{
    // A card that sits in the Home page is destroyed with the child widgets after this body has
    // run. One without a parent belongs to nobody else and would be left over.
    if (m_shareCard && !m_shareCard->parent())
        delete m_shareCard;
}

// BrainPageView calls this each time the program shows the page. Nothing waits for the task; what
// it brings is drawn when the model emits `changed`.
void BrainView::reload()
{
    startDetached(m_model->load());
}

// Copies the last prepared context as it was received, not the text of the preview box. Before a
// context has been prepared it does nothing. The new message takes the place of the one that gave
// the number of approved items.
void BrainView::copyContext()
{
    const auto& preview = m_model->spaceActions().contextPreview();
    if (!preview)
        return;
    m_clipboard->setText(*preview);
    m_model->spaceActions().setContextMessage(BrainTr::tr("Context copied."));
}

// Turns the service's kind and id into the reference the window understands. Kinds other than
// "recording" and "item" have no counterpart here, so a click on such a source ends without a
// signal.
void BrainView::openSource(const std::string& kind, const std::string& id)
{
    InboxDetailRef ref;
    if (kind == "recording")
        ref.kind = InboxSourceKind::recording;
    else if (kind == "item")
        ref.kind = InboxSourceKind::item;
    else
        return;
    ref.id = id;
    Q_EMIT openSourceRequested(ref);
}

// Tells whether something is connected to one of the view's signals without arguments. The
// sections ask while they are being built, so a connection made afterwards takes effect with the
// next redraw and not at once.
bool BrainView::offers(void (BrainView::*request)()) const
{
    return isSignalConnected(QMetaMethod::fromSignal(request));
}

void BrainView::renderTabBar()
{
    const BrainTab tab = m_model->tab();
    const auto style = [&](QPushButton* button, const char* key, bool selected) {
        button->setText(brainText(key));
        ui::setStyleRole(button, QStringLiteral("brain-tab"));
        ui::setStyleState(button, "selected", selected);
    };
    //: Brain page: tab of the overview
    style(m_tabHome, QT_TRANSLATE_NOOP("Brain", "Home"), tab == BrainTab::overview);
    // The wiki has no tab of its own: it is reached by opening an entity, so Knowledge stays
    // marked while one is being read.
    style(m_tabKnowledge, QT_TRANSLATE_NOOP("Brain", "Knowledge"), tab == BrainTab::index || tab == BrainTab::wiki);
    //: Brain page: tab of the graph of what the brain knows
    style(m_tabMap, QT_TRANSLATE_NOOP("Brain", "Map"), tab == BrainTab::graph);
}

// Brings the widgets in line with the model: first the texts of the lasting ones, which covers a
// language change, then one page of the stack. The order of the checks is their priority: loading
// hides an error, and an error hides the tabs' pages. The early returns leave the other pages as
// they were last built; a page is brought up to date when its own tab is drawn.
void BrainView::render()
{
    //: Brain page: page title (the knowledge base built from recordings)
    m_title->setText(BrainTr::tr("Brain"));
    m_subtitle->setText(BrainTr::tr("Saved sources, approved knowledge, and what Vell can use to help you."));
    renderTabBar();
    m_error->setTitle(BrainTr::tr("Couldn't load your brain"));
    //: A button: loads the Brain again after it failed to load.
    m_retry->setText(BrainTr::tr("Retry"));
    m_emptyBrain->setTitle(BrainTr::tr("Your brain is empty"));
    m_emptyBrain->setDescription(BrainTr::tr("Add recordings or materials to start building your Brain."));
    m_wikiPlaceholder->setTitle(BrainTr::tr("Pick a person or topic"));
    m_wikiPlaceholder->setDescription(BrainTr::tr("Choose one from Knowledge to read its page."));
    updateShareCard();

    if (m_model->loading()) {
        m_content->setCurrentWidget(m_spinnerPage);
        return;
    }
    if (const auto& error = m_model->errorMessage()) {
        m_error->setDescription(*error);
        m_content->setCurrentWidget(m_errorPage);
        return;
    }
    const auto& graph = m_model->graph();
    switch (m_model->tab()) {
    case BrainTab::overview:
        // Home needs the graph: sourcesSection() dereferences it without a check of its own.
        if (!graph) {
            m_content->setCurrentWidget(m_emptyBrain);
            return;
        }
        buildHome();
        m_content->setCurrentWidget(m_homeScroll);
        return;
    case BrainTab::index:
        // Here the entity groups decide, not the graph. With a graph but no groups, Home is drawn
        // while Knowledge shows the empty page.
        if (m_model->entityGroups().empty()) {
            m_content->setCurrentWidget(m_emptyBrain);
            return;
        }
        buildKnowledgeIndex();
        m_content->setCurrentWidget(m_indexScroll);
        return;
    case BrainTab::wiki:
        // buildWiki() dereferences the selected entity, so without one the reader gets the hint to
        // pick a person or topic.
        if (!m_model->selectedEntity()) {
            m_content->setCurrentWidget(m_wikiPlaceholder);
            return;
        }
        buildWiki();
        m_content->setCurrentWidget(m_wikiScroll);
        return;
    case BrainTab::graph:
        if (!graph || graph->nodes.empty()) {
            m_content->setCurrentWidget(m_emptyBrain);
            return;
        }
        // The map is made once and then kept, so its search, switches, selection and computed
        // layout survive a visit to another tab. Its request to open a source is passed straight
        // on as this view's own signal.
        if (!m_graphView) {
            m_graphView = new BrainGraphView(*graph);
            connect(m_graphView, &BrainGraphView::entityOpenRequested, m_model, &BrainViewModel::openGraphEntity);
            connect(m_graphView, &BrainGraphView::sourceOpenRequested, this, &BrainView::openSourceRequested);
            m_graphPage->layout()->addWidget(m_graphView);
            m_shownGraphRevision = m_model->graphRevision();
        } else if (m_shownGraphRevision != m_model->graphRevision()) {
            // render() runs for many changes that leave the graph alone, such as a new message,
            // and the revision keeps the map from being given the same graph again. With 3 shown
            // and 3 in the model nothing happens; at 4 the graph is handed over and 4 is
            // remembered.
            m_graphView->setGraph(*graph);
            m_shownGraphRevision = m_model->graphRevision();
        }
        m_content->setCurrentWidget(m_graphPage);
        return;
    }
}

// ---- Home ----------------------------------------------------------------

void BrainView::buildHome()
{
    // Read before the page is emptied and set again once the sections are back, so that a redraw
    // can return to the reader's place. setValue() holds the number within the bar's range at that
    // moment.
    const int scroll = m_homeScroll->verticalScrollBar()->value();
    // The share card has to leave the page before the page is cleared, so that it does not go with
    // the other widgets and take the typed address along. If there is no space home this time, it
    // is not put back and waits without a parent.
    if (m_shareCard->parentWidget()) {
        m_shareCard->parentWidget()->layout()->removeWidget(m_shareCard);
        m_shareCard->setParent(nullptr);
    }
    ui::clearLayout(m_homeLayout);
    QBoxLayout* contextLayout = nullptr;
    QFrame* context = brainui::card(contextLayout);
    context->setObjectName(QStringLiteral("brain-context-card"));
    contextLayout->setSpacing(design::space::s);
    contextLayout->addWidget(contextCard());
    m_homeLayout->addWidget(context);
    m_homeLayout->addWidget(spacesSection());
    m_homeLayout->addWidget(suggestionsSection());
    m_homeLayout->addWidget(knowledgeSection());
    m_homeLayout->addWidget(sourcesSection());
    // advancedSection() reads the export profiles from the space home without checking for one.
    if (m_model->spaceHome())
        m_homeLayout->addWidget(advancedSection());
    m_homeLayout->addStretch(1);
    m_homeScroll->verticalScrollBar()->setValue(scroll);
}

QWidget* BrainView::emptyBrainNotice()
{
    auto* box = column(4);
    box->setObjectName(QStringLiteral("brain-empty-notice"));
    vbox(box)->addWidget(brainui::paragraph(
        BrainTr::tr("Add recordings or materials to start building your Brain."), body(), Tone::tertiary));
    // The button is left out when nobody listens to the signal, since a click would lead nowhere.
    // The sentence above it stands on its own in that case.
    if (offers(&BrainView::openInboxRequested)) {
        auto* open = new QPushButton(BrainTr::tr("Open Inbox"));
        open->setObjectName(QStringLiteral("brain-open-inbox"));
        connect(open, &QPushButton::clicked, this, &BrainView::openInboxRequested);
        vbox(box)->addWidget(open, 0, Qt::AlignLeft);
    }
    return box;
}

// Message and preview are shown independently of each other. A new attempt clears the message but
// not the preview, so if it fails, the context prepared before can still be read and copied here,
// while the error appears in the spaces section.
QWidget* BrainView::contextCard()
{
    auto* box = column(8);
    const bool hasApproved = BrainViewModel::approvedClaimTotal(m_model->spaceHome()) > 0;
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xxs);
    //: Brain page: small caption over the card's title "Use with Vell"
    texts->addWidget(brainui::label(BrainTr::tr("Use"), caption(), Tone::secondary));
    texts->addWidget(brainui::label(BrainTr::tr("Use with Vell"), sectionTitle()));
    auto* sentence = brainui::paragraph(
        BrainTr::tr("Ask Vell using approved knowledge from %1.").arg(m_model->selectedSpaceName()), body(),
        Tone::secondary);
    sentence->setObjectName(QStringLiteral("brain-context-sentence"));
    texts->addWidget(sentence);
    header->addLayout(texts, 1);
    //: Brain page: the "Use with Vell" button while the knowledge is being prepared
    auto* button = new QPushButton(
        m_model->spaceActions().contextLoading() ? BrainTr::tr("Preparing") : BrainTr::tr("Use with Vell"));
    button->setObjectName(QStringLiteral("brain-context-button"));
    button->setMinimumWidth(120);
    button->setDefault(true);
    // Three things must hold: no preparation under way, at least one approved claim, and a
    // selected space. prepareAssistantContext() checks the first and the last itself; the need for
    // approved knowledge is enforced by this button alone.
    button->setEnabled(
        !m_model->spaceActions().contextLoading() && hasApproved && !m_model->selectedSpaceId().isEmpty());
    connect(button, &QPushButton::clicked, this,
        [this] { startDetached(m_model->spaceActions().prepareAssistantContext()); });
    header->addWidget(button, 0, Qt::AlignTop);
    vbox(box)->addLayout(header);
    if (m_model->sourceCount() == 0)
        vbox(box)->addWidget(emptyBrainNotice());
    if (!hasApproved) {
        auto* none = brainui::paragraph(
            BrainTr::tr("No approved knowledge yet. Approve suggestions first, then Vell can use them."), body(),
            Tone::tertiary);
        none->setObjectName(QStringLiteral("brain-context-no-approved"));
        vbox(box)->addWidget(none);
    }
    if (const auto& message = m_model->spaceActions().contextMessage()) {
        auto* line = brainui::paragraph(*message, caption(), Tone::secondary);
        line->setObjectName(QStringLiteral("brain-context-message"));
        vbox(box)->addWidget(line);
    }
    if (const auto& preview = m_model->spaceActions().contextPreview()) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(design::space::xs);
        auto* copy = new QPushButton(BrainTr::tr("Copy context"));
        copy->setObjectName(QStringLiteral("brain-context-copy"));
        connect(copy, &QPushButton::clicked, this, [this] { copyContext(); });
        auto* open = new QPushButton(BrainTr::tr("Open Ask Vell"));
        open->setObjectName(QStringLiteral("brain-context-open"));
        // Shown but greyed out when nobody listens to the signal, whereas the inbox button is left
        // out in that case.
        open->setEnabled(offers(&BrainView::openVellRequested));
        connect(open, &QPushButton::clicked, this, &BrainView::openVellRequested);
        buttons->addWidget(copy);
        buttons->addWidget(open);
        buttons->addStretch(1);
        vbox(box)->addLayout(buttons);
        auto* text = new QPlainTextEdit(*preview);
        text->setObjectName(QStringLiteral("brain-context-preview"));
        text->setReadOnly(true);
        text->setMaximumHeight(180);
        design::setTextStyle(text, design::TextStyle::mono);
        // The card is made anew with each redraw, so whether the preview is open is kept in
        // m_previewExpanded and not in the widget.
        vbox(box)->addWidget(disclosure(
            BrainTr::tr("What Vell will see"), text, &m_previewExpanded, QStringLiteral("brain-context-disclosure")));
    }
    return box;
}

// Used for the figures of the space and for those of the sources. `caption_` has its underscore
// because a parameter named `caption` would hide the function caption(), which is called below.
// `name` goes into the card's object name; the value and caption labels are named alike in each
// card and are told apart by the card around them.
QWidget* BrainView::figureCard(
    const QString& symbol, const QString& title, const QString& figure, const QString& caption_, const QString& name)
{
    QBoxLayout* layout = nullptr;
    QFrame* card = brainui::card(layout);
    card->setObjectName(QStringLiteral("brain-figure-") + name);
    auto* header = new QHBoxLayout;
    header->setSpacing(design::space::xs);
    header->addWidget(brainui::symbol(symbol, 12));
    header->addWidget(brainui::label(title, design::TextStyle::label), 1);
    layout->addLayout(header);
    auto* value = brainui::label(figure, sectionTitle());
    value->setObjectName(QStringLiteral("brain-figure-value"));
    layout->addWidget(value);
    auto* captionLabel = brainui::paragraph(caption_, caption(), Tone::secondary);
    captionLabel->setObjectName(QStringLiteral("brain-figure-caption"));
    layout->addWidget(captionLabel);
    return card;
}

QWidget* BrainView::spacesSection()
{
    auto* box = column(8);
    box->setObjectName(QStringLiteral("brain-spaces"));
    auto* header = new QHBoxLayout;
    //: Brain page: section title over the list of the user's brains
    header->addWidget(brainui::label(BrainTr::tr("Brains"), sectionTitle()));
    header->addStretch(1);
    const auto& spaces = m_model->spaces();
    if (!spaces.empty()) {
        auto* picker = new QComboBox;
        picker->setObjectName(QStringLiteral("brain-space-picker"));
        picker->setFixedWidth(220);
        for (const auto& space : spaces)
            picker->addItem(QString::fromStdString(space.name), QString::fromStdString(space.id));
        // An id that is not in the list gives -1, which leaves the picker without a choice.
        // Setting the index here starts no load, because `activated` is emitted for a choice by
        // the user and not for a change made in code.
        picker->setCurrentIndex(picker->findData(m_model->selectedSpaceId()));
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            const QString id = picker->itemData(index).toString();
            // Queued, because a new selection can lead to a redraw that removes this picker while
            // its own signal is still being delivered. The id is read out beforehand, as the
            // picker may be gone when the call runs.
            QMetaObject::invokeMethod(
                this, [this, id] { m_model->setSelectedSpaceId(id); }, Qt::QueuedConnection);
        });
        header->addWidget(picker);
    }
    vbox(box)->addLayout(header);
    // Failures of preparing a context, sharing and exporting also arrive here: BrainSpaceActions
    // keeps no error but reports it to the screen, and a later success clears it. The line can
    // stand together with the figures below.
    if (const auto& error = m_model->spaceError()) {
        auto* line = brainui::paragraph(*error, body(), Tone::error);
        line->setObjectName(QStringLiteral("brain-space-error"));
        vbox(box)->addWidget(line);
    }
    // One of three things follows the header: the figures once the space home is there, a spinner
    // when there are spaces but no home yet, or the notice for an empty Brain when there is no
    // space at all.
    if (const auto& home = m_model->spaceHome()) {
        auto* cards = new QWidget;
        cards->setObjectName(QStringLiteral("brain-home-cards"));
        auto* row = new QHBoxLayout(cards);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(design::space::s);
        //: Brain page: figure card, the number of sources (recordings and materials)
        row->addWidget(figureCard(QStringLiteral("tray.full"), BrainTr::tr("Sources"), number(home->sourceCount),
            BrainTr::tr("recordings and materials"), QStringLiteral("sources")));
        //: Brain page: figure card, the number of approved facts
        row->addWidget(figureCard(QStringLiteral("checklist"), BrainTr::tr("Knowledge"),
            number(BrainViewModel::approvedClaimTotal(home)), BrainTr::tr("approved items"),
            QStringLiteral("knowledge")));
        //: Brain page: figure card, the number of suggested facts awaiting review
        row->addWidget(figureCard(QStringLiteral("checkmark.seal"), BrainTr::tr("Suggestions"),
            number(m_model->suggestionsTotal()), BrainTr::tr("need review"), QStringLiteral("suggestions")));
        //: Brain page: figure card, the number of note pages
        row->addWidget(figureCard(QStringLiteral("doc.text"), BrainTr::tr("Notes"), number(home->pageCount),
            BrainTr::tr("knowledge pages"), QStringLiteral("notes")));
        vbox(box)->addWidget(cards);
    } else if (!spaces.empty()) {
        vbox(box)->addWidget(brainui::spinner(QStringLiteral("brain-space-loading")), 0, Qt::AlignLeft);
    } else {
        vbox(box)->addWidget(emptyBrainNotice());
    }
    return box;
}

QWidget* BrainView::reviewPackTile(const BrainReviewPack& pack)
{
    // The model lists the packs whose decision is still on its way. Both buttons are disabled for
    // such a pack, so that it cannot be approved and ignored at once; the other tiles are not
    // affected.
    const bool acting = m_model->actingSpaceReviewPackIds().count(pack.id) != 0;
    QBoxLayout* layout = nullptr;
    QFrame* card = brainui::reflowingCard(layout, 12, 8);
    card->setObjectName(QStringLiteral("brain-pack-") + QString::fromStdString(pack.id));
    layout->setSpacing(design::space::m);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xxs);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(design::space::xs);
    badges->addWidget(brainui::badge(BrainTr::tr("Knowledge suggestion")));
    // The risk as the service words it.
    QLabel* risk = brainui::label(QString::fromStdString(pack.risk), caption(), Tone::tertiary);
    risk->setObjectName(QStringLiteral("brain-pack-risk"));
    badges->addWidget(risk);
    badges->addStretch(1);
    texts->addLayout(badges);
    texts->addWidget(brainui::paragraph(QString::fromStdString(pack.title), design::TextStyle::calloutStrong));
    texts->addWidget(brainui::paragraph(QString::fromStdString(pack.summary), caption(), Tone::secondary));
    layout->addLayout(texts, 1);
    // The buttons capture a copy of the id and not the pack: `pack` refers to an element of the
    // model's list, which can be replaced before the click comes.
    const QString id = QString::fromStdString(pack.id);
    //: Brain page: button that rejects a suggested group of facts
    auto* ignore = new QPushButton(BrainTr::tr("Ignore"));
    ignore->setObjectName(QStringLiteral("brain-pack-ignore-") + id);
    ignore->setToolTip(BrainTr::tr("Ignore knowledge suggestion"));
    ignore->setEnabled(!acting);
    connect(ignore, &QPushButton::clicked, this, [this, id] { startDetached(m_model->rejectReviewPack(id)); });
    //: Brain page: button that accepts a suggested group of facts
    auto* approve = new QPushButton(BrainTr::tr("Approve"));
    approve->setObjectName(QStringLiteral("brain-pack-approve-") + id);
    approve->setToolTip(BrainTr::tr("Approve knowledge suggestion"));
    approve->setDefault(true);
    ui::setStyleRole(approve, QStringLiteral("prominent-button"));
    approve->setEnabled(!acting);
    connect(approve, &QPushButton::clicked, this, [this, id] { startDetached(m_model->acceptReviewPack(id)); });
    layout->addWidget(ignore, 0, Qt::AlignVCenter);
    layout->addWidget(approve, 0, Qt::AlignVCenter);
    return card;
}

QWidget* BrainView::proposalTile(const MemoryProposal& proposal)
{
    // Tracked by proposal id in a set separate from the one for packs, so a decision under way on
    // one suggestion leaves the buttons of the others enabled.
    const bool acting = m_model->actingProposalIds().count(proposal.id) != 0;
    QBoxLayout* layout = nullptr;
    QFrame* card = brainui::reflowingCard(layout, 12, 8);
    card->setObjectName(QStringLiteral("brain-proposal-") + QString::fromStdString(proposal.id));
    layout->setSpacing(design::space::m);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xxs);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(design::space::xs);
    badges->addWidget(brainui::badge(riskBadge(proposal.risk)));
    badges->addWidget(brainui::label(blockLabelText(proposal.blockLabel), caption(), Tone::tertiary));
    badges->addWidget(brainui::label(confidenceText(proposal.confidence), caption(), Tone::tertiary));
    badges->addStretch(1);
    texts->addLayout(badges);
    auto* content = brainui::paragraph(QString::fromStdString(proposal.content), body());
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(content);
    // Only a replacement has an old line to compare with. Other operations show the content alone,
    // and so does a replacement whose target line is missing or empty.
    if (proposal.operation == "replace_line" && proposal.targetLine && !proposal.targetLine->empty()) {
        auto* replaces = brainui::paragraph(
            BrainTr::tr("Replaces: %1").arg(QString::fromStdString(*proposal.targetLine)), caption(), Tone::tertiary);
        replaces->setObjectName(QStringLiteral("brain-proposal-replaces"));
        texts->addWidget(replaces);
    }
    if (const auto evidence = evidenceText(proposal.evidence); evidence && !evidence->isEmpty()) {
        auto* line = brainui::paragraph(*evidence, caption(), Tone::secondary);
        line->setObjectName(QStringLiteral("brain-proposal-evidence"));
        texts->addWidget(line);
    }
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    QHBoxLayout* row = nullptr;
    QWidget* buttons = brainui::actionStrip(row, acting);
    const QString id = QString::fromStdString(proposal.id);
    //: Brain page: button that rejects one suggested memory change
    auto* ignore = new QPushButton(BrainTr::tr("Ignore"));
    ignore->setObjectName(QStringLiteral("brain-proposal-ignore-") + id);
    ignore->setToolTip(BrainTr::tr("Ignore memory suggestion"));
    ignore->setEnabled(!acting);
    connect(ignore, &QPushButton::clicked, this, [this, id] { startDetached(m_model->rejectProposal(id)); });
    //: Brain page: button that accepts one suggested memory change
    auto* approve = new QPushButton(BrainTr::tr("Approve"));
    approve->setObjectName(QStringLiteral("brain-proposal-approve-") + id);
    approve->setToolTip(BrainTr::tr("Approve memory suggestion"));
    approve->setDefault(true);
    ui::setStyleRole(approve, QStringLiteral("prominent-button"));
    approve->setEnabled(!acting);
    connect(approve, &QPushButton::clicked, this, [this, id] { startDetached(m_model->acceptProposal(id)); });
    row->addWidget(ignore);
    row->addWidget(approve);
    layout->addWidget(buttons, 0, Qt::AlignVCenter);
    return card;
}

QWidget* BrainView::suggestionsSection()
{
    auto* box = column(8);
    box->setObjectName(QStringLiteral("brain-suggestions"));
    auto* header = new QHBoxLayout;
    header->addWidget(brainui::label(BrainTr::tr("Review suggestions"), sectionTitle()));
    header->addStretch(1);
    auto* total = brainui::label(number(m_model->suggestionsTotal()), caption(), Tone::tertiary);
    total->setObjectName(QStringLiteral("brain-suggestions-total"));
    header->addWidget(total);
    vbox(box)->addLayout(header);
    // Packs and memory proposals are two separate lists of the model, with different accept and
    // reject calls, so each gets its own tiles and appears only if it has entries.
    if (!m_model->spaceReviewPacks().empty()) {
        vbox(box)->addWidget(brainui::paragraph(
            BrainTr::tr("Vell found possible knowledge for this Brain. Approve only what should guide future answers."),
            body(), Tone::secondary));
        auto* list = column(4);
        for (const auto& pack : m_model->spaceReviewPacks())
            vbox(list)->addWidget(reviewPackTile(pack));
        vbox(box)->addWidget(list);
    }
    if (!m_model->proposals().empty()) {
        vbox(box)->addWidget(
            brainui::label(BrainTr::tr("Memory suggestions"), design::TextStyle::label, Tone::secondary));
        auto* list = column(4);
        for (const auto& proposal : m_model->proposals())
            vbox(list)->addWidget(proposalTile(proposal));
        vbox(box)->addWidget(list);
    }
    const auto& error = m_model->reviewError();
    // With an error present, a total of 0 does not prove that there is nothing to review, so the
    // reassuring sentence is held back and the error line stands alone.
    if (m_model->suggestionsTotal() == 0 && !error) {
        auto* none = brainui::label(BrainTr::tr("No suggestions need review."), body(), Tone::tertiary);
        none->setObjectName(QStringLiteral("brain-suggestions-none"));
        vbox(box)->addWidget(none);
    }
    if (error) {
        // The model gives a reason and not a text, so the sentence is chosen here and follows the
        // interface language on a redraw.
        auto* line = brainui::label(*error == BrainViewModel::ReviewError::load
                ? BrainTr::tr("Couldn't load memory changes for review.")
                : BrainTr::tr("That review action didn't go through."),
            body(), Tone::error);
        line->setObjectName(QStringLiteral("brain-review-error"));
        vbox(box)->addWidget(line);
    }
    return box;
}

QWidget* BrainView::knowledgeSection()
{
    auto* box = column(8);
    box->setObjectName(QStringLiteral("brain-knowledge"));
    //: Brain page: section title over the approved facts
    vbox(box)->addWidget(brainui::label(BrainTr::tr("Knowledge"), sectionTitle()));
    // Two lists can fill this section: recent pages of the selected space and the top entities of
    // the graph's overview. The flag remembers the first, so that the sentence for an empty
    // section appears only when both are missing.
    bool pagesShown = false;
    if (const auto& home = m_model->spaceHome(); home && !home->recentPages.empty()) {
        pagesShown = true;
        auto* list = column(4);
        // These tiles are for reading: unlike the entities below, they are not wrapped in a
        // button.
        for (const auto& page : home->recentPages) {
            QBoxLayout* layout = nullptr;
            QFrame* tile = brainui::card(layout, 8, 8, true);
            tile->setObjectName(QStringLiteral("brain-page-") + QString::fromStdString(page.id));
            layout->setSpacing(design::space::s);
            layout->addWidget(brainui::symbol(QStringLiteral("doc.text"), 11));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(design::space::xxs);
            texts->addWidget(brainui::label(QString::fromStdString(page.title), design::TextStyle::calloutStrong));
            // A page of kind "topic" with 3 claims reads "topic · 3 approved items". The kind is
            // shown as the service gives it, without a translation.
            auto* detail = brainui::label(
                BrainTr::tr("%1 · %2 approved items")
                    .arg(QString::fromStdString(page.kind), number(static_cast<std::int64_t>(page.claims.size()))),
                caption(), Tone::secondary);
            detail->setObjectName(QStringLiteral("brain-page-detail"));
            texts->addWidget(detail);
            layout->addLayout(texts, 1);
            vbox(list)->addWidget(tile);
        }
        vbox(box)->addWidget(list);
    }
    const auto& graph = m_model->graph();
    // A named empty list, so that both branches of the conditional below are existing objects and
    // `entities` can refer to the graph's list without copying it. It has to live as long as
    // `entities` is used.
    const std::vector<BrainOverviewEntity> none;
    const auto& entities = graph && graph->overview ? graph->overview->topEntities : none;
    if (!entities.empty()) {
        auto* list = column(4);
        for (const auto& entity : entities) {
            QBoxLayout* layout = nullptr;
            QFrame* tile = brainui::card(layout, 8, 8, true);
            layout->setSpacing(design::space::s);
            layout->addWidget(brainui::symbol(entityKindSymbol(entity.type), 11));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(design::space::xxs);
            texts->addWidget(brainui::label(QString::fromStdString(entity.name), design::TextStyle::calloutStrong));
            // Two counts, each in its own plural form.
            auto* counts = brainui::label(brainCount(QT_TRANSLATE_N_NOOP("Brain", "%n recording"),
                                              QT_TRANSLATE_N_NOOP("Brain", "%n recordings"), entity.recordingCount)
                    + QStringLiteral(" · ")
                    + brainCount(QT_TRANSLATE_N_NOOP("Brain", "%n material"),
                        QT_TRANSLATE_N_NOOP("Brain", "%n materials"), entity.materialCount),
                caption(), Tone::secondary);
            counts->setObjectName(QStringLiteral("brain-entity-counts"));
            texts->addWidget(counts);
            layout->addLayout(texts, 1);
            layout->addWidget(brainui::label(number(entity.sourceCount), caption(), Tone::tertiary));
            // The tile goes into the button, and it is the button that the list receives, so the
            // tile as a whole can be clicked.
            auto* button = brainui::plainButton(tile);
            button->setObjectName(QStringLiteral("brain-entity-") + QString::fromStdString(entity.id));
            const QString id = QString::fromStdString(entity.id);
            const QString name = QString::fromStdString(entity.name);
            connect(button, &QPushButton::clicked, this, [this, id, name] { m_model->openEntity(id, name); });
            vbox(list)->addWidget(button);
        }
        vbox(box)->addWidget(list);
    } else if (!pagesShown) {
        auto* empty = brainui::paragraph(
            BrainTr::tr("No approved knowledge yet. Review suggestions or add more sources."), body(), Tone::tertiary);
        empty->setObjectName(QStringLiteral("brain-knowledge-none"));
        vbox(box)->addWidget(empty);
    }
    return box;
}

QWidget* BrainView::sourcesSection()
{
    auto* box = column(8);
    box->setObjectName(QStringLiteral("brain-sources"));
    //: Brain page: section title over the recordings and materials it learns from
    vbox(box)->addWidget(brainui::label(BrainTr::tr("Sources"), sectionTitle()));
    // Requires a graph; render() has checked for one before it calls buildHome().
    const auto& graph = *m_model->graph();
    // Takes the detailed coverage from the overview if the graph has one. Otherwise the plain
    // count in the statistics stands in for it, with materials counted under "items" and a missing
    // entry as 0. With a count of 7 the four fields become 7, 7, 7 and 0, so the cards still have
    // figures to show.
    const auto coverage = [&graph](bool recordings) {
        if (graph.overview)
            return recordings ? graph.overview->recordings : graph.overview->materials;
        const auto found = graph.stats.find(recordings ? "recordings" : "items");
        const std::int64_t n = found == graph.stats.end() ? 0 : found->second;
        return BrainSourceCoverage { n, n, n, 0 };
    };
    auto* cards = new QHBoxLayout;
    cards->setSpacing(design::space::s);
    for (const bool recordings : { true, false }) {
        const BrainSourceCoverage c = coverage(recordings);
        cards->addWidget(figureCard(recordings ? QStringLiteral("waveform") : QStringLiteral("doc.text"),
            //: Brain page: figure card of the recordings among the sources
            recordings ? BrainTr::tr("Recordings")
                       : /*: Brain page: figure card of the added texts and links among the sources */ BrainTr::tr(
                           "Materials"),
            number(c.organized) + QStringLiteral(" / ") + number(c.total),
            BrainTr::tr("%1 summarized · %2 not organized").arg(number(c.summarized), number(c.unorganized)),
            recordings ? QStringLiteral("recordings") : QStringLiteral("materials")));
    }
    vbox(box)->addLayout(cards);
    // Recent sources are known only from the overview; the statistics used as a fallback above
    // hold counts and no entries.
    if (graph.overview && !graph.overview->recentSources.empty())
        vbox(box)->addWidget(recentSourcesList(graph.overview->recentSources));
    return box;
}

QWidget* BrainView::recentSourcesList(const std::vector<BrainOverviewSource>& sources)
{
    auto* box = column(8);
    box->setObjectName(QStringLiteral("brain-recent-sources"));
    vbox(box)->addWidget(brainui::label(BrainTr::tr("Recent sources"), sectionTitle()));
    auto* list = column(4);
    for (const auto& source : sources) {
        QBoxLayout* layout = nullptr;
        QFrame* tile = brainui::card(layout, 8, 8, true);
        layout->setSpacing(design::space::s);
        layout->addWidget(brainui::symbol(
            source.sourceKind == "recording" ? QStringLiteral("waveform") : QStringLiteral("doc.text"), 11));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(design::space::xxs);
        auto* title = brainui::label(QString::fromStdString(source.title), design::TextStyle::calloutStrong);
        title->setMinimumWidth(0);
        texts->addWidget(title);
        // Filled in two steps: brainCount() picks the form and replaces "%n", then `arg` puts in
        // the kind. Three entities from a recording read "3 entities · recording" in English.
        auto* line = brainui::label(brainCount(QT_TRANSLATE_N_NOOP("Brain", "%n entity · %1"),
                                        QT_TRANSLATE_N_NOOP("Brain", "%n entities · %1"), source.entityCount)
                                        .arg(sourceKindLabel(source.sourceKind)),
            caption(), Tone::secondary);
        line->setObjectName(QStringLiteral("brain-source-line"));
        texts->addWidget(line);
        layout->addLayout(texts, 1);
        auto* button = brainui::plainButton(tile);
        button->setObjectName(QStringLiteral("brain-source-") + QString::fromStdString(source.id));
        // Opening needs the kind and id of the source itself; the entry's own id serves just to
        // name the button. Both are copied, because the list can be replaced before the click.
        const std::string kind = source.sourceKind;
        const std::string id = source.sourceId;
        connect(button, &QPushButton::clicked, this, [this, kind, id] { openSource(kind, id); });
        vbox(list)->addWidget(button);
    }
    vbox(box)->addWidget(list);
    return box;
}

QWidget* BrainView::advancedSection()
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, design::space::xs, 0, 0);
    row->setSpacing(design::space::s);
    // Adding the card to the row makes `content` its parent again. show() is needed because
    // setParent(nullptr) hid it, and it must come after the card has a parent, since a shown
    // widget without one is a window of its own.
    row->addWidget(m_shareCard, 1, Qt::AlignTop);
    m_shareCard->show();

    QBoxLayout* layout = nullptr;
    QFrame* exportCard = brainui::card(layout);
    exportCard->setObjectName(QStringLiteral("brain-export-card"));
    auto* header = new QHBoxLayout;
    header->setSpacing(design::space::xs);
    header->addWidget(brainui::symbol(QStringLiteral("square.and.arrow.up"), 12));
    //: Brain page: caption of the card that exports the brain
    header->addWidget(brainui::label(BrainTr::tr("Export"), caption(), Tone::secondary), 1);
    layout->addLayout(header);
    layout->addWidget(brainui::label(BrainTr::tr("Export notes"), sectionTitle()));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(design::space::xs);
    // The space decides which profiles are offered. One that exportLabel() does not know still
    // gets a button, labelled "Export notes", and its raw value is what the export request
    // receives.
    for (const auto& profile : m_model->spaceHome()->engineProfiles) {
        auto* button = new QPushButton(exportLabel(profile));
        button->setObjectName(QStringLiteral("brain-export-") + QString::fromStdString(profile));
        const QString value = QString::fromStdString(profile);
        connect(button, &QPushButton::clicked, this,
            [this, value] { startDetached(m_model->spaceActions().exportSpace(value)); });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    if (const auto& message = m_model->spaceActions().exportMessage()) {
        auto* line = brainui::label(*message, caption(), Tone::secondary);
        line->setObjectName(QStringLiteral("brain-export-message"));
        layout->addWidget(line);
    }
    row->addWidget(exportCard, 1, Qt::AlignTop);
    //: Brain page: title of the fold-out with export and sharing
    return disclosure(BrainTr::tr("Advanced"), content, &m_advancedExpanded, QStringLiteral("brain-advanced"));
}

// Sets the card's texts and state without touching the typed address or the chosen role. It runs
// with each redraw and each change of the e-mail field, also while the card is outside the Home
// page, so it reaches its widgets through members and the card itself.
void BrainView::updateShareCard()
{
    //: Brain page: title of the card that invites a teammate to the brain
    m_shareCard->findChild<QLabel*>(QStringLiteral("brain-share-title"))->setText(BrainTr::tr("Share"));
    // Both labels are found by the object names given in the constructor and used without a null
    // check, so the names have to be changed in both places together.
    m_shareCard->findChild<QLabel*>(QStringLiteral("brain-share-subtitle"))->setText(BrainTr::tr("Invite teammate"));
    //: Brain page: placeholder of the invitee's e-mail field; keep it an e-mail address
    m_shareEmail->setPlaceholderText(BrainTr::tr("teammate@example.com"));
    //: Brain page: role of an invited teammate who may only read
    m_shareRole->setItemText(0, BrainTr::tr("Viewer"));
    //: Brain page: role of an invited teammate who may change the brain
    m_shareRole->setItemText(1, BrainTr::tr("Editor"));
    //: Brain page: the invite button while the invitation is sent
    m_shareButton->setText(m_model->spaceActions().sharing()
            ? BrainTr::tr("Sharing")
            : /*: Brain page: button that sends the invitation (a verb) */ BrainTr::tr("Share"));
    // An address of spaces alone counts as empty. addMember() trims in the same way and would
    // return without sending anything, so the button does not offer it.
    m_shareButton->setEnabled(!m_model->spaceActions().sharing() && !m_shareEmail->text().trimmed().isEmpty());
    const auto& message = m_model->spaceActions().shareMessage();
    m_shareMessage->setText(message.value_or(QString()));
    m_shareMessage->setVisible(message.has_value());
}

void BrainView::submitShare()
{
    QPointer<BrainView> self = this;
    // The coroutine captures nothing and takes its values as parameters on purpose. Parameters are
    // copied into the coroutine's frame and last as long as it does, while captures would live in
    // `run`, which is gone when submitShare() returns with the request still under way.
    const auto run = [](QPointer<BrainView> view, QString email, QString role) -> QCoro::Task<void> {
        co_await view->m_model->spaceActions().addMember(email, role);
        // The view can be closed during the await, so the pointer is tested before anything else.
        // addMember() clears the share message at its start and sets it again only on success;
        // after a failure there is none, and the address stays in the field for another try.
        if (view && view->m_model->spaceActions().shareMessage())
            view->m_shareEmail->clear();
    };
    startDetached(run(self, m_shareEmail->text(), m_shareRole->currentData().toString()));
}

// ---- Knowledge index and wiki -------------------------------------------

void BrainView::buildKnowledgeIndex()
{
    ui::clearLayout(m_indexLayout);
    // Groups and their nodes appear in the order the model gives them; sorting and choosing what
    // belongs here is left to the model.
    for (const auto& group : m_model->entityGroups()) {
        auto* block = column(4);
        block->setObjectName(QStringLiteral("brain-index-") + QString::fromStdString(group.kind));
        //: Brain knowledge: heading over the people
        const char* key = group.kind == "person" ? QT_TRANSLATE_NOOP("Brain", "People")
            : group.kind == "topic"
            ? /*: Brain knowledge: heading over the topics */ QT_TRANSLATE_NOOP("Brain", "Topics")
            : /*: Brain knowledge: heading over the projects */ QT_TRANSLATE_NOOP("Brain", "Projects");
        vbox(block)->addWidget(brainui::label(brainText(key), sectionTitle()));
        for (const auto& node : group.nodes) {
            QBoxLayout* layout = nullptr;
            QFrame* tile = brainui::card(layout, 8, 8, true);
            layout->addWidget(brainui::symbol(entityKindSymbol(node.kind), 11));
            layout->addWidget(brainui::label(QString::fromStdString(node.label), design::TextStyle::calloutStrong), 1);
            layout->addWidget(brainui::label(number(node.degree), caption(), Tone::tertiary));
            auto* button = brainui::plainButton(tile);
            button->setObjectName(QStringLiteral("brain-index-node-") + QString::fromStdString(node.id));
            const QString id = QString::fromStdString(node.id);
            const QString name = QString::fromStdString(node.label);
            // The name goes along with the id so that the entity can be headed at once:
            // buildWiki() shows the selected entity's name even before its page has arrived.
            connect(button, &QPushButton::clicked, this, [this, id, name] { m_model->openEntity(id, name); });
            vbox(block)->addWidget(button);
        }
        m_indexLayout->addWidget(block);
    }
    m_indexLayout->addStretch(1);
}

// Under the heading stands one of three things, tested in this order: the spinner while the page
// loads, the error, or the page's sections. If none applies, the heading stands alone. The line
// with type and mentions depends only on a page being there. Requires a selected entity, which
// render() has checked.
void BrainView::buildWiki()
{
    ui::clearLayout(m_wikiLayout);
    const auto& entity = *m_model->selectedEntity();
    const auto& page = m_model->entityPage();
    auto* header = column(2);
    auto* name = brainui::paragraph(entity.name, sectionTitle());
    name->setObjectName(QStringLiteral("brain-wiki-name"));
    vbox(header)->addWidget(name);
    if (page) {
        // A person mentioned 4 times reads "Person · 4 mentions": brainCount() puts in the 4 and
        // chooses the plural, then `arg` adds the translated kind.
        auto* type = brainui::label(brainCount(QT_TRANSLATE_N_NOOP("Brain", "%1 · %n mention"),
                                        QT_TRANSLATE_N_NOOP("Brain", "%1 · %n mentions"), page->mentionCount)
                                        .arg(kindLabel(page->type)),
            caption(), Tone::tertiary);
        type->setObjectName(QStringLiteral("brain-wiki-type"));
        vbox(header)->addWidget(type);
    }
    m_wikiLayout->addWidget(header);
    if (m_model->pageLoading()) {
        m_wikiLayout->addWidget(brainui::spinner(QStringLiteral("brain-wiki-loading")), 0, Qt::AlignLeft);
    } else if (const auto& error = m_model->pageError()) {
        auto* line = brainui::paragraph(*error, body(), Tone::error);
        line->setObjectName(QStringLiteral("brain-wiki-error"));
        m_wikiLayout->addWidget(line);
    } else if (page) {
        m_wikiLayout->addWidget(entityPageSections(*page));
    }
    m_wikiLayout->addStretch(1);
}

// Lays out the page in a fixed order of sections. A list without entries keeps its section and
// gets a sentence in their place, so the page has the same shape for a well-known entity and a new
// one, and the reader sees that something is missing and not just unmentioned.
QWidget* BrainView::entityPageSections(const EntityPage& page)
{
    auto* sections = column(16);
    sections->setObjectName(QStringLiteral("brain-wiki-sections"));
    // Makes the box with its title and returns the layout of the inner list, so that entries and
    // the sentence for an empty list go under the title without the caller knowing the box.
    const auto section = [&](const char* key, const char* name) {
        auto* box = column(4);
        box->setObjectName(QStringLiteral("brain-wiki-") + QLatin1String(name));
        vbox(box)->addWidget(brainui::label(brainText(key), design::TextStyle::label, Tone::secondary));
        auto* list = column(4);
        list->setObjectName(QStringLiteral("brain-wiki-list"));
        vbox(box)->addWidget(list);
        vbox(sections)->addWidget(box);
        return vbox(list);
    };
    // A detail can be present and still empty, for instance when the one cited title is an empty
    // text; it is then left out as if there were none, so no blank line appears.
    const auto entry = [](QVBoxLayout* list, const std::string& first, const std::optional<QString>& detail) {
        auto* box = column(2);
        vbox(box)->addWidget(brainui::paragraph(QString::fromStdString(first), body()));
        if (detail && !detail->isEmpty())
            vbox(box)->addWidget(brainui::paragraph(*detail, caption(), Tone::tertiary));
        list->addWidget(box);
    };
    const auto empty = [](QVBoxLayout* list, const char* key) {
        auto* text = brainui::label(brainText(key), body(), Tone::tertiary);
        text->setObjectName(QStringLiteral("brain-wiki-empty"));
        list->addWidget(text);
    };

    section(QT_TRANSLATE_NOOP("Brain", "Overview"), "overview")
        ->addWidget(brainui::paragraph(QString::fromStdString(page.overview), body()));
    //: Brain knowledge page: section of the facts known about the subject
    auto* facts = section(QT_TRANSLATE_NOOP("Brain", "Facts"), "facts");
    for (const auto& fact : page.facts)
        entry(facts, fact.text, citationTitles(fact.citationIds, page));
    if (page.facts.empty())
        empty(facts, QT_TRANSLATE_NOOP("Brain", "No extracted facts yet."));
    //: Brain knowledge page: section of dated events
    auto* timeline = section(QT_TRANSLATE_NOOP("Brain", "Timeline"), "timeline");
    for (const auto& event : page.timeline) {
        // A description takes precedence over the cited titles, which serve as the detail only
        // when the event has no description. One that is present but empty also counts, and the
        // event then shows its title alone.
        entry(timeline, event.title,
            event.description ? std::optional<QString>(QString::fromStdString(*event.description))
                              : citationTitles(event.citationIds, page));
    }
    if (page.timeline.empty())
        empty(timeline, QT_TRANSLATE_NOOP("Brain", "No timeline events yet."));
    //: Brain knowledge page: section of related subjects
    auto* related = section(QT_TRANSLATE_NOOP("Brain", "Related"), "related");
    // Serves both kinds of related entity: with an explanation it makes a card with the text below
    // the name, without one a bare row. `layout` is of the common base type so that it can point
    // to the layout of either, and the rest of the code is shared.
    const auto relatedRow = [this](const std::string& id, const std::string& name, const std::string& type,
                                std::int64_t shared, const std::optional<std::string>& explanation) {
        QBoxLayout* layout = nullptr;
        QWidget* content = nullptr;
        if (explanation) {
            content = brainui::card(layout, 8, 8);
            layout->setSpacing(design::space::xxs);
        } else {
            content = column(0);
            layout = vbox(content);
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(design::space::xs);
        row->addWidget(brainui::symbol(entityKindSymbol(type), 10));
        row->addWidget(
            brainui::label(QString::fromStdString(name), explanation ? design::TextStyle::calloutStrong : body()), 1);
        row->addWidget(brainui::label(number(shared), caption(), Tone::tertiary));
        layout->addLayout(row);
        if (explanation)
            layout->addWidget(brainui::paragraph(QString::fromStdString(*explanation), caption(), Tone::secondary));
        auto* button = brainui::plainButton(content);
        button->setObjectName(QStringLiteral("brain-wiki-related-") + QString::fromStdString(id));
        // Copies for the click handler: `id` and `name` are references that are valid during this
        // call, while the button lives on after it.
        const QString entityId = QString::fromStdString(id);
        const QString entityName = QString::fromStdString(name);
        connect(button, &QPushButton::clicked, this,
            [this, entityId, entityName] { m_model->openEntity(entityId, entityName); });
        return button;
    };
    // The explained list replaces the plain one and is not merged with it, so once there is a
    // single explanation, entries that stand only in `related` are not shown.
    if (!page.relatedExplanations.empty()) {
        for (const auto& item : page.relatedExplanations)
            related->addWidget(relatedRow(item.id, item.name, item.type, item.shared, item.explanation));
    } else if (!page.related.empty()) {
        for (const auto& item : page.related)
            related->addWidget(relatedRow(item.id, item.name, item.type, item.shared, std::nullopt));
    } else {
        empty(related, QT_TRANSLATE_NOOP("Brain", "No related entities yet."));
    }
    //: Brain knowledge page: section of open questions
    auto* questions = section(QT_TRANSLATE_NOOP("Brain", "Questions"), "questions");
    for (const auto& question : page.questions)
        entry(questions, question.text, citationTitles(question.citationIds, page));
    if (page.questions.empty())
        empty(questions, QT_TRANSLATE_NOOP("Brain", "No open questions found."));
    //: Brain knowledge page: section of action items
    auto* actions = section(QT_TRANSLATE_NOOP("Brain", "Actions"), "actions");
    // An action with the owner "Ann", no status and one cited title "Kickoff" gets the line "Ann ·
    // Kickoff"; with none of the three it shows its text alone.
    for (const auto& action : page.actions)
        entry(actions, action.text, actionDetailLine(action, page));
    if (page.actions.empty())
        empty(actions, QT_TRANSLATE_NOOP("Brain", "No action items found."));
    //: Brain knowledge page: section of the sources quoted
    auto* citations = section(QT_TRANSLATE_NOOP("Brain", "Citations"), "citations");
    // The full list, where the entries above name at most three titles each. Each citation has its
    // own card, and a click on it opens the source that is cited.
    for (const auto& citation : page.citations) {
        QBoxLayout* layout = nullptr;
        QFrame* card = brainui::card(layout, 8, 8);
        layout->setSpacing(design::space::xxs);
        auto* row = new QHBoxLayout;
        row->setSpacing(design::space::xs);
        row->addWidget(brainui::label(kindLabel(citation.sourceKind), caption(), Tone::tertiary));
        row->addWidget(brainui::label(QString::fromStdString(citation.title), design::TextStyle::calloutStrong), 1);
        layout->addLayout(row);
        if (citation.context && !citation.context->empty())
            layout->addWidget(
                brainui::paragraph(QString::fromStdString(*citation.context), caption(), Tone::secondary));
        auto* button = brainui::plainButton(card);
        button->setObjectName(QStringLiteral("brain-wiki-citation-") + QString::fromStdString(citation.id));
        // The source's kind and id are what openSource() needs; the citation's own id only links
        // entries to citations within the page and names the button.
        const std::string kind = citation.sourceKind;
        const std::string id = citation.sourceId;
        connect(button, &QPushButton::clicked, this, [this, kind, id] { openSource(kind, id); });
        citations->addWidget(button);
    }
    if (page.citations.empty())
        empty(citations, QT_TRANSLATE_NOOP("Brain", "Nothing mentions this yet."));
    return sections;
}

} // namespace vell

#include "moc_BrainView.cpp"
