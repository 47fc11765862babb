#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vell {

// The paste field: Return submits, Shift+Return breaks the line.
class InboxPasteField final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit InboxPasteField(QWidget* parent = nullptr);

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The box in which the user pastes a link or any text and saves it to the
// inbox. The field's submit is always reported; the save button's only
// while the trimmed draft is not blank and no add runs.
class InboxPasteComposer final : public QWidget {
    Q_OBJECT

public:
    explicit InboxPasteComposer(QWidget* parent = nullptr);

    // Shows the inputs; the field keeps its cursor when the draft is the one it holds.
    void setInputs(const QString& draft, bool isAdding, const QString& submitTitle);
    void retranslate();

    InboxPasteField* field() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* hint() const { return m_hint; }

Q_SIGNALS:
    // The user edited the draft (not setInputs()).
    void draftChanged(const QString& draft);
    void submitted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitHeight();

    QLabel* m_heading = nullptr;
    InboxPasteField* m_field = nullptr;
    QPushButton* m_save = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_hint = nullptr;
    QString m_submitTitle;
    bool m_isAdding = false;
    bool m_settingDraft = false;
};

} // namespace vell
