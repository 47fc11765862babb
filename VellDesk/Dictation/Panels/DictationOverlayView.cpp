/*
 * Builds and paints the dictation pill and derives what its widgets show from one stored Content.
 * setContent replaces that value, starts a colour fade if the state changed on screen, and calls
 * refresh, which sets texts, visibility, height and halo. Two animations write m_halo and
 * m_fadingColor; the dot reads both when it paints, so an animation tick has just to store a value
 * and update the dot.
 */
#include "Dictation/Panels/DictationOverlayView.h"

#include "Core/AppSettings.h"
#include "Design/DesignSystem.h"
#include "Dictation/Engine/DictationTexts.h"
#include "Dictation/Panels/FloatingPanel.h"
#include "UI/SymbolIcons.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace vell {

namespace {

// Lets accessibilityRestartHint, which belongs to no class, find its text in the view's
// translation context.
struct DictationOverlayViewTr {
    Q_DECLARE_TR_FUNCTIONS(DictationOverlayView)
};

using State = DictationEngine::State;

// Draws the status dot with its halo; the halo's size and opacity come from the view.
class StatusDot final : public QWidget {
public:
    // The halo is kept as a reference to the view's m_halo, not as a copy, so a repaint picks up
    // the latest pulse value.
    StatusDot(const DictationOverlayView& view, const qreal& halo, QWidget* parent)
        : QWidget(parent)
        , m_view(view)
        , m_halo(halo)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_view.drawnDotColor();
        const QPointF centre = rect().center() + QPointF(0.5, 0.5);
        if (m_halo > 0) {
            QColor halo = color;
            halo.setAlphaF(0.4 * m_halo);
            // The pulse runs from 0.35 to 1, so the radius goes from 9 * 0.675 = 6.075 to 9 and
            // stays outside the dot's 5, while the opacity goes from 0.14 to 0.4.
            const qreal radius = 9.0 * (0.5 + 0.5 * m_halo);
            painter.setPen(Qt::NoPen);
            painter.setBrush(halo);
            painter.drawEllipse(centre, radius, radius);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, 5.0, 5.0);
    }

private:
    const DictationOverlayView& m_view;
    const qreal& m_halo;
};

// One line of plain text that ends in "…" where it does not fit, instead of
// being cut mid-letter.
class ElidingLabel final : public QLabel {
public:
    using QLabel::QLabel;

    // Measured afresh at each call, with text() left whole, so more of the line appears when the
    // time or the badge beside it is hidden.
    QString shownText() const { return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(),
            shownText(), foregroundRole());
    }
};

} // namespace

QString accessibilityRestartHint()
{
    // The joined literals form one source string, which is the key in the translation catalogue: a
    // reworded part needs the catalogue changed with it.
    return DictationOverlayViewTr::tr(
        "VellDesk tests system audio again after a restart - restart it once the sound settings are changed. System "
        "audio is recorded from the default output's monitor source (PulseAudio or PipeWire): choose an output that "
        "has one.");
}

