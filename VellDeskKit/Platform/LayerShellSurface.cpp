/*
 * Shows a picture on a Wayland layer surface through a private connection. connect() binds the
 * globals; present() stores the picture and either creates the surface or updates it. A new
 * surface stays empty until the compositor's first configure arrives through the socket notifier
 * and dispatch(), and only then does attach() copy the stored picture into shared memory and
 * commit it. Connection holds the state that present() and the Wayland callbacks share, and each
 * buffer lives until the compositor releases it.
 */
#include "Platform/LayerShellSurface.h"

#include "Platform/PlatformLog.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QSocketNotifier>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace vell {

namespace {

// One picture in shared memory, let go once the compositor has released it.
struct OverlayBuffer {
    wl_buffer* buffer = nullptr;
    // mmap reports failure as MAP_FAILED, not null, so that value stands for "nothing mapped".
    void* pixels = MAP_FAILED;
    std::size_t bytes = 0;
};

// Runs from dispatch() when the compositor no longer reads the buffer; unmapping sooner could pull
// the pixels away while they are in use.
void releaseOverlayBuffer(void* data, wl_buffer* buffer)
{
    auto* held = static_cast<OverlayBuffer*>(data);
    wl_buffer_destroy(buffer);
    if (held->pixels != MAP_FAILED)
        ::munmap(held->pixels, held->bytes);
    delete held;
}

// libwayland stores only the pointer to a listener, so these tables have static lifetime.
const wl_buffer_listener overlayBufferListener { releaseOverlayBuffer };

} // namespace

struct LayerShellSurface::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layerSurface = nullptr;
    // The compositor's first configure has been acknowledged: a buffer may be attached.
    bool configured = false;
    // The last picture given to present(). It waits here for the first configure, and its size
    // tells whether the next picture needs a resize.
    QImage pending;
    QPoint topLeft;

    // Objects go before the display they belong to, and the surface before the globals. The null
    // checks matter because openConnection() also drops connections that are only partly set up.
    ~Connection()
    {
        dropSurface();
        if (layerShell)
            zwlr_layer_shell_v1_destroy(layerShell);
        if (shm)
            wl_shm_destroy(shm);
        if (compositor)
            wl_compositor_destroy(compositor);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    // Can be called repeatedly. The layer surface must go before the wl_surface it gives a role
    // to, and clearing configured makes the next surface wait for a configure of its own.
    void dropSurface()
    {
        if (layerSurface)
            zwlr_layer_surface_v1_destroy(layerSurface);
        if (surface)
            wl_surface_destroy(surface);
        layerSurface = nullptr;
        surface = nullptr;
        configured = false;
        if (display)
            wl_display_flush(display);
    }

    void makeSurface();
    void attach();
};

namespace {

// Called during the roundtrip in openConnection(), once per global; those not needed here are
// passed over.
void onOverlayGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto& c = *static_cast<LayerShellSurface::Connection*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        c.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        c.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        c.layerShell
            = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
}

// Must exist though it does nothing: libwayland aborts on an event whose listener entry is null.
void onOverlayGlobalRemoved(void*, wl_registry*, std::uint32_t)
{
}

const wl_registry_listener overlayRegistryListener { onOverlayGlobal, onOverlayGlobalRemoved };

// Each configure has to be acknowledged, but only the first one draws; later pictures are attached
// by present() itself.
void onOverlayConfigure(
    void* data, zwlr_layer_surface_v1* layerSurface, std::uint32_t serial, std::uint32_t, std::uint32_t)
{
    auto& c = *static_cast<LayerShellSurface::Connection*>(data);
    zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
    const bool first = !c.configured;
    c.configured = true;
    if (first)
        c.attach();
}

void onOverlayClosed(void* data, zwlr_layer_surface_v1*)
{
    // The compositor took it away (its output went): made again at the next picture.
    static_cast<LayerShellSurface::Connection*>(data)->dropSurface();
}

const zwlr_layer_surface_v1_listener overlaySurfaceListener { onOverlayConfigure, onOverlayClosed };

} // namespace

// Expects pending and topLeft to be set already, as the size and margins come from them.
void LayerShellSurface::Connection::makeSurface()
{
    surface = wl_compositor_create_surface(compositor);
    // No input at all: clicks go to the window beneath.
    wl_region* nothing = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(surface, nothing);
    // The surface has its own copy of the region, so this one can go at once.
    wl_region_destroy(nothing);
    layerSurface = zwlr_layer_shell_v1_get_layer_surface(
        layerShell, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "velldesk-dictation");
    zwlr_layer_surface_v1_add_listener(layerSurface, &overlaySurfaceListener, this);
    zwlr_layer_surface_v1_set_size(
        layerSurface, static_cast<std::uint32_t>(pending.width()), static_cast<std::uint32_t>(pending.height()));
    zwlr_layer_surface_v1_set_anchor(
        layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // Margins count from the anchored edges: a topLeft of (40, 12) gives a top margin of 12 and a
    // left margin of 40.
    zwlr_layer_surface_v1_set_margin(layerSurface, topLeft.y(), 0, 0, topLeft.x());
    // With -1 the surface is not pushed aside by panels that reserve space, so the margins count
    // from the output's own edges.
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface, -1);
    // 0: no keyboard focus, ever.
    zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface, 0);
    // The first commit carries no buffer; the compositor answers with a configure.
    wl_surface_commit(surface);
    wl_display_flush(display);
}

