// Touch controls: on a touch screen (a coarse pointer) the page shows a
// direction pad and buttons around the picture. Each finger holds the keys of
// the control under it, and the game reads them in its passes together with
// the keyboard's, so a touch plays exactly as the same keys would.
'use strict';

(function () {
  // The keys each control holds, by the game's names for them, as the game's
  // key table gives them (asked once the game has loaded).
  const controlKeys = new Map();
  function keysOf(control) {
    if (!controlKeys.has(control)) {
      const game = window.velmora && window.velmora.game;
      if (!game || !game._velmora_touch_control_keys) return [];
      const size = game.lengthBytesUTF8(control) + 1;
      const name = game._malloc(size);
      if (!name) return [];
      game.stringToUTF8(control, name, size);
      const keys = game.UTF8ToString(game._velmora_touch_control_keys(name));
      game._free(name);
      controlKeys.set(control, keys ? keys.split(' ') : []);
    }
    return controlKeys.get(control);
  }
  // The centre of the pad holds nothing, so a resting thumb does not walk.
  const PAD_DEAD_CENTRE = 0.2;

  const coarse = window.matchMedia('(pointer: coarse)');
  const sideways = window.matchMedia('(orientation: landscape)');
  const forced = new URLSearchParams(window.location.search).get('controls');
  const fingers = new Map();   // pointer id -> the keys it holds
  const held = new Map();      // key -> fingers holding it
  const followed = new Set();  // pointer ids that landed on a control
  let on = false;

  // The keys of the eight pad directions: up (a jump in a stage) and the
  // diagonals hold two arrows, so one thumb walks and jumps.
  function padKeys(pad, x, y) {
    const r = pad.getBoundingClientRect();
    const dx = (x - (r.left + r.width / 2)) / (r.width / 2);
    const dy = (y - (r.top + r.height / 2)) / (r.height / 2);
    if (Math.hypot(dx, dy) < PAD_DEAD_CENTRE) return [];
    const sector = (Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) + 8) % 8;   // eighths clockwise from right
    const ways = [['pad-right'], ['pad-right', 'pad-down'], ['pad-down'], ['pad-left', 'pad-down'], ['pad-left'],
      ['pad-left', 'pad-up'], ['pad-up'], ['pad-right', 'pad-up']][sector];
    return ways.flatMap(keysOf);
  }

  function keysAt(x, y) {
    const target = document.elementFromPoint(x, y);
    const control = target && target.closest('[data-control]');
    if (!control || !control.closest('body.touch')) return [];
    if (control.dataset.control === 'pad') return padKeys(control, x, y);
    return keysOf(control.dataset.control);
  }

  function send(key, down) {
    const game = window.velmora && window.velmora.game;
    if (!game) return;
    const size = game.lengthBytesUTF8(key) + 1;
    const name = game._malloc(size);
    if (!name) return;
    game.stringToUTF8(key, name, size);
    game._velmora_touch_key(name, down ? 1 : 0);
    game._free(name);
  }

  function showHeld() {
    for (const control of document.querySelectorAll('[data-control]')) {
      const name = control.dataset.control;
      const keys = name === 'pad' ? [] : keysOf(name);
      control.classList.toggle('held', keys.length > 0 && keys.every((c) => held.has(c)));
    }
    const pad = document.querySelector('[data-control="pad"]');
    if (pad) {
      for (const name of ['up', 'down', 'left', 'right']) {
        pad.classList.toggle('held-' + name, keysOf('pad-' + name).some((key) => held.has(key)));
      }
    }
  }

  function setFinger(id, keys) {
    const before = fingers.get(id) || [];
    if (keys.length === 0) fingers.delete(id); else fingers.set(id, keys);
    for (const key of before) {
      const n = held.get(key) - 1;
      if (n > 0) {
        held.set(key, n);
      } else {
        held.delete(key);
        if (!keys.includes(key)) send(key, false);
      }
    }
    for (const key of keys) {
      const n = held.get(key) || 0;
      held.set(key, n + 1);
      if (n === 0 && !before.includes(key)) send(key, true);
    }
    showHeld();
  }

  function releaseAll() {
    for (const id of [...fingers.keys()]) setFinger(id, []);
    followed.clear();
  }

  // A finger that lands on a control is followed until it lifts: sliding
  // over the pad or onto another control changes the keys it holds.
  function onPointer(event) {
    if (!on) return;
    const id = event.pointerId;
    if (event.type === 'pointerdown') {
      if (!(event.target.closest && event.target.closest('[data-control]'))) return;
      event.preventDefault();
      followed.add(id);
      setFinger(id, keysAt(event.clientX, event.clientY));
    } else if (event.type === 'pointermove') {
      if (followed.has(id)) setFinger(id, keysAt(event.clientX, event.clientY));
    } else if (followed.delete(id)) {
      setFinger(id, []);
    }
  }

  function setMode() {
    on = forced === 'touch' || (forced !== 'keys' && coarse.matches);
    document.body.classList.toggle('touch', on);
    if (!on) releaseAll();
    window.dispatchEvent(new Event('resize'));   // the picture's room changed
  }

  // How the picture is scaled: 'whole' (a whole number of device pixels a
  // pixel where that fits with at least one CSS pixel a pixel, else as large
  // as fits: a phone shows all of it rather than a tiny picture) or 'fit' (as
  // large as fits: a whole number of device pixels a pixel, then smoothed
  // over the last step only). Asked for with ?scale= or kept from the page's
  // choice; by default whole where that fills nine tenths of what fit would.
  const SCALE_KEY = 'velmora.scale';
  const BESIDE_HEIGHT = 48;
  const askedScale = new URLSearchParams(window.location.search).get('scale');
  let chosenScale = null;   // chosen on the page in this visit
  function scaleChoice() {
    if (askedScale === 'whole' || askedScale === 'fit') return askedScale;
    if (chosenScale) return chosenScale;
    try {
      const kept = window.localStorage.getItem(SCALE_KEY);
      if (kept === 'whole' || kept === 'fit') return kept;
    } catch (e) {
      // no storage: the default
    }
    return null;
  }

  // The picture's size in CSS pixels and the whole factor its canvas holds
  // it at (the browser smooths from there to the size shown, when they differ).
  function pictureScale(room, ratio) {
    const most = Math.max(0, Math.min(room.width / 640, room.height / 480));
    const whole = Math.floor(most * ratio + 1e-9);
    const wholeFits = whole >= 1 && whole >= ratio;
    const choice = scaleChoice() || (wholeFits && whole >= 0.9 * most * ratio ? 'whole' : 'fit');
    if (choice === 'whole' && wholeFits) return { scale: whole / ratio, factor: 1, smooth: false };
    if (choice === 'whole') return { scale: most, factor: 1, smooth: false };
    return { scale: most, factor: Math.max(1, whole), smooth: Math.abs(most * ratio - whole) > 1e-6 };
  }

  // Sizes the picture for its room. In the touch layout it stands in its own
  // cell, on whole device pixels: centred across, at the top when upright and
  // in the middle when sideways.
  function fit(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const cell = (on ? document.getElementById('screen') : document.getElementById('stage')).getBoundingClientRect();
    // At a desk the line of a watched run and its verdict stand under the picture, on the screen.
    const room = { width: cell.width, height: on ? cell.height : window.innerHeight - 16 - BESIDE_HEIGHT };
    const { scale, factor, smooth } = pictureScale(room, ratio);
    const width = 640 * scale;
    const height = 480 * scale;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.classList.toggle('smooth', smooth);
    canvas.dataset.factor = factor;
    const onPixels = (x) => Math.floor(Math.max(0, x) * ratio) / ratio + 'px';
    canvas.style.left = on ? onPixels((room.width - width) / 2) : '';
    canvas.style.top = on ? onPixels(sideways.matches ? (room.height - height) / 2 : 0) : '';
  }

  // '' goes back to the default.
  function setScale(choice) {
    chosenScale = choice === 'whole' || choice === 'fit' ? choice : null;
    try {
      if (chosenScale) window.localStorage.setItem(SCALE_KEY, chosenScale);
      else window.localStorage.removeItem(SCALE_KEY);
    } catch (e) {
      // no storage: the choice lasts for this visit
    }
    window.dispatchEvent(new Event('resize'));
  }
  const scaleSelect = document.getElementById('scale-choice');
  if (scaleSelect) {
    scaleSelect.value = scaleChoice() || '';
    scaleSelect.addEventListener('change', () => setScale(scaleSelect.value));
  }

  // More opens the rest of the page over the game; its button closes it.
  document.addEventListener('click', (e) => {
    const control = e.target.closest && e.target.closest('[data-control="more"], #more-close');
    if (!control) return;
    document.body.classList.toggle('more-open', control.id !== 'more-close');
    if (control.id === 'more-close') document.getElementById('game').focus();
  });

  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
    document.addEventListener(type, onPointer, { passive: false });
  }
  // A finger held down long would open a menu over the game.
  document.addEventListener('contextmenu', (e) => {
    if (on && e.target.closest && e.target.closest('[data-control]')) e.preventDefault();
  });
  // The game lets go of every key when it loses the window; so do the fingers.
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) releaseAll();
  });
  coarse.addEventListener('change', setMode);

  window.velmoraLayout = { fit, touch: () => on, scale: () => scaleChoice(), setScale };
  setMode();
})();
