// Keeps pages from learning this machine's network addresses through WebRTC:
// every peer connection is limited to relayed candidates, and any host or
// server-reflexive candidate that still appears is dropped before the page
// sees it. A call window (a window the client opened for itself, which
// keeps its opener) is left alone unless the user keeps the shield in calls
// too: relayed connections alone may keep a call from connecting.
(function (keepInCalls) {
    "use strict";
    var Native = window.RTCPeerConnection || window.webkitRTCPeerConnection;
    if (!Native || Native.__taveloShielded)
        return;
    if (!keepInCalls && window.top === window && window.opener)
        return;

    function revealsAddress(candidate) {
        var text = candidate && (candidate.candidate !== undefined ? candidate.candidate : candidate);
        return typeof text === "string" && /\btyp (host|srflx|prflx)\b/.test(text);
    }

    function cleanSdp(sdp) {
        if (typeof sdp !== "string")
            return sdp;
        return sdp.split("\r\n").filter(function (line) {
            return !(line.indexOf("a=candidate:") === 0 && revealsAddress(line));
        }).join("\r\n");
    }

    function Shielded(configuration, constraints) {
        var config = Object.assign({}, configuration || {});
        config.iceTransportPolicy = "relay";
        var connection = new Native(config, constraints);

        var nativeAdd = connection.addEventListener.bind(connection);
        connection.addEventListener = function (type, listener, options) {
            if (type !== "icecandidate" || typeof listener !== "function")
                return nativeAdd(type, listener, options);
            return nativeAdd(type, function (event) {
                if (!revealsAddress(event.candidate))
                    listener.call(this, event);
            }, options);
        };
        var handler = null;
        Object.defineProperty(connection, "onicecandidate", {
            get: function () { return handler; },
            set: function (value) { handler = value; }
        });
        nativeAdd("icecandidate", function (event) {
            if (handler && !revealsAddress(event.candidate))
                handler.call(connection, event);
        });
        ["localDescription", "currentLocalDescription", "pendingLocalDescription"].forEach(function (name) {
            var descriptor = Object.getOwnPropertyDescriptor(Native.prototype, name);
            if (!descriptor || !descriptor.get)
                return;
            Object.defineProperty(connection, name, {
                get: function () {
                    var description = descriptor.get.call(connection);
                    if (!description)
                        return description;
                    return new RTCSessionDescription({ type: description.type, sdp: cleanSdp(description.sdp) });
                }
            });
        });
        var nativeSetConfiguration = connection.setConfiguration && connection.setConfiguration.bind(connection);
        if (nativeSetConfiguration) {
            connection.setConfiguration = function (next) {
                var safe = Object.assign({}, next || {});
                safe.iceTransportPolicy = "relay";
                return nativeSetConfiguration(safe);
            };
        }
        return connection;
    }
    Shielded.prototype = Native.prototype;
    Shielded.__taveloShielded = true;
    Object.keys(Native).forEach(function (key) { Shielded[key] = Native[key]; });
    Object.defineProperty(Shielded, "generateCertificate", { value: Native.generateCertificate });

    window.RTCPeerConnection = Shielded;
    if (window.webkitRTCPeerConnection)
        window.webkitRTCPeerConnection = Shielded;
})({keep_in_calls});
