// GNOME Shell 45 and later load an extension as a module.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const newWaylandClient = launcher => Meta.WaylandClient.new(global.context, launcher);

@BOSKA_WALLPAPER@

export default class BoskaExtension extends Extension {
    enable() {
        this._wallpaper = new BoskaWallpaper();
        this._wallpaper.enable();
    }

    disable() {
        this._wallpaper.disable();
        this._wallpaper = null;
    }
}
