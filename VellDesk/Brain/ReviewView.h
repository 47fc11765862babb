#pragma once

#include "Brain/BrainPageView.h"
#include "Brain/ReviewViewModel.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vell {

class APIClient;
class EmptyStateView;

// The Review page: the pending memory proposals as cards to accept or
// reject. Loads the queue each time it is shown. A failed load with nothing
// to show says so, never "All caught up". Built by the main window with the
// shared client.
class ReviewView final : public BrainPageView {
    Q_OBJECT
public:
    explicit ReviewView(APIClient* client, QWidget* parent = nullptr);
    ReviewViewModel& model() { return *m_model; }

private:
    void reload() override;
    void render() override;
    QWidget* card(const MemoryProposal& proposal);

    ReviewViewModel* m_model;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_spinner = nullptr;
    EmptyStateView* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

} // namespace vell