DictationOverlayView::DictationOverlayView(AppSettings& appSettings, QWidget* parent)
    : QWidget(parent)
    , m_appSettings(appSettings)
{
    setObjectName(QStringLiteral("dictation-overlay-view"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* row = new QHBoxLayout(this);
    // The two lines of text need the whole height: every item is centred, so
    // the row keeps its 12 points above and below the smaller ones.
    row->setContentsMargins(design::space::l, 0, design::space::l, 0);
    row->setSpacing(design::space::m);

    m_dot = new StatusDot(*this, m_halo, this);
    m_dot->setObjectName(QStringLiteral("dictation-overlay-dot"));
    row->addWidget(m_dot, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::hairline);
    texts->setContentsMargins(0, 0, 0, 0);
    m_stateLabel = new QLabel(this);
    m_stateLabel->setObjectName(QStringLiteral("dictation-overlay-state"));
    m_stateLabel->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_stateLabel, design::TextStyle::subheadline);
    m_interim = new ElidingLabel(this);
    m_interim->setObjectName(QStringLiteral("dictation-overlay-interim"));
    // Transcripts and messages may hold any characters; with QLabel's automatic format, something
    // that looks like markup could be rendered instead of shown.
    m_interim->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_interim, design::TextStyle::caption);
    // One line: what still does not fit is cut at the tail when drawn.
    m_interim->setWordWrap(false);
    m_interim->setMinimumWidth(0);
    // Ignored makes the layout disregard the text's own width, so a long transcript takes the room
    // that is left and does not push at the time, the badge or the button.
    m_interim->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("dictation-overlay-message"));
    m_message->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_message, design::TextStyle::caption);
    m_message->setWordWrap(true);
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // This stretch and the one below the labels keep the visible lines together in the middle;
    // hidden labels take no room.
    texts->addStretch();
    texts->addWidget(m_stateLabel);
    texts->addWidget(m_interim);
    texts->addWidget(m_message);
    texts->addStretch();
    row->addLayout(texts, 1);

    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("dictation-overlay-time"));
    m_time->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_time, design::TextStyle::mono);
    row->addWidget(m_time, 0, Qt::AlignVCenter);

    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("dictation-overlay-badge"));
    m_badge->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_badge, design::TextStyle::tag);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(QStringLiteral("dictation-overlay-cancel-button"));
    m_cancel->setIcon(symbols::icon(QStringLiteral("xmark"), design::onOverlay(153)));
    m_cancel->setIconSize(QSize(9, 9));
    m_cancel->setFixedSize(20, 20);
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setAutoRaise(true);
    connect(m_cancel, &QToolButton::clicked, this, &DictationOverlayView::cancelRequested);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);

    // The halo pulses while listening: 0.8 s each way, for ever.
    m_pulse = new QVariantAnimation(this);
    // Begins above 0, the value refresh uses to switch the halo off.
    m_pulse->setStartValue(0.35);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(800);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_halo = value.toReal();
        m_dot->update();
    });
    // One run covers one direction. At its end the direction is flipped and the animation started
    // again, so the value retraces its way without a jump; the check lets the loop end once the
    // pill is no longer listening.
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        if (!isHaloPulsing())
            return;
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                  : QAbstractAnimation::Forward);
        m_pulse->start();
    });
    m_stateFade = new QVariantAnimation(this);
    m_stateFade->setDuration(150);
    m_stateFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_stateFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fadingColor = value.value<QColor>();
        m_dot->update();
    });
    // With the fading colour gone, drawnDotColor falls back to dotColor and follows a changed
    // accent again.
    connect(m_stateFade, &QVariantAnimation::finished, this, [this] {
        m_fadingColor.reset();
        m_dot->update();
    });
    // Has to come last: it uses the labels, the dot and the pulse created above.
    refresh();
}

QString DictationOverlayView::shownInterimText() const
{
    // The header knows m_interim as a plain QLabel because ElidingLabel is local to this source;
    // the cast holds as long as the constructor creates that type.
    return static_cast<const ElidingLabel*>(m_interim)->shownText();
}

QString DictationOverlayView::interimText(const QString& text)
{
    // Counted in grapheme clusters, so an emoji or a combined letter is one character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // With a limit of 60, the cut position is noted after cluster 57 and used once a 61st turns
    // up, giving 57 + 3 dots = 60. A text of exactly 60 is returned unchanged, and a long one is
    // not walked to its end.
    qsizetype count = 0;
    qsizetype cutAt = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == kInterimLimit - 3)
            cutAt = finder.position();
        if (count > kInterimLimit)
            return text.left(cutAt) + QStringLiteral("...");
    }
    return text;
}

