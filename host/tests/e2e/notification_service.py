#!/usr/bin/python3
"""A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the
suite's private session bus. Every notice it is given goes to the record file as one JSON line,
and so does every notice withdrawn ({"closed": id}); Click(id, action) on its test interface plays
a user choosing that notice. With --no-actions it says it draws no action buttons, as some
services do. Prints "ready" once it owns the service's name, and serves until it is ended."""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
TEST_INTERFACE = "org.talvera.test.NotificationClicks"


class Notifications(dbus.service.Object):
    def __init__(self, bus, record, actions):
        super().__init__(bus, PATH)
        self.record = record
        self.actions = actions
        self.last_id = 0

    def write(self, entry):
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        notice = {
            "id": self.last_id,
            "appName": str(app_name),
            "appIcon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): str(v) if isinstance(v, dbus.String) else int(v) for k, v in hints.items()},
            "timeout": int(timeout),
        }
        self.write(notice)
        return self.last_id

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"] if self.actions else ["body"]

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ["talvera-test-notifications", "talvera", "1", "1.2"]

    @dbus.service.method(NAME, in_signature="u")
    def CloseNotification(self, notice_id):
        self.write({"closed": int(notice_id)})
        self.NotificationClosed(notice_id, 3)

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notice_id, action):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, notice_id, reason):
        pass

    @dbus.service.method(TEST_INTERFACE, in_signature="us")
    def Click(self, notice_id, action):
        self.ActionInvoked(notice_id, action)
        self.NotificationClosed(notice_id, 2)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    service = Notifications(bus, sys.argv[1], "--no-actions" not in sys.argv[2:])
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()
