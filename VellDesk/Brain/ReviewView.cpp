/*
 * Shows the review queue on a stack of three pages: a spinner, an empty state and a scrolling list
 * of cards. The view keeps no copy of the queue: a reload or a click starts a coroutine of the
 * model, the model emits changed, and render picks the page and fills it from the model's state.
 * The list is built anew on every render that shows it, so no pointer to a card or button should
 * be kept between renders; the click handlers hold the proposal's id instead.
 */
#include "Brain/ReviewView.h"

#include "Brain/BrainText.h"
#include "Brain/BrainTr.h"
#include "Brain/BrainWidgets.h"
#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "UI/EmptyStateView.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vell {

using brainui::Tone;

ReviewView::ReviewView(APIClient* client, QWidget* parent)
    : BrainPageView(parent)
    , m_model(new ReviewViewModel(client, this))
{
    setObjectName(QStringLiteral("review-view"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    root->addWidget(m_stack);
    m_spinner = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(m_spinner);
    spinnerLayout->addWidget(brainui::spinner(QStringLiteral("review-loading")), 0, Qt::AlignCenter);
    // The title stays empty here because render sets the texts and the icon on each pass.
    m_empty = new EmptyStateView({}, QStringLiteral("checkmark.seal"), QString());
    m_empty->setObjectName(QStringLiteral("review-empty"));
    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("review-list"));
    // Lets the inner widget follow the viewport's width, so that the paragraphs wrap instead of
    // keeping their own width and scrolling sideways.
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* outer = new QHBoxLayout(inner);
    auto* column = new QWidget;
    // Caps the length of the text lines; in a wider window the column stays at the left and the
    // rest is left blank.
    column->setMaximumWidth(760);
    m_listLayout = new QVBoxLayout(column);
    m_listLayout->setContentsMargins(design::space::xl, design::space::xl, design::space::xl, design::space::xl);
    m_listLayout->setSpacing(design::space::xl);
    outer->addWidget(column, 1, Qt::AlignTop | Qt::AlignLeft);
    m_list->setWidget(inner);
    m_stack->addWidget(m_spinner);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    // Connected with the view as context, so the connection ends with it. The model is the view's
    // child and goes with it too.
    connect(m_model, &ReviewViewModel::changed, this, [this] { render(); });
    // Has to come after the three pages exist, since render uses them without null checks. The
    // model starts out as loading, so this first pass shows the spinner.
    render();
}

void ReviewView::reload()
{
    // Nothing waits for the task here; its result comes back through the model's changed signal.
    startDetached(m_model->load());
}

QWidget* ReviewView::card(const MemoryProposal& proposal)
{
    // Read once per build. The model emits changed both when it adds the id and when it removes
    // it, so the fade and the disabled buttons come and go with a new card.
    const bool acting = m_model->actingIds().count(proposal.id) != 0;
    QBoxLayout* layout = nullptr;
    QFrame* frame = brainui::card(layout, 12, 10, true);
    // Replaces the general name given by the card builder, so that each card can be found by its
    // proposal's id.
    frame->setObjectName(QStringLiteral("review-card-") + QString::fromStdString(proposal.id));
    layout->setSpacing(design::space::m);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xs);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(design::space::xs);
    badges->addWidget(brainui::badge(riskBadge(proposal.risk)));
    const design::TextStyle caption = design::TextStyle::captionStrong;
    badges->addWidget(brainui::label(blockLabelText(proposal.blockLabel), caption, Tone::tertiary));
    auto* confidence
        = brainui::label(QStringLiteral("· ") + confidenceText(proposal.confidence), caption, Tone::tertiary);
    confidence->setObjectName(QStringLiteral("review-confidence"));
    badges->addWidget(confidence);
    badges->addStretch(1);
    texts->addLayout(badges);
    auto* content = brainui::paragraph(QString::fromStdString(proposal.content), design::TextStyle::bodyLarge);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(content);
    // The optional is tested before it is read, and an empty target is left out too, so no
    // "replaces:" line appears with nothing after it.
    if (proposal.operation == "replace_line" && proposal.targetLine && !proposal.targetLine->empty()) {
        auto* replaces = brainui::paragraph(
            BrainTr::tr("replaces: %1").arg(QString::fromStdString(*proposal.targetLine)), caption, Tone::tertiary);
        replaces->setObjectName(QStringLiteral("review-replaces"));
        texts->addWidget(replaces);
    }
    // The stretch gives the texts all the width the buttons leave over.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    QHBoxLayout* row = nullptr;
    QWidget* buttons = brainui::actionStrip(row, acting);
    const QString id = QString::fromStdString(proposal.id);
    // Adds one round button to the strip and returns it for connecting. It shows only an icon, so
    // the tip also serves as the accessible name. The reference captures are fine because the
    // lambda is not used beyond this function.
    const auto circle = [&](const char* symbol, const char* tip, const QString& name, bool accent) {
        auto* button = new QPushButton(brainIcon(QLatin1String(symbol)), QString());
        button->setObjectName(name + id);
        button->setFixedSize(30, 30);
        button->setToolTip(brainText(tip));
        button->setAccessibleName(brainText(tip));
        button->setEnabled(!acting);
        button->setProperty("accent", accent);
        ui::setStyleRole(button, QStringLiteral("review-circle"));
        row->addWidget(button);
        return button;
    };
    //: Brain review: help of the round button that rejects a suggestion (a verb)
    auto* reject = circle("xmark", QT_TRANSLATE_NOOP("Brain", "Reject"), QStringLiteral("review-reject-"), false);
    //: Brain review: help of the round button that accepts a suggestion (a verb)
    auto* accept = circle("checkmark", QT_TRANSLATE_NOOP("Brain", "Accept"), QStringLiteral("review-accept-"), true);
    // The id is captured by value: the proposal is a reference into the model's vector, from which
    // a successful decision erases it.
    connect(reject, &QPushButton::clicked, this, [this, id] { startDetached(m_model->reject(id)); });
    connect(accept, &QPushButton::clicked, this, [this, id] { startDetached(m_model->accept(id)); });
    layout->addWidget(buttons, 0, Qt::AlignTop);
    return frame;
}

