#pragma once

#include <QListView>

namespace vell {

class SearchHitsModel;

// The hits of a search: the title, the speaker of a transcript line and the
// snippet (at most three lines); a hit over everything shows the symbol of
// its source and its kind. A click or Return on a hit opens it.
class SearchHitsList final : public QListView {
    Q_OBJECT
public:
    explicit SearchHitsList(SearchHitsModel& model, QWidget* parent = nullptr);

    SearchHitsModel& hits() const { return m_model; }

Q_SIGNALS:
    void hitOpened(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SearchHitsModel& m_model;
};

} // namespace vell
