#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Models/McpIngestionConnection.h"
#include "Settings/ServiceSections.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace vell {

// The state of the MCP sources section while it is on screen: the outside MCP
// servers the service pulls content from, and the form that adds one. The
// service owns the connections; nothing here is stored.
class McpIngestionModel final : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kSyncIntervalMinutes = 60;

    explicit McpIngestionModel(const SettingsContext& context, QObject* parent = nullptr);
    ~McpIngestionModel() override;

    const SettingsContext& context() const { return m_context; }

    const std::vector<McpIngestionConnection>& connections() const { return m_connections; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    bool showAddForm() const { return m_showAddForm; }
    const QString& label() const { return m_label; }
    const QString& url() const { return m_url; }
    const QString& token() const { return m_token; }
    bool submitting() const { return m_submitting; }

    void setLabel(const QString& text);
    void setUrl(const QString& text);
    void setToken(const QString& text);
    void openAddForm();
    // Closes the form, empties its fields and clears the error.
    void cancelAddForm();
    bool canSubmit() const;

    QCoro::Task<void> load();
    QCoro::Task<void> submit();
    QCoro::Task<void> sync(QString connectionId);
    // Asks first; removes the connection only when the user confirms.
    QCoro::Task<void> deleteConnection(QString connectionId);

Q_SIGNALS:
    void changed();

private:
    void fail(const std::exception_ptr& error);

    SettingsContext m_context;
    LifetimeGuard m_lifetime;
    std::vector<McpIngestionConnection> m_connections;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_showAddForm = false;
    QString m_label;
    QString m_url;
    QString m_token;
    bool m_submitting = false;
};

} // namespace vell