void ReviewView::render()
{
    // Set before any early return, so that the failure title, description and icon of an earlier
    // pass do not linger once a load succeeds.
    m_empty->setTitle(BrainTr::tr("All caught up"));
    m_empty->setDescription(
        BrainTr::tr("New facts your brain isn't sure about will appear here for you to keep or discard."));
    m_empty->setIconName(QStringLiteral("checkmark.seal"));
    // Loading comes first even when proposals are held, so a reload hides the list until the reply
    // is in.
    if (m_model->loading()) {
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    if (m_model->proposals().empty()) {
        // A queue that failed to load is not a clean slate.
        if (m_model->error() == ReviewViewModel::ReviewError::load) {
            m_empty->setTitle(BrainTr::tr("Couldn't load the review queue. Try again."));
            m_empty->setDescription(std::nullopt);
            m_empty->setIconName(QStringLiteral("exclamationmark.triangle.fill"));
        }
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // Read before the column is emptied, since a shorter content can move the bar. Setting it back
    // clamps to the bar's range, so a position past the end lands at the bottom.
    const int scroll = m_list->verticalScrollBar()->value();
    ui::clearLayout(m_listLayout);
    auto* header = new QVBoxLayout;
    header->setSpacing(design::space::xs);
    //: Brain review: page title of the queue of suggested memory changes
    header->addWidget(brainui::pageTitle(BrainTr::tr("Review")));
    header->addWidget(
        brainui::label(BrainTr::tr("Decide what's worth remembering."), design::TextStyle::callout, Tone::secondary));
    m_listLayout->addLayout(header);
    // Reached only with proposals to show: a failed load or action keeps the cards and puts this
    // line above them.
    if (const auto& error = m_model->error()) {
        auto* line = brainui::paragraph(*error == ReviewViewModel::ReviewError::load
                ? BrainTr::tr("Couldn't load the review queue. Try again.")
                : BrainTr::tr("That action didn't go through. Try again."),
            design::TextStyle::callout, Tone::error);
        line->setObjectName(QStringLiteral("review-error"));
        m_listLayout->addWidget(line);
    }
    auto* cards = new QVBoxLayout;
    cards->setSpacing(design::space::s);
    for (const auto& proposal : m_model->proposals())
        cards->addWidget(card(proposal));
    m_listLayout->addLayout(cards);
    // Takes up spare height below, keeping the cards together at the top.
    m_listLayout->addStretch(1);
    m_stack->setCurrentWidget(m_list);
    m_list->verticalScrollBar()->setValue(scroll);
}

} // namespace vell

#include "moc_ReviewView.cpp"
