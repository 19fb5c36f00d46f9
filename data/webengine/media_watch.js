// Tells the program what the page captures (camera, microphone, screen), so
// that it can show it and keep a call from being cut short. It changes
// nothing of what the page gets: the streams are the engine's own, only
// watched. Messages carry a key the program put here, out of the page's
// reach, so no other script can speak for this one.
(function (key) {
    "use strict";
    var devices = navigator.mediaDevices;
    if (!devices || !window.MediaStreamTrack)
        return;
    var say = Function.prototype.call.bind(console.debug, console);
    var live = new Map();

    function report() {
        var counts = { camera: 0, microphone: 0, screen: 0 };
        live.forEach(function (kind) { counts[kind] += 1; });
        say("tavelo-media:" + key + ":" + JSON.stringify(counts));
    }

    function watch(track, kind) {
        if (track.readyState === "ended" || live.has(track))
            return;
        live.set(track, kind);
        track.addEventListener("ended", function () {
            if (live.delete(track))
                report();
        });
    }

    function watchStream(stream, screen) {
        stream.getTracks().forEach(function (track) {
            watch(track, screen ? "screen" : (track.kind === "video" ? "camera" : "microphone"));
        });
        report();
        return stream;
    }

    var prototype = MediaStreamTrack.prototype;
    var stop = prototype.stop;
    prototype.stop = function () {
        var result = stop.apply(this, arguments);
        if (live.delete(this))
            report();
        return result;
    };
    var clone = prototype.clone;
    prototype.clone = function () {
        var copy = clone.apply(this, arguments);
        if (live.has(this)) {
            watch(copy, live.get(this));
            report();
        }
        return copy;
    };

    ["getUserMedia", "getDisplayMedia"].forEach(function (name) {
        var native = devices[name];
        if (typeof native !== "function")
            return;
        var screen = name === "getDisplayMedia";
        devices[name] = function () {
            return native.apply(devices, arguments).then(function (stream) { return watchStream(stream, screen); });
        };
    });
    // A new document: whatever the one before captured ended with it.
    report();
})({media_watch_key});
