/*
 * Listens for changes of one property on the X root window and passes them to a callback. The
 * constructor finds the window and the atom, adds property changes to the events this client
 * receives and installs the object as a native event filter; nativeEventFilter() then compares
 * what arrives with both. If a step before that fails, watching_ stays false and no filter is
 * installed.
 */
#include "ui/canvas/display/DisplayProfileWatcher.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vx::ui {

DisplayProfileWatcher::DisplayProfileWatcher(std::function<void()> profileChanged)
    : profileChanged_(std::move(profileChanged)) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return;
    static const char kAtomName[] = "_ICC_PROFILE";
    // The 0 creates the atom when it does not exist yet, so a profile first set after start-up is
    // recognised too.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(kAtomName) - 1, kAtomName), nullptr);
    if (!atom) return;
    atom_ = atom->atom;
    free(atom);
    root_ = screen->root;
    // The root window's events this client already hears stay on (the
    // toolkit listens there too); property changes are added.
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root_), nullptr)) {
        mask |= attributes->your_event_mask;
        free(attributes);
    }
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    // xcb only queues the request; the flush sends it now, without waiting for other traffic.
    xcb_flush(c);
    qGuiApp->installNativeEventFilter(this);
    watching_ = true;
}

DisplayProfileWatcher::~DisplayProfileWatcher() {
    // The application object may already be gone at exit, hence the second test.
    if (watching_ && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool DisplayProfileWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client with SendEvent; masking it off leaves the
    // event's type.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
    if (property->window == root_ && property->atom == atom_ && profileChanged_) profileChanged_();
    // Others may want the event too.
    return false;
}

}  // namespace vx::ui
