// Lets Tavelo carry its light or dark theme into the web client. Inserted by
// the program at document-ready of every load, with the web-channel client
// library and the colour scheme current at insertion substituted below.
(function () {
    "use strict";
    // Error pages of failed loads are no web client: a controller there would
    // report a failure and push the account into the forced-dark fallback.
    if (window._taveloWAWebThemeController || !/^https?:$/.test(window.location.protocol))
        return;

{qwebchannel_js_code}

    var bridge = null;
    var ready = false;
    var failed = false;
    var applying = false;

    function clientTheme() {
        return document.body && document.body.classList.contains("dark") ? "dark" : "light";
    }

    function storedFollowsSystem() {
        try {
            return JSON.parse(window.localStorage.getItem("system-theme-mode")) === true;
        } catch (e) {
            return false;
        }
    }

    var controller = {
        currentColorScheme: "{current_color_scheme}",
        has_failed: function () {
            return failed;
        },
        is_ready: function () {
            return ready;
        },
        // The client keeps its theme in local storage and shows it as the
        // "dark" class of the body; both are set so a reload keeps the choice.
        applyTaveloColorSchemeToWAWeb: function () {
            if (failed || !document.body)
                return false;
            var scheme = controller.currentColorScheme === "dark" ? "dark" : "light";
            try {
                window.localStorage.setItem("theme", JSON.stringify(scheme));
                window.localStorage.setItem("system-theme-mode", JSON.stringify(false));
            } catch (e) {
                return false;
            }
            applying = true;
            try {
                document.body.classList.toggle("dark", scheme === "dark");
            } finally {
                applying = false;
            }
            return clientTheme() === scheme;
        }
    };
    window._taveloWAWebThemeController = controller;

    function fail(message) {
        failed = true;
        ready = false;
        if (bridge)
            bridge.on_theme_controller_failure(String(message));
    }

    function watchClientTheme() {
        var last = clientTheme();
        new MutationObserver(function () {
            var now = clientTheme();
            if (now === last)
                return;
            last = now;
            if (!applying && bridge)
                bridge.on_waweb_theme_changed(now, storedFollowsSystem());
        }).observe(document.body, { attributes: true, attributeFilter: ["class"] });
    }

    if (typeof qt === "undefined" || !qt.webChannelTransport)
        return;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.taveloBridge;
        if (!bridge)
            return;
        if (!document.body || !document.getElementById("app")) {
            fail("The web client's application root was not found");
            return;
        }
        if (!controller.applyTaveloColorSchemeToWAWeb()) {
            fail("The web client did not take the theme");
            return;
        }
        ready = true;
        watchClientTheme();
        bridge.on_theme_controller_injection_success();
    });
})();
