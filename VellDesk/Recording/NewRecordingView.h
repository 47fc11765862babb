#pragma once

#include <QWidget>

class QFrame;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

namespace vell {

// The page a recording starts from: a record row and an audio-import row,
// each telling the host it was chosen.
class NewRecordingView final : public QWidget {
    Q_OBJECT
public:
    explicit NewRecordingView(bool isImporting, QWidget* parent = nullptr);

    // An import runs: the import row is disabled and dimmed.
    void setImporting(bool importing);
    bool isImporting() const { return m_isImporting; }

    QPushButton* recordRow() const { return m_record; }
    QPushButton* importRow() const { return m_import; }
    QFrame* importCard() const { return m_importCard; }
    double importCardOpacity() const;
    QLabel* title() const { return m_title; }

Q_SIGNALS:
    void startRecordingRequested();
    void importFileRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    bool m_isImporting = false;
    QLabel* m_icon = nullptr;
    QFrame* m_tile = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_record = nullptr;
    QFrame* m_recordCard = nullptr;
    QPushButton* m_import = nullptr;
    QFrame* m_importCard = nullptr;
    QGraphicsOpacityEffect* m_importDim = nullptr;
};

} // namespace vell
