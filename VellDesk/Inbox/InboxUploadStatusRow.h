#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;

namespace vell {

// One status line of the inbox's current work: in progress (a small busy
// bar, and the bytes sent while an upload goes out), done, or failed.
class InboxUploadStatusRow final : public QWidget {
    Q_OBJECT

public:
    explicit InboxUploadStatusRow(QWidget* parent = nullptr);

    void setState(const QString& message, bool isWorking, bool isError);
    // "1.2 MB of 3.4 MB sent" under the message; none hides it.
    void setProgress(const std::optional<QString>& progress);

    QString message() const;
    bool isWorking() const { return m_isWorking; }
    bool isError() const { return m_isError; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QProgressBar* m_busy = nullptr;
    QLabel* m_mark = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_progress = nullptr;
    bool m_isWorking = false;
    bool m_isError = false;
};

} // namespace vell
