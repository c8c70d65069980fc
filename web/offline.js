// Registers the service worker (sw.js) that keeps the page for play without
// the network. Once the page has loaded, so it never slows the first visit.
'use strict';

(function () {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;  // file:// or plain http elsewhere
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch((e) => {
      console.warn('velmora: the page will not play offline: ' + (e && e.message ? e.message : e));
    });
  });
})();
