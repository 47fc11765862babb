#include "Platform/AtspiLibraries.h"

#include "Foundation/LazyLibrary.h"
#include "Platform/PlatformLog.h"

#include <atspi/atspi.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

// GLib's header makes g_object_ref a macro that keeps the argument's type;
// the forwarder below defines the function itself.
#undef g_object_ref

namespace vell::atspilibraries {

namespace {

constinit LazyLibrary atspi { "libatspi.so.0", &loggers::accessibility };
constinit LazyLibrary gobject { "libgobject-2.0.so.0", &loggers::accessibility };
constinit LazyLibrary gio { "libgio-2.0.so.0", &loggers::accessibility };

// atspi_init's answer for "no bus": anything but 0 (initialised) and 1
// (already initialised).
constexpr int kNoBus = -1;

} // namespace

bool atspiLoaded()
{
    return atspi.attempted();
}

} // namespace vell::atspilibraries

#define VELL_ATSPI_FORWARD(library, result, name, parameters, arguments)                                               \
    VELL_LAZY_FORWARD(vell::atspilibraries::library, result, name, parameters, arguments)

// libatspi
VELL_LAZY_FORWARD_OR(vell::atspilibraries::atspi, vell::atspilibraries::kNoBus, int, atspi_init, (void), ())
VELL_ATSPI_FORWARD(atspi, void, atspi_set_main_context, (GMainContext * cnx), (cnx))
VELL_ATSPI_FORWARD(atspi, void, atspi_set_timeout, (gint val, gint startup_time), (val, startup_time))
VELL_ATSPI_FORWARD(atspi, AtspiAccessible*, atspi_get_desktop, (gint i), (i))
VELL_ATSPI_FORWARD(atspi, DBusConnection*, atspi_get_a11y_bus, (void), ())
VELL_ATSPI_FORWARD(atspi, gchar*, atspi_role_get_name, (AtspiRole role), (role))
VELL_ATSPI_FORWARD(atspi, void, atspi_accessible_clear_cache, (AtspiAccessible * obj), (obj))
VELL_ATSPI_FORWARD(
    atspi, void, atspi_accessible_set_cache_mask, (AtspiAccessible * accessible, AtspiCache mask), (accessible, mask))
VELL_ATSPI_FORWARD(atspi, AtspiAccessible*, atspi_accessible_get_child_at_index,
    (AtspiAccessible * obj, gint child_index, GError** error), (obj, child_index, error))
VELL_ATSPI_FORWARD(atspi, gint, atspi_accessible_get_child_count, (AtspiAccessible * obj, GError** error), (obj, error))
VELL_ATSPI_FORWARD(
    atspi, gchar*, atspi_accessible_get_description, (AtspiAccessible * obj, GError** error), (obj, error))
VELL_ATSPI_FORWARD(atspi, gchar*, atspi_accessible_get_name, (AtspiAccessible * obj, GError** error), (obj, error))
VELL_ATSPI_FORWARD(
    atspi, guint, atspi_accessible_get_process_id, (AtspiAccessible * accessible, GError** error), (accessible, error))
VELL_ATSPI_FORWARD(atspi, AtspiRole, atspi_accessible_get_role, (AtspiAccessible * obj, GError** error), (obj, error))
VELL_ATSPI_FORWARD(atspi, AtspiStateSet*, atspi_accessible_get_state_set, (AtspiAccessible * obj), (obj))
VELL_ATSPI_FORWARD(atspi, AtspiAction*, atspi_accessible_get_action_iface, (AtspiAccessible * obj), (obj))
VELL_ATSPI_FORWARD(atspi, AtspiEditableText*, atspi_accessible_get_editable_text_iface, (AtspiAccessible * obj), (obj))
VELL_ATSPI_FORWARD(atspi, AtspiText*, atspi_accessible_get_text_iface, (AtspiAccessible * obj), (obj))
VELL_ATSPI_FORWARD(atspi, GType, atspi_text_get_type, (void), ())
VELL_ATSPI_FORWARD(atspi, AtspiValue*, atspi_accessible_get_value_iface, (AtspiAccessible * obj), (obj))
VELL_ATSPI_FORWARD(
    atspi, gboolean, atspi_action_do_action, (AtspiAction * obj, gint i, GError** error), (obj, i, error))
VELL_ATSPI_FORWARD(
    atspi, gchar*, atspi_action_get_action_name, (AtspiAction * obj, gint i, GError** error), (obj, i, error))
VELL_ATSPI_FORWARD(atspi, gint, atspi_action_get_n_actions, (AtspiAction * obj, GError** error), (obj, error))
VELL_ATSPI_FORWARD(atspi, gboolean, atspi_editable_text_set_text_contents,
    (AtspiEditableText * obj, const gchar* new_contents, GError** error), (obj, new_contents, error))
VELL_ATSPI_FORWARD(atspi, gboolean, atspi_state_set_contains, (AtspiStateSet * set, AtspiStateType state), (set, state))
VELL_ATSPI_FORWARD(atspi, gint, atspi_text_get_caret_offset, (AtspiText * obj, GError** error), (obj, error))
VELL_ATSPI_FORWARD(atspi, gint, atspi_text_get_character_count, (AtspiText * obj, GError** error), (obj, error))
VELL_ATSPI_FORWARD(atspi, gint, atspi_text_get_n_selections, (AtspiText * obj, GError** error), (obj, error))
VELL_ATSPI_FORWARD(atspi, AtspiRange*, atspi_text_get_selection, (AtspiText * obj, gint selection_num, GError** error),
    (obj, selection_num, error))
VELL_ATSPI_FORWARD(atspi, gchar*, atspi_text_get_text,
    (AtspiText * obj, gint start_offset, gint end_offset, GError** error), (obj, start_offset, end_offset, error))
VELL_ATSPI_FORWARD(atspi, gdouble, atspi_value_get_current_value, (AtspiValue * obj, GError** error), (obj, error))

// libgobject
VELL_ATSPI_FORWARD(gobject, gpointer, g_object_ref, (gpointer object), (object))
VELL_ATSPI_FORWARD(gobject, void, g_object_unref, (gpointer object), (object))
VELL_ATSPI_FORWARD(gobject, GTypeInstance*, g_type_check_instance_cast, (GTypeInstance * instance, GType iface_type),
    (instance, iface_type))

// libgio
VELL_ATSPI_FORWARD(gio, GDBusConnection*, g_bus_get_sync,
    (GBusType bus_type, GCancellable* cancellable, GError** error), (bus_type, cancellable, error))
VELL_ATSPI_FORWARD(gio, GVariant*, g_dbus_connection_call_sync,
    (GDBusConnection * connection, const gchar* bus_name, const gchar* object_path, const gchar* interface_name,
        const gchar* method_name, GVariant* parameters, const GVariantType* reply_type, GDBusCallFlags flags,
        gint timeout_msec, GCancellable* cancellable, GError** error),
    (connection, bus_name, object_path, interface_name, method_name, parameters, reply_type, flags, timeout_msec,
        cancellable, error))
VELL_ATSPI_FORWARD(gio, GType, g_app_info_get_type, (void), ())
VELL_ATSPI_FORWARD(gio, gboolean, g_app_info_launch,
    (GAppInfo * appinfo, GList* files, GAppLaunchContext* context, GError** error), (appinfo, files, context, error))
VELL_ATSPI_FORWARD(gio, GDesktopAppInfo*, g_desktop_app_info_new_from_filename, (const char* filename), (filename))
