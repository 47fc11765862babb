#pragma once

#include "Foundation/Text/SupportedLanguage.h"
#include "Models/Item.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vell {

class ElidedLabel;
class VellGhostButton;

// One inbox item as a scrolling page: header with kind, title, metadata and
// delete; the needs-input notice; the summary with its spoken-summary
// controls, key points, key moments and topics (or a placeholder); and the
// original material. It keeps no state and calls no service: the panel hands
// in the item and flags and runs the actions the view asks for. Texts from the service
// show as plain text, the dates as the service sent them.
class ItemDetailView final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        Item item;
        bool isGeneratingSummaryAudio = false;
        bool isDownloadingSummaryAudio = false;
        bool isPlayingSummaryAudio = false;
    };

    // What the summary-audio controls show for an item and the three flags.
    struct AudioControls {
        enum class Below { nothing, progress, failure };
        bool isPlayButton = false;
        QString title;
        QString symbol;
        bool enabled = true;
        std::optional<QString> statusText;
        Below below = Below::nothing;
        QString belowText;
        bool operator==(const AudioControls&) const = default;
    };

    // Material longer than this shows in a scrolling text view of its own,
    // filled in parts as it is scrolled, instead of one wrapped label.
    static constexpr qsizetype kLongTextCharacters = 4000;
    static constexpr qsizetype kLongTextPartCharacters = 64 * 1024;

    explicit ItemDetailView(Inputs inputs, QWidget* parent = nullptr);

    // Updates the page in place when something changed: the scroll
    // position, a selection in an unchanged text and a long text's view stay.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    void retranslate();

    static bool hasSummaryContent(const Item& item);
    static std::optional<QString> materialText(const Item& item);
    static QString metadataLine(const Item& item, SupportedLanguage language);
    static QString summaryPlaceholderText(const Item& item);
    static bool showsNeedsInput(const Item& item);
    static AudioControls audioControls(const Item& item, bool generating, bool downloading, bool playing);
    // The item's url when it parses as a URL; `opens` tells whether it is a
    // web link (http or https, any letter case) that the row may open.
    struct UrlRow {
        QString text;
        QUrl url;
        bool opens = false;
    };
    static std::optional<UrlRow> urlRow(const Item& item);

Q_SIGNALS:
    void deleteRequested();
    void generateSummaryAudioRequested();
    void playSummaryAudioRequested();
    // A web link of the item (http and https only) was activated.
    void urlOpenRequested(const QUrl& url);

private:
    // One row of the original material: its name and value.
    struct MaterialRow {
        QWidget* row = nullptr;
        QLabel* name = nullptr;
        QLabel* value = nullptr;
    };

    QWidget* buildContent();
    void buildSummarySection(QWidget* column, QVBoxLayout* stack);
    void buildMaterialSection(QWidget* column, QVBoxLayout* stack);
    // Shows the inputs on the page made once: texts change in place, parts
    // show and hide, and a list is made anew only when what it lists changed.
    void render();
    void renderSummary();
    void renderSummaryAudio(const Item& item);
    void showMaterial(const std::optional<QString>& text);

    Inputs m_inputs;
    QScrollArea* m_scroll = nullptr;
    std::optional<SupportedLanguage> m_shownLanguage;

    QLabel* m_kind = nullptr;
    QToolButton* m_delete = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_metadata = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeMark = nullptr;
    QLabel* m_noticeText = nullptr;
    QLabel* m_summaryHeading = nullptr;
    QWidget* m_audioRow = nullptr;
    VellGhostButton* m_audioButton = nullptr;
    QLabel* m_audioStatus = nullptr;
    QWidget* m_audioProgress = nullptr;
    QLabel* m_audioProgressText = nullptr;
    QLabel* m_audioFailure = nullptr;
    QLabel* m_summaryText = nullptr;
    QWidget* m_keyPoints = nullptr;
    QLabel* m_keyPointsHeading = nullptr;
    QWidget* m_keyPointRows = nullptr;
    QStringList m_shownKeyPoints;
    QWidget* m_keyMoments = nullptr;
    QLabel* m_keyMomentsHeading = nullptr;
    QWidget* m_keyMomentRows = nullptr;
    QStringList m_shownKeyMoments;
    QWidget* m_topics = nullptr;
    QLabel* m_topicsHeading = nullptr;
    QWidget* m_topicChips = nullptr;
    QStringList m_shownTopics;
    QWidget* m_placeholder = nullptr;
    QWidget* m_placeholderSpinner = nullptr;
    QLabel* m_placeholderText = nullptr;
    QWidget* m_materialSection = nullptr;
    QVBoxLayout* m_materialLayout = nullptr;
    QLabel* m_materialHeading = nullptr;
    MaterialRow m_sourceRow;
    MaterialRow m_referenceRow;
    MaterialRow m_urlRow;
    MaterialRow m_createdRow;
    ElidedLabel* m_urlLink = nullptr;
    QUrl m_openedUrl;
    QLabel* m_materialLabel = nullptr;
    QPointer<QWidget> m_longText;
    QString m_longTextShown;
};

} // namespace vell
