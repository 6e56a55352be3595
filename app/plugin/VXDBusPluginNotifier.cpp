#include "app/plugin/VXDBusPluginNotifier.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>

void VXDBusPluginNotifier::post(const std::string& name) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        VX_LOG_ERROR("No session bus: the host is not told \"%s\"", name.c_str());
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kInterface, QString::fromStdString(name));
    if (!bus.send(signal)) VX_LOG_ERROR("The host could not be told \"%s\"", name.c_str());
}

void VXDBusPluginNotifier::flush() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Sending only queues the signals; a blocking call on the same connection
    // returns after everything queued before it has been written to the bus.
    QDBusMessage ping = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus.Peer", "Ping");
    (void)bus.call(ping, QDBus::Block, 2000);
}
