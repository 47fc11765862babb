#pragma once

#include <QListView>
#include <QString>

namespace vell {

class DictionaryWordsModel;

// The words of the personal dictionary: each word, the arrow and its
// replacement for a replacement rule, the badge of its kind and the remove
// button at the end. A biasing word's badge is in the accent in effect (the
// palette's). Delete removes the current word as the button does.
class DictionaryWordsList final : public QListView {
    Q_OBJECT
public:
    explicit DictionaryWordsList(DictionaryWordsModel& model, QWidget* parent = nullptr);

    DictionaryWordsModel& words() const { return m_model; }
    // Where the row's remove button is, in the viewport's coordinates.
    QRect removeRect(int row) const;
    void setRemoveHelp(const QString& help) { m_removeHelp = help; }

Q_SIGNALS:
    void removeRequested(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int removeAt(const QPoint& point) const;

    DictionaryWordsModel& m_model;
    QString m_removeHelp;
};

} // namespace vell