QString DictationOverlayView::elapsedText(double seconds)
{
    // Fractions are dropped and negative values count as 0: 125.9 gives "2:05", 3725 gives
    // "62:05".
    const auto whole = seconds > 0 ? static_cast<long long>(seconds) : 0LL;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QColor DictationOverlayView::dotColor() const
{
    // Tested before the state, since the content of a failed dictation may carry the default idle
    // state, which would make the dot gray.
    if (m_content.error)
        return design::signalRed();
    switch (m_content.state) {
    case State::idle:
        return design::gray();
    case State::connecting:
        return design::yellow();
    case State::listening:
        return design::signalRed();
    case State::processing:
    case State::inserting:
        break;
    }
    // Processing and inserting share the accent, taken in its dark variant because the pill is
    // dark in either colour scheme.
    return design::accentColor(design::currentAccent(m_appSettings), ColorScheme::dark, palette());
}

QColor DictationOverlayView::drawnDotColor() const
{
    return m_fadingColor.value_or(dotColor());
}

bool DictationOverlayView::isHaloPulsing() const
{
    return m_content.state == State::listening && !m_content.error;
}

namespace {

// What the text column has beside the dot and the button, with the row's
// padding and spacing.
constexpr int kTextWidthWithoutTime = DictationOverlayView::kWidth - 16 - 18 - 12 - 12 - 20 - 16;
constexpr int kVerticalPadding = 12;

} // namespace

int DictationOverlayView::heightForContent() const
{
    // The error wins over the notice, the same order refresh uses to choose the message text; the
    // two must agree or the height would be measured for the wrong text.
    const std::optional<QString>& shown = m_content.error ? m_content.error : m_content.notice;
    if (!shown)
        return kHeight;
    // The width is 360 - 16 - 18 - 12 - 12 - 20 - 16 = 266, the text column of a pill that shows
    // an error, where time and badge are hidden. The 10000 is just room to wrap into.
    const QRect message
        = m_message->fontMetrics().boundingRect(QRect(0, 0, kTextWidthWithoutTime, 10000), Qt::TextWordWrap, *shown);
    // A label 16 high over a message 30 high needs 12 + 16 + 1 + 30 + 12 = 71; a sum below 52
    // leaves the pill at its normal height.
    const int needed
        = kVerticalPadding + m_stateLabel->fontMetrics().height() + 1 + message.height() + kVerticalPadding;
    return std::max(kHeight, needed);
}

void DictationOverlayView::setContent(Content content)
{
    // State and colour are read before m_content is replaced, as both depend on it. In the middle
    // of a fade the colour is the blended one, so a second change carries on from what is on
    // screen.
    const State previous = m_content.state;
    const QColor from = drawnDotColor();
    m_content = std::move(content);
    // A pill that is not on screen yet shows its first state at once.
    if (isVisible() && previous != m_content.state) {
        m_stateFade->stop();
        m_stateFade->setStartValue(from);
        m_stateFade->setEndValue(dotColor());
        // Makes the old colour the drawn one from here on, without relying on a first tick of the
        // animation.
        m_fadingColor = from;
        m_stateFade->start();
    }
    refresh();
}

void DictationOverlayView::refresh()
{
    const bool failed = m_content.error.has_value();
    m_stateLabel->setText(
        failed ? DictationOverlayViewTr::tr("Dictation Error") : dictationStateLabel(m_content.state));
    m_interim->setText(interimText(m_content.interimTranscript));
    // Error, notice and transcript exclude one another in that order, so the interim line and the
    // message are not visible together.
    const bool noticed = !failed && m_content.notice.has_value();
    m_interim->setVisible(!failed && !noticed && !m_content.interimTranscript.isEmpty());
    m_message->setText(failed ? *m_content.error : m_content.notice.value_or(QString()));
    m_message->setVisible(failed || noticed);
    // Resizes the view alone; the panel around it follows through fitToContent.
    setFixedHeight(heightForContent());
    const bool listening = m_content.state == State::listening && !failed;
    m_time->setText(elapsedText(m_content.dictationDuration));
    m_time->setVisible(listening);
    //: Dictation pill: badge while dictation runs without the key held
    m_badge->setText(DictationOverlayViewTr::tr("Hands-free"));
    m_badge->setVisible(m_content.isHandsFree && !failed);
    // Refresh runs at each content update, so a pulse already running is left alone; restarting it
    // would throw the halo back to its smallest size each time.
    if (listening && m_pulse->state() != QAbstractAnimation::Running) {
        m_pulse->setDirection(QAbstractAnimation::Forward);
        m_pulse->start();
    } else if (!listening) {
        // Stopping keeps the last pulse value, so the halo is cleared by hand.
        m_pulse->stop();
        m_halo = 0;
    }
    m_dot->update();
    update();
}

void DictationOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The edge is a half-point line along the inside: one device pixel on a
    // display of two pixels a point, and still one whole pixel on a display
    // of one, where half a pixel would blur away into a dark window.
    const double edge = std::max(0.5, 1.0 / devicePixelRatioF());
    // A pen is centred on its path, so the path moves in by half the line: at one device pixel a
    // point the edge is 1 and the inset 0.5, which keeps the line within the outermost pixel row.
    const QRectF area = QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    QPainterPath shape;
    shape.addRoundedRect(area, kCornerRadius, kCornerRadius);
    // Dark whatever the system's look.
    painter.fillPath(shape, design::overlayFill());
    painter.setPen(QPen(design::onOverlay(38), edge));
    painter.drawPath(shape);
}

void DictationOverlayView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The stored content is enough to rebuild the pill: labels looked up in refresh are translated
    // anew, while error and notice are finished strings and stay as they came.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_DictationOverlayView.cpp"
