#pragma once

#include "Models/Folder.h"
#include "Models/RecordingDetail.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QMenu;
class QPushButton;

namespace vell {

// One arrangement of the detail page's actions: labelled (text and symbol)
// or icon-only (the symbol, the text kept as tooltip and accessible name).
// For a library recording: export, share, summary audio (with a summary),
// move to folder and trash; for a trashed one: restore and delete for good.
class RecordingDetailActionsBar final : public QWidget {
    Q_OBJECT

public:
    struct State {
        bool trash = false;
        const RecordingDetail* detail = nullptr;
        const std::vector<Folder>* folders = nullptr;
        std::optional<QString> copiedSection;
        bool isSharing = false;
        bool creatingAudio = false;
        bool downloadingAudio = false;
        bool playingAudio = false;
    };

    RecordingDetailActionsBar(bool iconOnly, QWidget* parent = nullptr);
    void update(const State& state);

    QMenu* exportMenu() const { return m_exportMenu; }
    QMenu* moveMenu() const { return m_moveMenu; }
    QPushButton* shareButton() const { return m_share; }

Q_SIGNALS:
    void exportRequested(const QString& format);
    void shareRequested();
    void playAudioRequested();
    void createAudioRequested();
    void moveRequested(const std::optional<QString>& folderId);
    void restoreRequested();
    void deleteRequested();

private:
    QPushButton* addButton(const QString& objectName);
    void present(QPushButton* button, const QString& text, const QString& symbol, const QString& help);

    bool m_iconOnly;
    QPushButton* m_export;
    QMenu* m_exportMenu;
    QPushButton* m_share;
    QPushButton* m_play;
    QPushButton* m_create;
    QPushButton* m_move;
    QMenu* m_moveMenu;
    QPushButton* m_restore;
    QPushButton* m_delete;
};

} // namespace vell
