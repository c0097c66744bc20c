// Small helpers the catalogue's own script relies on. No third-party code.

// Browsers without a console (old ones, some kiosks) get a silent one, so a
// stray log call never stops the page's script.
(function () {
  'use strict';
  var methods = ['log', 'info', 'warn', 'error', 'debug'];
  var console = (window.console = window.console || {});
  for (var i = 0; i < methods.length; i++) {
    if (!console[methods[i]]) console[methods[i]] = function () {};
  }
})();