void LayerShellSurface::Connection::attach()
{
    // present() may come before the first configure; the picture then stays in pending and
    // onOverlayConfigure() attaches it.
    if (!surface || !configured || pending.isNull())
        return;
    // Wayland's ARGB8888 expects premultiplied alpha, which this format provides.
    const QImage picture = pending.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int stride = static_cast<int>(picture.bytesPerLine());
    auto* held = new OverlayBuffer;
    // A picture 200 pixels wide and 40 high has a stride of 800 bytes and takes 32000 bytes.
    held->bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(picture.height());
    const int fd = ::memfd_create("velldesk-overlay", MFD_CLOEXEC);
    // A new memfd is empty; without a size, writing to its mapping would raise SIGBUS.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(held->bytes)) != 0) {
        if (fd >= 0)
            ::close(fd);
        delete held;
        qCWarning(loggers::wayland, "No shared memory for the overlay's picture");
        return;
    }
    held->pixels = ::mmap(nullptr, held->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (held->pixels == MAP_FAILED) {
        ::close(fd);
        delete held;
        qCWarning(loggers::wayland, "No shared memory for the overlay's picture");
        return;
    }
    std::memcpy(held->pixels, picture.constBits(), held->bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(held->bytes));
    held->buffer
        = wl_shm_pool_create_buffer(pool, 0, picture.width(), picture.height(), stride, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, and libwayland has duplicated the descriptor for
    // sending, so both can be let go here.
    wl_shm_pool_destroy(pool);
    ::close(fd);
    // From here on the listener owns held and frees it on release. Each picture gets a new buffer,
    // so one the compositor may still be reading is never overwritten.
    wl_buffer_add_listener(held->buffer, &overlayBufferListener, held);
    wl_surface_attach(surface, held->buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, picture.width(), picture.height());
    wl_surface_commit(surface);
    wl_display_flush(display);
}

namespace {

// A connection with the globals bound, or nothing without a layer shell.
std::unique_ptr<LayerShellSurface::Connection> openConnection()
{
    auto connection = std::make_unique<LayerShellSurface::Connection>();
    connection->display = wl_display_connect(nullptr);
    if (!connection->display)
        return nullptr;
    connection->registry = wl_display_get_registry(connection->display);
    // The listener gets the heap object's address, which stays valid when the unique_ptr is moved
    // into LayerShellSurface.
    wl_registry_add_listener(connection->registry, &overlayRegistryListener, connection.get());
    // The roundtrip returns after the globals have been announced, so a pointer still null means
    // that the compositor lacks that interface.
    if (wl_display_roundtrip(connection->display) < 0 || !connection->compositor || !connection->shm
        || !connection->layerShell)
        return nullptr;
    return connection;
}

} // namespace

std::unique_ptr<LayerShellSurface> LayerShellSurface::connect(QObject* parent)
{
    auto connection = openConnection();
    if (!connection) {
        qCInfo(loggers::wayland, "The compositor offers no layer shell: the dictation pill is a window of its own");
        return nullptr;
    }
    qCInfo(loggers::wayland, "The dictation pill is a layer-shell surface that takes no keyboard");
    return std::unique_ptr<LayerShellSurface>(new LayerShellSurface(std::move(connection), parent));
}

// The connection opened for the test is closed again at once; only the answer is kept.
bool LayerShellSurface::isOffered()
{
    // The compositor's globals do not change while the session lasts.
    static const bool offered = openConnection() != nullptr;
    return offered;
}

LayerShellSurface::LayerShellSurface(std::unique_ptr<Connection> connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_connection->display), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { dispatch(); });
}

// Defined here because unique_ptr needs the complete Connection type to delete it.
LayerShellSurface::~LayerShellSurface() = default;

void LayerShellSurface::dispatch()
{
    wl_display* display = m_connection->display;
    // Reads the events and runs the callbacks above. It would block with nothing to read, so it is
    // called when the notifier reports data.
    if (wl_display_dispatch(display) < 0) {
        qCWarning(loggers::wayland, "The overlay's Wayland connection broke");
        // The disabled notifier also marks the connection as broken: present() does nothing from
        // then on.
        m_notifier->setEnabled(false);
        return;
    }
    wl_display_flush(display);
}

void LayerShellSurface::present(const QImage& picture, QPoint topLeft)
{
    if (!m_notifier->isEnabled() || picture.isNull())
        return;
    Connection& c = *m_connection;
    // Compared before pending and topLeft are overwritten. The new size and margins take effect
    // only with the commit in attach(), together with the new picture.
    const bool moved = c.surface && (topLeft != c.topLeft || picture.size() != c.pending.size());
    c.pending = picture;
    if (moved) {
        zwlr_layer_surface_v1_set_size(
            c.layerSurface, static_cast<std::uint32_t>(picture.width()), static_cast<std::uint32_t>(picture.height()));
        zwlr_layer_surface_v1_set_margin(c.layerSurface, topLeft.y(), 0, 0, topLeft.x());
    }
    c.topLeft = topLeft;
    if (!c.surface)
        c.makeSurface();
    else
        c.attach();
}

void LayerShellSurface::withdraw()
{
    m_connection->dropSurface();
}

bool LayerShellSurface::isPresented() const
{
    // True as soon as the surface exists, which may be before its first picture is attached.
    return m_connection->surface != nullptr;
}

} // namespace vell
