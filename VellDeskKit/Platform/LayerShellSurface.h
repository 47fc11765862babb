#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <memory>

class QSocketNotifier;

namespace vell {

// A picture shown on the overlay layer of a compositor that offers
// wlr-layer-shell (sway, KWin), on a Wayland connection of its own: the
// compositor neither manages nor focuses it, and it takes no keyboard and no
// pointer, so the window in front keeps both. What a toolkit window would
// take from the application in front while it shows (the keyboard, on sway
// and KWin) stays there. Main thread; the picture is drawn by the caller.
class LayerShellSurface final : public QObject {
    Q_OBJECT
public:
    // Nothing where no Wayland display answers or its compositor has no
    // layer shell (mutter).
    static std::unique_ptr<LayerShellSurface> connect(QObject* parent = nullptr);
    // Whether this session's compositor has a layer shell (asked once).
    static bool isOffered();
    ~LayerShellSurface() override;

    // Shows `picture` (premultiplied ARGB32) with its top left corner at
    // `topLeft` of the output the compositor picks, or updates what shows.
    void present(const QImage& picture, QPoint topLeft);
    // Takes the picture off the screen.
    void withdraw();
    bool isPresented() const;

    struct Connection;

private:
    explicit LayerShellSurface(std::unique_ptr<Connection> connection, QObject* parent);
    void dispatch();

    std::unique_ptr<Connection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vell
