#pragma once

#include <QListView>
#include <QString>

namespace vell {

class DictationHistoryRowsModel;

// The rows of the dictation history page: day headers, and each dictation's
// time, its text (at most four lines) and its copy and delete buttons. Rows
// are laid out a batch at a time and painted only where they show. Besides
// the buttons, the copy shortcut copies the current dictation and Delete
// deletes it.
class DictationHistoryList final : public QListView {
    Q_OBJECT
public:
    enum class Button { copy, remove };

    explicit DictationHistoryList(DictationHistoryRowsModel& model, QWidget* parent = nullptr);

    DictationHistoryRowsModel& rows() const { return m_model; }
    // Where the row's button is, in the viewport's coordinates; empty on a header.
    QRect buttonRect(int row, Button button) const;
    void setButtonHelp(const QString& copy, const QString& remove);

Q_SIGNALS:
    void copyRequested(int row);
    void deleteRequested(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The button at `point` (viewport coordinates) and its row, or -1.
    int buttonAt(const QPoint& point, Button& button) const;

    DictationHistoryRowsModel& m_model;
    QString m_copyHelp;
    QString m_removeHelp;
};

} // namespace vell
