// The page's side of the game: loads the pictures and the font, draws what the
// game asks for into the canvas (platform/web/web_platform.cpp calls the host
// object below), keeps "save.dat" and the records in the browser's storage and
// runs the page's buttons. The game itself, its clock and its keys are in the
// WebAssembly.
'use strict';

(function () {
  const PICTURES = [
    'キャラチップ.png', '背景タイル.png', '背景タイル２.png', 'Title.png', 'カーソル.png', 'CLEAR.png',
    'GAMEOVER.png', 'map背景.png', 'map背景2.png', 'タイム表示UI.png', 'リトライ回数表示UI.png',
  ];
  const PICTURE_FOLDER = '画像';
  const FONT_FAMILY = 'VelmoraGothic';
  const FONT_URL = 'font/velmora-text.ttf';
  const FONT_ASCENT = 15;   // the desktop game puts the top of 16-pixel text 15 pixels above its baseline
  const LINE_HEIGHT = 16;
  const GAME_DIRECTORY = '/velmora';
  const SAVE_FILE = GAME_DIRECTORY + '/save.dat';
  const SAVE_BYTES = 168;   // 21 little-endian doubles
  const STORAGE_KEY = 'velmora.save.dat';
  // Records are text; each is stored under this prefix and its file name. Only
  // the names the game writes choose a file, so nothing stored can reach beyond
  // the records folder.
  const RECORDS_DIRECTORY = GAME_DIRECTORY + '/records';
  const RECORD_KEY = 'velmora.records.';
  const RECORD_NAME = /^(?:stage(?:0[1-9]|1[0-9]|20)|last)\.vrp$/;
  // Whether the ghost of a stage's best run shows (G): "on" or "off", off when missing.
  const GHOST_KEY = 'velmora.ghost';

  // index.html loads this script as host.js?v=VERSION: the files it loads
  // carry the same version, so a kept page never mixes with a new build.
  const VERSION = document.currentScript ? new URL(document.currentScript.src).search : '';
  const versioned = (url) => url + VERSION;

  const $ = (id) => document.getElementById(id);

  function say(id, text, isError) {
    const line = $(id);
    if (!line) return;
    line.textContent = text;
    line.classList.toggle('error', Boolean(isError));
  }

  function toBase64(bytes) {
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }

  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // The stored best times, or null. Anything but a whole 168-byte table is
  // not used (and is replaced by the next time the game stores).
  function storedSave(reportDamage) {
    let text = null;
    try {
      text = window.localStorage.getItem(STORAGE_KEY);
    } catch (e) {
      return null;
    }
    if (text === null) return null;
    try {
      const bytes = fromBase64(text);
      if (bytes.length === SAVE_BYTES) return bytes;
    } catch (e) {
      // not base64
    }
    if (reportDamage) say('save-status', 'The best times stored in this browser are damaged and are not used.', true);
    return null;
  }

  const sameBytes = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

  function store(bytes) {
    try {
      window.localStorage.setItem(STORAGE_KEY, toBase64(bytes));
      return true;
    } catch (e) {
      say('save-status', 'This browser keeps no storage for the page: best times last only until it is closed. ' +
          'Download save.dat to keep them.', true);
      return false;
    }
  }

  // The stored records, as [name, text]; none when the storage cannot be read.
  function storedRecords() {
    const records = [];
    try {
      const storage = window.localStorage;
      for (let i = 0; i < storage.length; ++i) {
        const key = storage.key(i);
        if (!key.startsWith(RECORD_KEY)) continue;
        const name = key.slice(RECORD_KEY.length);
        if (RECORD_NAME.test(name)) records.push([name, storage.getItem(key)]);
      }
    } catch (e) {
      // no storage: the records of this visit only
    }
    return records;
  }

  function storedGhostChoice() {
    try {
      return window.localStorage.getItem(GHOST_KEY) === 'on';
    } catch (e) {
      return false;
    }
  }

  function storeGhostChoice(shown) {
    try {
      window.localStorage.setItem(GHOST_KEY, shown ? 'on' : 'off');
    } catch (e) {
      // no storage: the choice lasts for this visit
    }
  }

  function storeRecord(name, text) {
    try {
      window.localStorage.setItem(RECORD_KEY + name, text);
      return true;
    } catch (e) {
      say('records-status', 'This browser\'s storage is full or unavailable: records last only until the page ' +
          'is closed. Download them to keep them.', true);
      return false;
    }
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // A PNG's pixels as RGBA rows, exactly as the file holds them (as the
  // desktop game reads them): 8-bit, not interlaced, any colour type. Null for
  // any other PNG, which the browser then decodes.
  async function decodePng(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
    if (bytes.length < 8 || SIGNATURE.some((b, i) => bytes[i] !== b)) return null;
    let width = 0;
    let height = 0;
    let type = -1;
    let palette = null;
    let paletteAlpha = null;
    const data = [];
    for (let at = 8; at + 8 <= bytes.length;) {
      const length = view.getUint32(at);
      const name = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
      const body = bytes.subarray(at + 8, at + 8 + length);
      if (name === 'IHDR') {
        width = view.getUint32(at + 8);
        height = view.getUint32(at + 12);
        type = body[9];
        if (body[8] !== 8 || body[12] !== 0 || ![0, 2, 3, 4, 6].includes(type)) return null;
      } else if (name === 'PLTE') {
        palette = body;
      } else if (name === 'tRNS') {
        paletteAlpha = body;
      } else if (name === 'IDAT') {
        data.push(body);
      } else if (name === 'IEND') {
        break;
      }
      at += 12 + length;
    }
    if (width <= 0 || height <= 0 || (type === 3 && !palette) || typeof DecompressionStream === 'undefined') return null;
    const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
    const stride = width * channels;
    const raw = new Uint8Array(await new Response(new Blob(data).stream()
      .pipeThrough(new DecompressionStream('deflate'))).arrayBuffer());
    if (raw.length < (stride + 1) * height) return null;
    const rows = new Uint8Array(stride * height);
    for (let y = 0; y < height; ++y) {
      const filter = raw[y * (stride + 1)];
      const line = y * (stride + 1) + 1;
      const row = y * stride;
      for (let x = 0; x < stride; ++x) {
        const a = x >= channels ? rows[row + x - channels] : 0;
        const b = y > 0 ? rows[row - stride + x] : 0;
        const c = x >= channels && y > 0 ? rows[row - stride + x - channels] : 0;
        let v = raw[line + x];
        if (filter === 1) v += a;
        else if (filter === 2) v += b;
        else if (filter === 3) v += (a + b) >> 1;
        else if (filter === 4) {
          const p = a + b - c;
          const pa = Math.abs(p - a);
          const pb = Math.abs(p - b);
          const pc = Math.abs(p - c);
          v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        rows[row + x] = v;
      }
    }
    if (type === 6) return { width, height, rgba: rows };
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; ++i) {
      let r;
      let g;
      let b;
      let alpha = 255;
      if (type === 3) {
        const k = rows[i];
        r = palette[3 * k];
        g = palette[3 * k + 1];
        b = palette[3 * k + 2];
        if (paletteAlpha && k < paletteAlpha.length) alpha = paletteAlpha[k];
      } else if (type === 2) {
        r = rows[3 * i];
        g = rows[3 * i + 1];
        b = rows[3 * i + 2];
      } else {
        r = g = b = rows[i * channels];
        if (type === 4) alpha = rows[2 * i + 1];
      }
      rgba.set([r, g, b, alpha], 4 * i);
    }
    return { width, height, rgba };
  }

  // The browser's own decoding, for a PNG the decoder above does not take.
  function decodeByBrowser(bytes) {
    return createImageBitmap(new Blob([bytes], { type: 'image/png' }),
      { premultiplyAlpha: 'none', colorSpaceConversion: 'none' }).then((bitmap) => {
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const c = canvas.getContext('2d', { willReadFrequently: true });
      c.drawImage(bitmap, 0, 0);
      const rgba = new Uint8Array(c.getImageData(0, 0, bitmap.width, bitmap.height).data.buffer);
      return { width: bitmap.width, height: bitmap.height, rgba };
    });
  }

  async function loadPicture(name) {
    const where = PICTURE_FOLDER + '/' + name;
    let response;
    try {
      response = await fetch(versioned(where));
    } catch (e) {
      throw new Error('picture ' + where + ' did not load');
    }
    if (!response.ok) throw new Error('picture ' + where + ' did not load');
    const bytes = new Uint8Array(await response.arrayBuffer());
    return (await decodePng(bytes)) || decodeByBrowser(bytes);
  }

  // The drawing side, called by the game: the pictures' pixels once, the
  // pixels of texts once each, and the changed rows of each frame.
  function makeHost(canvas) {
    const ctx = canvas.getContext('2d', { alpha: false });
    const pictures = [];
    const byPath = new Map();
    let fontReady = false;
    // Texts are drawn on a canvas of their own and read back as pixels.
    const PAD = 4;   // room for glyphs reaching past their advance
    const textCanvas = document.createElement('canvas');
    const textContext = textCanvas.getContext('2d', { willReadFrequently: true });
    let game = null;
    let heap = null;
    let frame = null;
    let small = null;   // the frame at its own size, when the canvas is larger

    return {
      ready: true,
      attach(module) {
        game = module;
      },
      addPicture(name, picture) {
        const entry = { id: pictures.length, width: picture.width, height: picture.height, rgba: picture.rgba };
        pictures.push(entry);
        byPath.set(GAME_DIRECTORY + '/' + PICTURE_FOLDER + '/' + name, entry);
      },
      setFontReady() {
        fontReady = true;
      },
      picture(path) {
        return byPath.get(path) || null;
      },
      picturePixels(id, at) {
        const picture = pictures[id];
        game.HEAPU8.set(picture.rgba, at);
        picture.rgba = null;   // the game holds them now
      },
      textPixels(text, rgb, at, capacity, box) {
        if (!fontReady) return -1;
        const font = LINE_HEIGHT + 'px ' + FONT_FAMILY;
        textContext.font = font;
        const lines = text.split('\n');
        const width = Math.ceil(Math.max(...lines.map((line) => textContext.measureText(line).width))) + 2 * PAD;
        const height = lines.length * LINE_HEIGHT + 2 * PAD;
        if (width * height * 4 > capacity) return 0;
        textCanvas.width = width;
        textCanvas.height = height;
        textContext.font = font;
        textContext.textBaseline = 'alphabetic';
        textContext.fillStyle = '#' + (rgb & 0xffffff).toString(16).padStart(6, '0');
        lines.forEach((line, i) => textContext.fillText(line, PAD, PAD + FONT_ASCENT + i * LINE_HEIGHT));
        game.HEAPU8.set(textContext.getImageData(0, 0, width, height).data, at);
        game.HEAP32.set([-PAD, -PAD, width, height], box >> 2);
        return 1;
      },
      // The rows [first, last) of the game's 640 x 480 frame at `at`: put as
      // they are, or (a canvas of a whole factor larger) put aside and copied
      // up by that factor, crisp.
      put(at, first, last) {
        // A grown memory is a new buffer: the view on the frame is made again.
        if (!frame || heap !== game.HEAPU8.buffer || frame.at !== at) {
          heap = game.HEAPU8.buffer;
          frame = { at, image: new ImageData(new Uint8ClampedArray(heap, at, 640 * 480 * 4), 640, 480) };
        }
        const factor = canvas.width / 640;
        if (factor === 1) {
          ctx.putImageData(frame.image, 0, 0, 0, first, 640, last - first);
          return;
        }
        if (!small) {
          small = document.createElement('canvas');
          small.width = 640;
          small.height = 480;
        }
        small.getContext('2d').putImageData(frame.image, 0, 0, 0, first, 640, last - first);
        ctx.imageSmoothingEnabled = false;
        ctx.drawImage(small, 0, first, 640, last - first, 0, first * factor, 640 * factor, (last - first) * factor);
      },
      title(text) {
        document.title = text;
      },
      // Set by start(): the game's best times changed, it wrote a record, the
      // replay player's end and its line, G showed or hid the ghost, and
      // what G did in a few words (for a moment; "" clears it).
      saved() {},
      recorded() {},
      watchEnded() {},
      watchShown() {},
      ghostShown() {},
      ghostNote() {},
    };
  }

  // The canvas's size and place on the page: touch.js, which knows the touch layout.
  // A new whole factor is a new canvas size, which empties the canvas: the
  // game puts the whole frame again.
  function fitCanvas(canvas) {
    window.velmoraLayout.fit(canvas);
    const factor = Number(canvas.dataset.factor) || 1;
    if (canvas.width === 640 * factor) return;
    canvas.width = 640 * factor;
    canvas.height = 480 * factor;
    const game = window.velmora && window.velmora.game;
    if (game) game._velmora_redraw();
  }

  function readFile(input, asText) {
    return new Promise((resolve, reject) => {
      const file = input.files && input.files[0];
      if (!file) return reject(new Error('no file chosen'));
      const reader = new FileReader();
      reader.onload = () => resolve({ name: file.name, data: reader.result });
      reader.onerror = () => reject(reader.error || new Error('the file could not be read'));
      if (asText) reader.readAsText(file); else reader.readAsArrayBuffer(file);
    });
  }

  // The table of keys, as the game's key table gives it: a line per action,
  // its keys, its pad buttons and what it does, separated by tabs.
  function showKeyHelp(game) {
    const rows = $('keys-rows');
    if (!rows || !game._velmora_key_help) return;
    const cell = (text) => {
      const td = document.createElement('td');
      td.textContent = text;
      return td;
    };
    rows.replaceChildren();
    for (const line of game.UTF8ToString(game._velmora_key_help()).split('\n')) {
      if (!line) continue;
      const [keys, buttons, help] = line.split('\t');
      const keyCell = document.createElement('td');
      keys.split(', ').forEach((key, i) => {
        if (i > 0) keyCell.append(' ');
        const kbd = document.createElement('kbd');
        kbd.textContent = key;
        keyCell.append(kbd);
      });
      const tr = document.createElement('tr');
      tr.append(keyCell, cell(buttons), cell(help));
      rows.append(tr);
    }
  }

  function wireControls(game, host) {
    const FS = game.FS;
    const canvas = $('game');
    const readSave = () => {
      try {
        return FS.readFile(SAVE_FILE);
      } catch (e) {
        return null;
      }
    };

    // What a save.dat means and which time is better are the game's own: the
    // page hands the bytes to it and stores what it answers.
    const withBytes = (tables, call) => {
      const pointer = game._malloc(SAVE_BYTES * (tables.length + 1));
      try {
        tables.forEach((t, i) => { if (t) game.HEAPU8.set(t, pointer + SAVE_BYTES * i); });
        const answer = call(...tables.map((t, i) => (t ? pointer + SAVE_BYTES * i : 0)),
          pointer + SAVE_BYTES * tables.length);
        const out = game.HEAPU8.slice(pointer + SAVE_BYTES * tables.length, pointer + SAVE_BYTES * (tables.length + 1));
        return { answer, out };
      } finally {
        game._free(pointer);
      }
    };
    // Stage by stage the better of two tables; `taken` has a bit for each stage whose time came from `theirs`.
    const mergeSaves = (mine, theirs) => {
      const { answer, out } = withBytes([mine, theirs], (a, b, o) => game._velmora_merge_saves(a, b, o));
      return { merged: out, taken: answer };
    };
    // What an uploaded table would change, as the game reads both.
    const uploadChanges = (current, uploaded) => {
      const { answer, out } = withBytes([current, uploaded],
        (a, b, o) => game.UTF8ToString(game._velmora_upload_changes(a, b, o)));
      const [count, ...changes] = answer.split('\n').filter((line) => line !== '');
      return { clean: out, changes, notNumbers: Number(count) };
    };

    // The page may be open in other tabs, each a copy of the game. Each
    // reads the stored table, merges its own times in and stores the result
    // under one lock shared by the tabs (Web Locks), so no tab's time is lost
    // to another's write; a stage whose stored time stays keeps the record
    // stored with it. Where a browser has no Web Locks the work is done at
    // once, and a tab that sees another store a table without its better
    // times stores them again (below), so no time stays lost.
    const SAVE_LOCK = 'velmora.save';
    const runLocked = (work) => {
      if (navigator.locks && navigator.locks.request) return navigator.locks.request(SAVE_LOCK, () => work());
      return Promise.resolve().then(work);  // after the frame, so a save and its record go together
    };
    const waiting = { save: false, records: new Set() };
    let queued = false;
    const storeWhatWaits = () => {
      queued = false;
      const names = [...waiting.records];
      waiting.records.clear();
      let taken = 0;
      if (waiting.save) {
        waiting.save = false;
        const bytes = readSave();
        if (bytes && bytes.length === SAVE_BYTES) {
          const stored = storedSave();
          let merged = bytes;
          if (stored) ({ merged, taken } = mergeSaves(bytes, stored));
          if (taken !== 0) {
            FS.writeFile(SAVE_FILE, merged);
            game._velmora_reload_best_times();
          }
          if (store(merged)) say('save-status', 'Best times stored in this browser.');
        }
      }
      for (const name of names) {
        const stage = /^stage(\d\d)/.exec(name);
        if (stage && (taken >> Number(stage[1])) & 1) {
          // Another tab's better time stayed: so does its record.
          let kept = null;
          try {
            kept = window.localStorage.getItem(RECORD_KEY + name);
          } catch (e) {
            // no storage: nothing of another tab's is here
          }
          if (kept !== null) FS.writeFile(RECORDS_DIRECTORY + '/' + name, kept);
        } else {
          const text = readRecord(name);
          if (text !== null) storeRecord(name, text);
        }
      }
      listRecords();
    };
    const storeSoon = () => {
      if (queued) return;
      queued = true;
      runLocked(storeWhatWaits).catch((e) => say('save-status', 'Best times not stored: ' + e.message, true));
    };
    host.saved = () => {
      waiting.save = true;
      storeSoon();
    };

    // Another tab's stored table: its better times show here. Where this tab
    // holds better times than that table, they are stored again.
    const takeInStored = (stored) => {
      if (!stored || stored.length !== SAVE_BYTES) return;
      const mine = readSave();
      if (!mine || mine.length !== SAVE_BYTES) {
        FS.writeFile(SAVE_FILE, stored);
        game._velmora_reload_best_times();
        return;
      }
      const { merged, taken } = mergeSaves(mine, stored);
      if (taken !== 0) {
        FS.writeFile(SAVE_FILE, merged);
        game._velmora_reload_best_times();
      }
      if (!sameBytes(merged, stored)) {
        for (let i = 1; i < SAVE_BYTES / 8; ++i) {
          if (((taken >> i) & 1) === 0) waiting.records.add(game.UTF8ToString(game._velmora_record_name(i)));
        }
        waiting.save = true;
        storeSoon();
      }
    };
    // Another tab's change is taken in as it comes: its best times show here,
    // and the records it wrote for them replace this tab's where its time is
    // at least as good.
    window.addEventListener('storage', (e) => {
      if (e.storageArea !== window.localStorage || e.newValue === null) return;
      if (e.key === STORAGE_KEY) {
        let bytes = null;
        try {
          bytes = fromBase64(e.newValue);
        } catch (error) {
          return;
        }
        takeInStored(bytes);
      } else if (e.key && e.key.startsWith(RECORD_KEY)) {
        const name = e.key.slice(RECORD_KEY.length);
        if (!RECORD_NAME.test(name) || name === 'last.vrp') return;
        const stage = Number(/^stage(\d\d)/.exec(name)[1]);
        const mine = readSave();
        const stored = storedSave();
        if (mine && stored && mine.length === SAVE_BYTES) {
          const { taken } = mergeSaves(stored, mine);
          if ((taken >> stage) & 1) return;  // this tab's time is better: its own record stays
        }
        FS.writeFile(RECORDS_DIRECTORY + '/' + name, e.newValue);
        listRecords();
      }
    });

    $('save-download').addEventListener('click', () => {
      const bytes = readSave() || storedSave();
      if (!bytes) return say('save-status', 'No best times yet: clear a stage in speed-run mode first.', true);
      download(bytes, 'save.dat', 'application/octet-stream');
    });

    // An uploaded save.dat replaces the stored times only once the player has
    // seen what would change and agreed.
    const saveInput = $('save-upload');
    const confirmBox = $('save-confirm');
    let pending = null;
    const closeConfirm = () => {
      pending = null;
      confirmBox.hidden = true;
    };
    saveInput.addEventListener('change', () => {
      closeConfirm();
      const chosen = saveInput.files && saveInput.files[0];
      // Judged by its size before a byte of it is read: a huge file is never loaded.
      if (chosen && chosen.size !== SAVE_BYTES) {
        say('save-status', chosen.name + ' is ' + chosen.size + ' bytes; a Velmora save.dat is ' + SAVE_BYTES, true);
        saveInput.value = '';
        return;
      }
      readFile(saveInput, false).then(({ name, data }) => {
        const bytes = new Uint8Array(data);
        if (bytes.length !== SAVE_BYTES) {
          throw new Error(name + ' is ' + bytes.length + ' bytes; a Velmora save.dat is ' + SAVE_BYTES);
        }
        const { clean, changes, notNumbers } = uploadChanges(readSave(), bytes);
        const odd = notNumbers > 0
          ? ' ' + notNumbers + ' of its values are no numbers and count as no time, as in the desktop game.' : '';
        if (changes.length === 0) {
          say('save-status', name + ' holds the best times you have: nothing to change.' + odd);
          return;
        }
        pending = { name, clean };
        $('save-question').textContent = 'Replace your best times with those of ' + name + '?' + odd + ' This changes:';
        const list = $('save-changes');
        list.replaceChildren();
        for (const change of changes) {
          const item = document.createElement('li');
          item.textContent = change;
          list.append(item);
        }
        confirmBox.hidden = false;
        say('save-status', '');
      }).catch((e) => say('save-status', e.message, true)).finally(() => {
        saveInput.value = '';
      });
    });
    $('save-replace').addEventListener('click', () => {
      if (!pending) return;
      const { name, clean } = pending;
      closeConfirm();
      runLocked(() => {
        FS.writeFile(SAVE_FILE, clean);
        store(clean);
        game._velmora_reload_best_times();
        say('save-status', 'Best times loaded from ' + name + '.');
      });
    });
    $('save-keep').addEventListener('click', () => {
      closeConfirm();
      say('save-status', 'Your best times are kept as they were.');
    });

    const watchInput = $('watch-file');
    const stop = $('watch-stop');
    const clock = $('watch-clock');
    host.watchEnded = (text) => say('watch-status', 'Replay ended: ' + text + '. Esc, F2 or Stop returns to the title.');
    host.watchShown = (text) => {
      clock.textContent = text;
    };
    host.ghostShown = (shown) => storeGhostChoice(shown);
    const ghostNote = $('ghost-note');
    host.ghostNote = (text) => {
      ghostNote.textContent = text;
    };
    // A replay goes to the game in pieces, as the desktop tools read a file:
    // the text is never held whole, in the page or in the game.
    const PIECE_BYTES = 1 << 20;
    const pieces = async function* (source) {
      const size = source instanceof Blob ? source.size : source.length;
      for (let at = 0; at < size; at += PIECE_BYTES) {
        yield source instanceof Blob
          ? new Uint8Array(await source.slice(at, at + PIECE_BYTES).arrayBuffer())
          : source.subarray(at, at + PIECE_BYTES);
      }
    };
    const watch = async (name, source) => {
      // The lines first: the game makes room for that many runs at once.
      let lines = 0;
      for await (const piece of pieces(source)) {
        for (let i = piece.indexOf(10); i >= 0; i = piece.indexOf(10, i + 1)) ++lines;
      }
      game._velmora_watch_begin(lines);
      const buffer = game._malloc(PIECE_BYTES);
      try {
        for await (const piece of pieces(source)) {
          game.HEAPU8.set(piece, buffer);
          if (!game._velmora_watch_feed(buffer, piece.length)) break;  // the end says what is wrong
        }
      } finally {
        game._free(buffer);
      }
      const error = game.UTF8ToString(game._velmora_watch_end());
      if (error) throw new Error(name + ': ' + error);
      stop.disabled = false;
      say('watch-status', 'Watching ' + name + '. Esc, F2 or Stop ends it.');
    };
    watchInput.addEventListener('change', () => {
      const file = watchInput.files && watchInput.files[0];
      if (!file) return;
      say('watch-status', 'Reading ' + file.name + '…');
      watch(file.name, file).catch((e) => say('watch-status', e.message, true)).finally(() => {
        watchInput.value = '';
      });
    });

    // The records the game holds, listed from its folder: what the browser
    // could not store is still there to download until the page closes.
    const readRecord = (name) => {
      try {
        return FS.readFile(RECORDS_DIRECTORY + '/' + name, { encoding: 'utf8' });
      } catch (e) {
        return null;
      }
    };
    const listRecords = () => {
      let names = [];
      try {
        names = FS.readdir(RECORDS_DIRECTORY).filter((name) => RECORD_NAME.test(name))
          .sort((a, b) => (a === 'last.vrp') - (b === 'last.vrp') || (a < b ? -1 : 1));
      } catch (e) {
        // no records yet
      }
      const list = $('records');
      list.replaceChildren();
      for (const name of names) {
        const item = document.createElement('li');
        item.dataset.name = name;
        const get = document.createElement('button');
        get.type = 'button';
        get.className = 'record-download';
        get.textContent = 'Download ' + name;
        get.addEventListener('click', () => {
          const text = readRecord(name);
          if (text !== null) download(text, name, 'text/plain');
        });
        const show = document.createElement('button');
        show.type = 'button';
        show.className = 'record-watch';
        show.textContent = 'Watch';
        show.addEventListener('click', () => {
          let bytes = null;
          try {
            bytes = FS.readFile(RECORDS_DIRECTORY + '/' + name);
          } catch (e) {
            return say('watch-status', name + ' is gone', true);
          }
          watch(name, bytes).catch((e) => say('watch-status', e.message, true));
        });
        for (const button of [get, show]) button.addEventListener('click', () => canvas.focus());
        item.append(get, show);
        list.append(item);
      }
      $('records-none').hidden = names.length > 0;
    };
    host.recorded = (name) => {
      if (!RECORD_NAME.test(name)) return;
      if (name === 'last.vrp') {
        // Each tab's own last run: nothing to merge.
        const text = readRecord(name);
        if (text !== null) storeRecord(name, text);
        listRecords();
        return;
      }
      waiting.records.add(name);
      storeSoon();
    };
    listRecords();
    stop.addEventListener('click', () => {
      game._velmora_stop_watching();
      say('watch-status', '');
    });
    // After a control is used the keys go back to the game: Enter or Space on a
    // focused button would press it again.
    for (const button of document.querySelectorAll('button')) button.addEventListener('click', () => canvas.focus());
    for (const input of document.querySelectorAll('input')) input.addEventListener('change', () => canvas.focus());

    // The replay also ends from the keyboard: keep the button and the line in step.
    setInterval(() => {
      const watching = game._velmora_watching() !== 0;
      stop.disabled = !watching;
      $('watch-view').hidden = !watching;
    }, 250);
  }

  function failed(message) {
    say('status', message, true);
    document.body.classList.add('failed');
  }

  async function start() {
    const canvas = $('game');
    fitCanvas(canvas);
    window.addEventListener('resize', () => fitCanvas(canvas));
    const host = makeHost(canvas);
    window.velmora = { host, game: null, startedAt: null };
    const fromFile = window.location.protocol === 'file:';
    say('status', 'Loading…');

    // Pictures, font and game load side by side.
    const picturesLoading = Promise.all(PICTURES.map(loadPicture));
    const gameLoading = createVelmora({
      velmoraHost: host, noExitRuntime: true, locateFile: (file, prefix) => versioned(prefix + file),
    });
    // The game starts without waiting for the font; its text shows from the
    // frame the font is ready. Only the game's own font: the same pixels everywhere.
    const font = new FontFace(FONT_FAMILY, 'url(' + versioned(FONT_URL) + ')');
    font.load().then((f) => {
      document.fonts.add(f);
      host.setFontReady();
      window.velmora.fontReadyAt = performance.now();
    }, () => say('status', 'The font did not load: the game runs without its text.', true));
    let pictures;
    let game;
    try {
      [pictures, game] = await Promise.all([picturesLoading, gameLoading]);
    } catch (e) {
      return failed(fromFile
        ? 'This browser does not run the game from a file. Serve the folder instead ' +
          '(bash tools/web.sh serve, or python3 -m http.server in this folder) and open http://localhost:8000/.'
        : 'The game did not load: ' + (e && e.message ? e.message : e));
    }
    PICTURES.forEach((name, i) => host.addPicture(name, pictures[i]));
    host.attach(game);

    const FS = game.FS;
    FS.mkdirTree(GAME_DIRECTORY + '/' + PICTURE_FOLDER);
    const saved = storedSave(true);
    if (saved) FS.writeFile(SAVE_FILE, saved);
    FS.mkdirTree(RECORDS_DIRECTORY);
    for (const [name, text] of storedRecords()) FS.writeFile(RECORDS_DIRECTORY + '/' + name, text);
    if (game._velmora_start(storedGhostChoice() ? 1 : 0) !== 0) return failed('The game could not start (see the browser console).');
    window.velmora.game = game;
    window.velmora.startedAt = performance.now();
    showKeyHelp(game);
    wireControls(game, host);
    if (!$('status').classList.contains('error')) say('status', '');
    canvas.focus();
  }

  // The script stands at the end of the page: everything it needs is there.
  start().catch((e) => failed('The game stopped: ' + (e && e.message ? e.message : e)));
})();
