// Boska's wallpaper on GNOME Shell, which has no layer shell for one: the
// extension starts the wallpaper program on a Wayland connection of its
// own, so that it knows the program's window, and keeps that window under
// every other on every monitor, out of the window lists, unfocused and
// taking no click.
const kProgram = '@BOSKA_SCREENSAVER@';
// How many times a wallpaper that died is started again.
const kRestarts = 3;

class BoskaWallpaper {
    enable() {
        this._restarts = 0;
        this._handlers = [
            [global.display, global.display.connect('window-created',
                (_display, window) => this._adopt(window))],
            [global.display, global.display.connect('restacked', () => this._keepUnder())],
            [global.display, global.display.connect('notify::focus-window',
                () => this._refuseFocus())],
            [Main.layoutManager, Main.layoutManager.connect('monitors-changed',
                () => this._restart())],
        ];
        this._start();
    }

    disable() {
        for (const [object, id] of this._handlers)
            object.disconnect(id);
        this._handlers = [];
        this._stop();
    }

    _start() {
        const launcher = new Gio.SubprocessLauncher();
        this._client = newWaylandClient(launcher);
        this._window = null;
        try {
            this._process = this._client.spawnv(global.display, [kProgram, '--wallpaper']);
        } catch (error) {
            console.error(`Boska: cannot start ${kProgram}: ${error.message}`);
            return;
        } finally {
            // The shell's end of the program's connection stays open, and
            // its window with it, until the launcher lets go of it.
            launcher.close();
        }
        const process = this._process;
        process.wait_async(null, () => this._ended(process));
    }

    // Ends the wallpaper with SIGTERM, which it ends on with status 0; its
    // window goes with its connection.
    _stop() {
        const process = this._process;
        this._process = this._client = this._window = null;
        process?.send_signal(15);
    }

    _restart() {
        this._stop();
        this._start();
    }

    _ended(process) {
        const how = process.get_if_signaled()
            ? `was killed by signal ${process.get_term_sig()}`
            : `ended with status ${process.get_exit_status()}`;
        if (process !== this._process) {
            console.log(`Boska: the wallpaper ${how}`);
            return;
        }
        this._process = this._client = this._window = null;
        if (this._restarts >= kRestarts) {
            console.error(`Boska: the wallpaper ${how}; started ${kRestarts} times, it stays ended`);
            return;
        }
        this._restarts += 1;
        console.warn(`Boska: the wallpaper ${how}; starting it again`);
        this._start();
    }

    // The wallpaper's window, out of the window lists from the start; then,
    // once it has shown its first frame, over the whole screen, under every
    // other window.
    _adopt(window) {
        if (!this._process || !this._client.owns_window(window))
            return;
        this._window = window;
        this._client.hide_from_window_list(window);
        if (this._client.make_desktop)
            this._client.make_desktop(window);
        const actor = window.get_compositor_private();
        const shown = actor.connect('first-frame', () => {
            actor.disconnect(shown);
            actor.reactive = false;
            // Mutter aborts when the actor moves during its first frame.
            GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
                this._place(window, actor);
                return GLib.SOURCE_REMOVE;
            });
        });
    }

    _place(window, actor) {
        if (window !== this._window)
            return;
        // As a user would: an application's own move is kept within the
        // work area, under the top bar.
        const [width, height] = global.display.get_size();
        window.move_resize_frame(true, 0, 0, width, height);
        if (!this._client.make_desktop) {
            // Without a desktop's layer, among the backgrounds.
            actor.get_parent().remove_child(actor);
            Main.layoutManager._backgroundGroup.add_child(actor);
        }
        this._keepUnder();
    }

    // Mutter lowers every window's actor to the bottom of its parent when
    // it restacks: among the backgrounds, that is under them.
    _keepUnder() {
        const actor = this._window?.get_compositor_private();
        if (actor?.get_parent() === Main.layoutManager._backgroundGroup)
            actor.get_parent().set_child_above_sibling(actor, null);
    }

    _refuseFocus() {
        if (this._window && global.display.focus_window === this._window)
            global.display.unset_input_focus(global.get_current_time());
    }
}
