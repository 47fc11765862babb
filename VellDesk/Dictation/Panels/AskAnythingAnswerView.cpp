/*
 * Lays out the Ask Anything panel once in the constructor and afterwards changes only what the
 * widgets show. All changing state is in m_content: setContent replaces it as a whole, and refresh
 * derives texts, colours, visibility and the copy button's state from it. A language change runs
 * the same refresh, so it needs no state of its own. The window's background is painted here as a
 * rounded shape, while closing is just signalled for the owner to carry out.
 */
#include "Dictation/Panels/AskAnythingAnswerView.h"

#include "Core/ClipboardWriter.h"
#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Dictation/Engine/DictationTexts.h"
#include "Dictation/Panels/FloatingPanel.h"
#include "UI/SymbolIcons.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

namespace {

// Fixes the translation context to the plain class name. The widget's own tr() would look under
// the name with its namespace, vell::AskAnythingAnswerView.
struct AskAnythingAnswerViewTr {
    Q_DECLARE_TR_FUNCTIONS(AskAnythingAnswerView)
};

QToolButton* iconButton(const QString& name, const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(symbols::icon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    // Keeps the buttons out of the Tab order and lets a click leave the keyboard focus where it
    // was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

AskAnythingAnswerView::AskAnythingAnswerView(AppSettings& appSettings, ClipboardWriter& clipboard, QWidget* parent)
    : QWidget(parent)
    , m_appSettings(appSettings)
    , m_clipboard(clipboard)
{
    setObjectName(QStringLiteral("ask-anything-view"));
    setFixedSize(kWidth, kHeight);
    // Leaves the corners outside the rounded shape see-through; paintEvent has to draw the whole
    // background in return.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(design::space::xl, design::space::l, design::space::xl, design::space::m);
    header->setSpacing(design::space::s);
    m_stars = new QLabel(this);
    auto* name = new QLabel(QStringLiteral("Vell"), this);
    design::setTextStyle(name, design::TextStyle::title3);
    auto* close = iconButton(QStringLiteral("ask-anything-close-button"), QStringLiteral("xmark"), this);
    connect(close, &QToolButton::clicked, this, &AskAnythingAnswerView::closeRequested);
    header->addWidget(m_stars);
    header->addWidget(name);
    header->addStretch();
    header->addWidget(close);
    column->addLayout(header);

    auto* questionRow = new QHBoxLayout;
    questionRow->setContentsMargins(design::space::xl, 0, design::space::xl, design::space::l);
    questionRow->setSpacing(design::space::m);
    auto* mic = new QLabel(this);
    mic->setFixedWidth(20);
    symbols::setLabelSymbol(mic, QStringLiteral("mic.fill"), 16);
    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("ask-anything-question"));
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    design::setTextStyle(m_question, design::TextStyle::subheadline);
    // Limits the question to two lines: a line spacing of 18 gives 38 pixels. This must follow
    // setTextStyle, because the font decides the spacing.
    m_question->setMaximumHeight(m_question->fontMetrics().lineSpacing() * 2 + 2);
    auto* copyQuestion
        = iconButton(QStringLiteral("ask-anything-copy-question-button"), QStringLiteral("doc.on.doc"), this);
    // The text is read from m_content at the time of the click, so the button copies the current
    // question in full even where the label shows just part of it.
    connect(copyQuestion, &QToolButton::clicked, this, [this] { copyText(m_clipboard, m_content.question); });
    questionRow->addWidget(mic, 0, Qt::AlignTop);
    questionRow->addWidget(m_question, 1, Qt::AlignTop);
    questionRow->addSpacing(12);
    questionRow->addWidget(copyQuestion, 0, Qt::AlignTop);
    column->addLayout(questionRow);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("ask-anything-answer-card"));
    // Lets a plain QWidget draw a background that a style sheet gives it.
    card->setAttribute(Qt::WA_StyledBackground);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    auto* answerHeader = new QHBoxLayout;
    answerHeader->setContentsMargins(design::space::l, design::space::m, design::space::l, design::space::m);
    answerHeader->setSpacing(design::space::s);
    m_answerStar = new QLabel(QStringLiteral("✦"), card);
    m_answerTitle = new QLabel(card);
    design::setTextStyle(m_answerTitle, design::TextStyle::subheadline);
    m_copyAnswer = iconButton(QStringLiteral("ask-anything-copy-answer-button"), QStringLiteral("doc.on.doc"), card);
    connect(m_copyAnswer, &QToolButton::clicked, this, [this] { copyText(m_clipboard, m_content.answer); });
    answerHeader->addWidget(m_answerStar);
    answerHeader->addWidget(m_answerTitle);
    answerHeader->addStretch();
    answerHeader->addWidget(m_copyAnswer);
    cardColumn->addLayout(answerHeader);
    cardColumn->addWidget(new VellDivider(card));

    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("ask-anything-scroll"));
    // The content takes the width of the viewport, so with the horizontal bar off the answer wraps
    // and scrolls only up and down.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    m_progress = new QProgressBar(content);
    m_progress->setObjectName(QStringLiteral("ask-anything-progress"));
    // An empty range makes the bar a busy indicator, since the length of the wait is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 6);
    m_answer = new QLabel(content);
    m_answer->setObjectName(QStringLiteral("ask-anything-answer"));
    m_answer->setTextFormat(Qt::PlainText);
    m_answer->setWordWrap(true);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // AlignLeading follows the layout direction, so the answer starts on the right in a
    // right-to-left language.
    m_answer->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    design::setTextStyle(m_answer, design::TextStyle::display);
    contentColumn->addSpacing(8);
    contentColumn->addWidget(m_progress, 0, Qt::AlignHCenter);
    contentColumn->addWidget(m_answer);
    // Takes up the spare height, so a short answer stays at the top of the card.
    contentColumn->addStretch();
    scroll->setWidget(content);
    cardColumn->addWidget(scroll, 1);

