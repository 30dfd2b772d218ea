// GNOME Shell 43 and 44 load an extension as a script.
const {Gio, GLib} = imports.gi;
const Meta = imports.gi.Meta;
const Main = imports.ui.main;

const newWaylandClient = launcher => Meta.WaylandClient.new(launcher);

@BOSKA_WALLPAPER@

function init() {
    return new BoskaWallpaper();
}
