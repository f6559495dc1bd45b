// Zandri Gaming Mouse focus: the focused window's app id and pid on the session bus, for
// the program's "window has focus" profile rules. Nothing else is read or changed.
/* exported init */
const { Gio, GLib, Shell } = imports.gi;

const BUS_NAME = 'com.zandri.GamingMouse.ShellFocus';
const OBJECT_PATH = '/com/zandri/GamingMouse/ShellFocus';
const INTERFACE = `
<node>
  <interface name="com.zandri.GamingMouse.ShellFocus">
    <method name="Get">
      <arg type="s" direction="out" name="app_id"/>
      <arg type="u" direction="out" name="pid"/>
    </method>
    <signal name="FocusChanged">
      <arg type="s" name="app_id"/>
      <arg type="u" name="pid"/>
    </signal>
  </interface>
</node>`;

class FocusReporter {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._object.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
        this._focus = global.display.connect('notify::focus-window', () => this._changed());
    }

    disable() {
        global.display.disconnect(this._focus);
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._object = null;
    }

    // The app id a Wayland window gave itself (its WM_CLASS under XWayland), else the
    // id of the application GNOME matched it to.
    _current() {
        const w = global.display.focus_window;
        if (!w)
            return ['', 0];
        let id = w.get_wm_class() || '';
        if (!id) {
            const app = Shell.WindowTracker.get_default().get_window_app(w);
            id = app ? app.get_id().replace(/\.desktop$/, '') : '';
        }
        return [id, Math.max(0, w.get_pid())];
    }

    Get() {
        return this._current();
    }

    _changed() {
        const [id, pid] = this._current();
        this._object.emit_signal('FocusChanged', new GLib.Variant('(su)', [id, pid]));
    }
}

function init() {
    return new FocusReporter();
}
