#!/usr/bin/env python3
# Seeds the desktop's permission store with a ScreenCast restore token, as the
# GNOME portal backend stores one after the user allowed a monitor: with it,
# persist mode 2 starts without the dialog. Usage: seed_permission.py TOKEN
import sys
import time

import dbus

token = sys.argv[1]
bus = dbus.SessionBus()
store = dbus.Interface(bus.get_object('org.freedesktop.impl.portal.PermissionStore',
                                      '/org/freedesktop/impl/portal/PermissionStore'),
                       'org.freedesktop.impl.portal.PermissionStore')
now = dbus.Int64(int(time.time() * 1e6))
# ("GNOME", version 1, <(created, last used, [(source type, ?, <monitor match>)])>)
monitor = dbus.Struct((dbus.UInt32(0), dbus.UInt32(1), dbus.String('MetaVendor:MetaVirtualMonitor:0x00', variant_level=1)))
inner = dbus.Struct((now, now, dbus.Array([monitor], signature='(uuv)')), signature='xxa(uuv)', variant_level=1)
store.SetPermission('screencast', True, token, '', ['yes'])
store.SetValue('screencast', True, token, dbus.Struct(('GNOME', dbus.UInt32(1), inner), signature='suv'))
