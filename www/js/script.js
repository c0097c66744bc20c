// The catalogue's own script: small touches only; every page works without it.
(function () {
  'use strict';
  // The skeleton marks the page "no-js"; say that scripts run.
  var root = document.documentElement;
  root.className = root.className.replace(/\bno-js\b/, 'js');

  // A search box that holds only spaces would ask for nothing: keep the reader
  // on the form instead of sending an empty search.
  var form = document.querySelector('form[action="SEARCH"]');
  if (form && form.srchtext) {
    form.addEventListener('submit', function (event) {
      if (!form.srchtext.value.trim()) {
        event.preventDefault();
        form.srchtext.focus();
      }
    });
  }
})();
