#include "Recording/NewRecordingView.h"

#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingViewText.h"
#include "Shell/DesignSystem.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

namespace {

constexpr int kPageWidth = 380;

// One option of the page: icon, title over subtitle, and the key equivalent
// at the end; filled while the pointer is over it.
class RecordingOptionRow final : public QPushButton {
public:
    RecordingOptionRow(const QString& icon, bool isPrimary, QWidget* parent)
        : QPushButton(parent)
        , m_isPrimary(isPrimary)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setProperty("isHovered", false);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        m_icon = new QLabel(this);
        m_icon->setFixedWidth(28);
        m_icon->setAlignment(Qt::AlignCenter);
        recordingview::setSymbol(m_icon, icon, 18);
        row->addWidget(m_icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = recordingview::plainLabel({}, this);
        m_title->setFont(design::headline());
        m_subtitle = recordingview::plainLabel({}, this);
        m_subtitle->setFont(design::callout());
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        m_shortcut = recordingview::plainLabel({}, this);
        m_shortcut->setFont(design::caption());
        row->addWidget(m_shortcut);
        for (QLabel* label : { m_icon, m_title, m_subtitle, m_shortcut })
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        restyle();
    }

    void setTexts(const QString& title, const QString& subtitle, const QString& shortcut)
    {
        m_title->setText(title);
        m_subtitle->setText(subtitle);
        m_shortcut->setText(shortcut);
    }

    void restyle()
    {
        const QPalette& pal = palette();
        recordingview::setTextColor(m_icon, m_isPrimary ? design::accent(pal) : design::textSecondary(pal));
        recordingview::setTextColor(m_title, design::textPrimary(pal));
        recordingview::setTextColor(m_subtitle, design::textSecondary(pal));
        recordingview::setTextColor(m_shortcut, design::textTertiary(pal));
        const bool hovered = property("isHovered").toBool();
        const QString sheet
            = QStringLiteral("QPushButton { border: none; border-radius: 8px; background: %1; }")
                  .arg(hovered ? design::surfaceHover(pal).name(QColor::HexArgb) : QStringLiteral("transparent"));
        if (styleSheet() != sheet)
            setStyleSheet(sheet);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QPushButton::enterEvent(event);
        setProperty("isHovered", true);
        restyle();
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        setProperty("isHovered", false);
        restyle();
    }

private:
    bool m_isPrimary;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_shortcut = nullptr;
};

QFrame* card(QPushButton* row, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("option-card"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->setParent(frame);
    column->addWidget(row);
    return frame;
}

} // namespace

NewRecordingView::NewRecordingView(std::function<void()> onStartRecording, std::function<void()> onImportFile,
    bool isImporting, LanguageManager& language, QWidget* parent)
    : QWidget(parent)
    , m_onStartRecording(std::move(onStartRecording))
    , m_onImportFile(std::move(onImportFile))
    , m_language(language)
{
    setObjectName(QStringLiteral("new-recording-view"));
    auto* outer = new QHBoxLayout(this);
    auto* page = new QWidget(this);
    page->setMaximumWidth(kPageWidth);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    outer->addStretch(1);
    outer->addWidget(page, 100);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addStretch(1);

    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    m_tile = new QFrame(page);
    m_tile->setObjectName(QStringLiteral("new-recording-tile"));
    m_tile->setFixedSize(64, 64);
    auto* tileLayout = new QVBoxLayout(m_tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(m_tile);
    m_icon->setAlignment(Qt::AlignCenter);
    recordingview::setSymbol(m_icon, QStringLiteral("waveform"), 30);
    QFont iconFont = m_icon->font();
    iconFont.setPointSizeF(30);
    iconFont.setWeight(QFont::DemiBold);
    m_icon->setFont(iconFont);
    tileLayout->addWidget(m_icon);
    header->addWidget(m_tile, 0, Qt::AlignHCenter);
    m_title = recordingview::plainLabel({}, page);
    m_title->setFont(design::title2());
    m_title->setAlignment(Qt::AlignHCenter);
    header->addWidget(m_title);
    column->addLayout(header);

    m_record = new RecordingOptionRow(QStringLiteral("waveform"), true, page);
    m_record->setObjectName(QStringLiteral("start-recording-button"));
    m_recordCard = card(m_record, page);
    column->addWidget(m_recordCard);
    m_import = new RecordingOptionRow(QStringLiteral("square.and.arrow.down"), false, page);
    m_import->setObjectName(QStringLiteral("import-audio-button"));
    m_importCard = card(m_import, page);
    m_importDim = new QGraphicsOpacityEffect(m_importCard);
    m_importCard->setGraphicsEffect(m_importDim);
    column->addWidget(m_importCard);
    column->addStretch(1);

    connect(m_record, &QPushButton::clicked, this, [this] {
        if (m_onStartRecording)
            m_onStartRecording();
    });
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (m_onImportFile)
            m_onImportFile();
    });
    connect(&m_language, &LanguageManager::currentChanged, this, &NewRecordingView::refresh);
    setImporting(isImporting);
    refresh();
}

void NewRecordingView::setImporting(bool importing)
{
    m_isImporting = importing;
    m_importCard->setEnabled(!importing);
    m_importDim->setOpacity(importing ? 0.5 : 1.0);
}

double NewRecordingView::importCardOpacity() const
{
    return m_importDim->opacity();
}

void NewRecordingView::refresh()
{
    const QPalette& pal = palette();
    m_title->setText(m_language.pick(QStringLiteral("New Recording"), QStringLiteral("Новая запись")));
    static_cast<RecordingOptionRow*>(m_record)->setTexts(
        m_language.pick(QStringLiteral("Record"), QStringLiteral("Записать")),
        m_language.pick(QStringLiteral("Records your mic and computer audio"),
            QStringLiteral("Записывает микрофон и звук компьютера")),
        QStringLiteral("Ctrl+N"));
    static_cast<RecordingOptionRow*>(m_import)->setTexts(
        m_language.pick(QStringLiteral("Import Audio File"), QStringLiteral("Импорт аудиофайла")),
        m_language.pick(
            QStringLiteral("Transcribe an existing audio file"), QStringLiteral("Расшифровать готовый аудиофайл")),
        QStringLiteral("Ctrl+I"));
    for (QPushButton* row : { m_record, m_import })
        static_cast<RecordingOptionRow*>(row)->restyle();
    recordingview::setTextColor(m_icon, design::accent(pal));
    const QString cardSheet = QStringLiteral("QFrame#option-card { background: %1; border-radius: 8px; }")
                                  .arg(design::surface(pal).name(QColor::HexArgb));
    for (QFrame* frame : { m_recordCard, m_importCard }) {
        if (frame->styleSheet() != cardSheet)
            frame->setStyleSheet(cardSheet);
    }
    const QString tileSheet
        = QStringLiteral("QFrame#new-recording-tile { background: %1; border: 1px solid %2; "
                         "border-radius: 14px; }")
              .arg(design::surface(pal).name(QColor::HexArgb), design::border(pal).name(QColor::HexArgb));
    if (m_tile->styleSheet() != tileSheet)
        m_tile->setStyleSheet(tileSheet);
}

void NewRecordingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refresh();
}

} // namespace vell
