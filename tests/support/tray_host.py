#!/usr/bin/env python3
"""A tray host of the tests' own on the session bus: it owns org.kde.StatusNotifierWatcher and takes
every item's registration, as a desktop's notification area does, so that the app under test finds a
tray host and never acts on its own for the lack of one. It prints "ready" once it owns the name and
runs until it is killed."""
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name='org.kde.StatusNotifierWatcher'>
    <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>
    <method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>
    <property name='RegisteredStatusNotifierItems' type='as' access='read'/>
    <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>
    <property name='ProtocolVersion' type='i' access='read'/>
  </interface>
</node>
"""

items = []


def method_call(_connection, sender, _path, _interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        service = parameters.unpack()[0]
        items.append(service if service.startswith(":") or "." in service else sender)
    invocation.return_value(None)


def get_property(_connection, _sender, _path, _interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def main():
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], method_call, get_property, None)

    def acquired(_connection, _name):
        print("ready", flush=True)

    def lost(_connection, _name):
        print("tray_host.py: the watcher's name is owned by another", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