    auto* cardHolder = new QHBoxLayout;
    cardHolder->setContentsMargins(design::space::xl, 0, design::space::xl, design::space::xl);
    cardHolder->addWidget(card);
    column->addLayout(cardHolder, 1);

    // Has to come last, as refresh uses the labels, the progress bar and the copy button made
    // above.
    refresh();
}

void AskAnythingAnswerView::copyText(ClipboardWriter& clipboard, const QString& text)
{
    // Trims the ends alone; line breaks inside the text are kept. For blank text the clipboard
    // keeps what it had.
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        clipboard.setText(trimmed);
}

void AskAnythingAnswerView::setContent(Content content)
{
    // The new content replaces the old one entirely, so a caller that streams must pass the
    // question and the whole answer so far each time.
    m_content = std::move(content);
    refresh();
}

void AskAnythingAnswerView::refresh()
{
    // Worked out anew at each refresh, because the accent setting and the light or dark scheme may
    // have changed since the last one.
    const QColor accent
        = design::accentColor(design::currentAccent(m_appSettings), design::schemeOf(palette()), palette());
    symbols::setLabelSymbol(m_stars, QStringLiteral("sparkles"), 18, accent);
    design::setTextTone(m_answerStar, design::TextTone::accent);
    //: Ask Anything panel: heading over the assistant's answer
    m_answerTitle->setText(AskAnythingAnswerViewTr::tr("Answer"));
    m_question->setText(m_content.question);
    // There are three cases. Empty and streaming shows the progress bar and hides the label; empty
    // and not streaming shows the label with "Thinking..."; any answer text, even while more is
    // arriving, shows the label with that text.
    const bool waiting = m_content.answer.isEmpty() && m_content.isStreaming;
    m_progress->setVisible(waiting);
    m_answer->setVisible(!waiting);
    //: Ask Anything panel: shown in place of the answer while it is awaited
    m_answer->setText(m_content.answer.isEmpty() ? AskAnythingAnswerViewTr::tr("Thinking...") : m_content.answer);
    // Follows the answer alone, so a partly streamed answer can already be copied.
    m_copyAnswer->setEnabled(!m_content.answer.isEmpty());
}

void AskAnythingAnswerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset is half of the 0.7 pen. A stroke is centred on its path, so without it the outer
    // half of the outline would be cut off at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), kCornerRadius, kCornerRadius);
    QColor fill = palette().color(QPalette::Window);
    // 245 of 255 is about 96 percent opaque, so a little of what lies behind shows through.
    fill.setAlpha(245);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(design::onOverlay(66), 0.7));
    painter.drawPath(shape);
}

void AskAnythingAnswerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The texts set in refresh are the translated ones; the name in the header is a fixed string
    // and stays as it is.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_AskAnythingAnswerView.cpp"
