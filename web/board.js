// The page's board of best times (velmora-board): a small panel under the
// game's screen (on a touch screen, in More), never over the picture. Opt-in: nothing is sent until the player has given
// a name (and, when the page is not served by a board, the board's address).
// The name is claimed once; its token stays in this browser's storage and is
// never shown. A new best's record is sent with fetch as the game writes it;
// sends the board cannot take now wait in an outbox in storage and go when it
// answers again; a record the board refuses is dropped with its reason. The
// board of the stage chosen on the title or being played is listed, with
// Watch (the watch view) and Race (the stage, that run as the ghost). A board
// that does not answer leaves the game playing and says so in one line.
'use strict';
(function () {
  const SETTINGS_KEY = 'velmora.board';         // {url, name, token}
  const OUTBOX_KEY = 'velmora.board.outbox';    // [{name, text, ticket}]
  const LINES = 10;
  const ASK_MS = 5000;          // a board slower than this counts as not answering
  const TICKET_MS = 2000;       // a ticket later than this is no ticket
  const RETRY_MS = 15000;       // the outbox is tried again while the board is away
  const REFRESH_MS = 30000;     // the listed board is fetched again
  const RECORDS_DIRECTORY = '/velmora/records';
  const STAGE_RECORD = /^stage(0[1-9]|1[0-9]|20)\.vrp$/;

  const $ = (id) => document.getElementById(id);
  const panel = $('board-panel');
  if (!panel) return;

  // Typing a name is not playing: the panel's fields keep their keys from the
  // game, which listens on the whole window (this listener comes first).
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (e) => {
      if (e.target instanceof HTMLInputElement && panel.contains(e.target)) e.stopImmediatePropagation();
    }, true);
  }

  // Nor does leaving a field give the game its keys back: that would scroll the
  // page to the picture between a button's press and its release, and the
  // click would be lost.
  panel.addEventListener('change', (e) => e.stopPropagation(), true);

  const style = document.createElement('style');
  style.textContent = `
    #board-panel { max-width: 640px; margin: 8px auto 0; font-size: 14px; }
    #board-panel table { width: 100%; }
    #board-panel td.time, #board-panel th.time { text-align: right; font-variant-numeric: tabular-nums; }
    #board-panel tr.own td { color: #ffd76a; }
    #board-panel button { margin: 0 2px; padding: 0 6px; }
    #board-panel input { width: 12em; }
    #board-panel form { margin: 4px 0; }`;
  document.head.append(style);
  panel.innerHTML = `
    <p><b>Board</b> <span id="board-stage"></span> <small id="board-line" role="status"></small></p>
    <form id="board-form">
      <label>Name <input id="board-name" maxlength="24" autocomplete="nickname"></label>
      <label id="board-url-label">Board <input id="board-url" placeholder="https://…" inputmode="url"></label>
      <button type="submit">Join</button>
    </form>
    <table><thead><tr><th>#</th><th>Name</th><th class="time">Time</th><th></th><th></th></tr></thead>
      <tbody id="board-runs"></tbody></table>
    <p><small id="board-own"></small></p>`;

  // --- storage -------------------------------------------------------------
  const read = (key, fallback) => {
    try {
      const text = window.localStorage.getItem(key);
      return text === null ? fallback : JSON.parse(text);
    } catch (e) {
      return fallback;
    }
  };
  const write = (key, value) => {
    try {
      window.localStorage.setItem(key, JSON.stringify(value));
    } catch (e) {
      // no storage: the board works for this visit only
    }
  };
  let settings = read(SETTINGS_KEY, {});
  let outbox = read(OUTBOX_KEY, []);
  if (!Array.isArray(outbox)) outbox = [];

  const say = (text, isError) => {
    const line = $('board-line');
    line.textContent = text;
    line.classList.toggle('error', !!isError);
  };

  // A board's address as the player wrote it: http or https, a host, nothing else.
  function checkedBase(text) {
    let url;
    try {
      url = new URL(text);
    } catch (e) {
      return null;
    }
    if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.host || url.username || url.password ||
        url.search || url.hash) return null;
    return url.origin + url.pathname.replace(/\/+$/, '');
  }
  const base = () => settings.url || null;

  async function ask(path, options = {}, waitMs = ASK_MS) {
    const stop = new AbortController();
    const timer = setTimeout(() => stop.abort(), waitMs);
    try {
      return await fetch(base() + path, { ...options, signal: stop.signal, cache: 'no-store', credentials: 'omit' });
    } finally {
      clearTimeout(timer);
    }
  }
  const reasonOf = async (response) => {
    try {
      const body = await response.json();
      if (body && typeof body.error === 'string') return body.error.slice(0, 200);
    } catch (e) {
      // not JSON
    }
    return 'HTTP ' + response.status;
  };

  // --- the game ------------------------------------------------------------
  // The keys back to the game after the panel was used. The game counts the
  // focus moving between the page's own fields as the window's; it is told
  // the window has it still.
  const backToGame = () => {
    $('game').focus();
    if (document.hasFocus()) window.dispatchEvent(new FocusEvent('focus'));
  };
  let game = null;
  let host = null;
  const chosen = () => game ? { stage: game._velmora_chosen_stage(), speedRun: game._velmora_speed_run() === 1 } : null;
  const cString = (text, call) => {
    const size = game.lengthBytesUTF8(text) + 1;
    const at = game._malloc(size);
    try {
      game.stringToUTF8(text, at, size);
      return game.UTF8ToString(call(at));
    } finally {
      game._free(at);
    }
  };

  // --- the player's name ---------------------------------------------------
  async function join(name, url) {
    const wanted = checkedBase(url);
    if (!wanted) return say('The board\'s address must start with http:// or https:// and hold nothing after the path.', true);
    if (!name || name.length > 24) return say('A name of 1 to 24 characters, please.', true);
    if (settings.token && settings.url === wanted && settings.name === name) return say('You are ' + name + ' on this board.');
    settings = { url: wanted, name };
    let response;
    try {
      response = await ask('/api/players', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ name }),
      });
    } catch (e) {
      return say('The board does not answer; the game plays on.', true);
    }
    if (response.status === 201 || response.status === 200) {
      const body = await response.json().catch(() => ({}));
      if (typeof body.token !== 'string' || !body.token) return say('The board gave no token.', true);
      settings = { url: wanted, name, token: body.token };
      write(SETTINGS_KEY, settings);
      say('You are ' + name + ' on this board.');
      sendOutbox();
      refresh(true);
      return;
    }
    say(response.status === 409 ? 'The name ' + name + ' is taken on this board: choose another.'
      : 'The board refuses the name: ' + await reasonOf(response), true);
  }

  // --- sending ---------------------------------------------------------------
  const tickets = {};
  let retryTimer = null;
  let sending = false;

  async function askTicket(stage) {
    delete tickets[stage];
    if (!settings.token) return;
    try {
      const response = await ask('/api/tickets', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + settings.token },
        body: JSON.stringify({ stage }),
      }, TICKET_MS);
      if (response.ok) {
        const body = await response.json();
        if (typeof body.ticket === 'string') tickets[stage] = body.ticket;
      }
    } catch (e) {
      // no answer in time: no ticket, and the run goes on
    }
  }

  function queue(name, text) {
    const stage = Number(STAGE_RECORD.exec(name)[1]);
    outbox = outbox.filter((item) => item.text !== text);
    outbox.push({ name, text, ticket: tickets[stage] || '' });
    write(OUTBOX_KEY, outbox);
    sendOutbox();
  }

  async function sendOutbox() {
    if (sending || !settings.token || outbox.length === 0) return;
    sending = true;
    clearTimeout(retryTimer);
    try {
      while (outbox.length > 0) {
        const item = outbox[0];
        const headers = { 'Content-Type': 'application/octet-stream', Authorization: 'Bearer ' + settings.token };
        if (item.ticket) headers['Board-Ticket'] = item.ticket;
        let response;
        try {
          response = await ask('/api/runs', { method: 'POST', headers, body: item.text });
        } catch (e) {
          say('The board does not answer; your new best time waits and is sent when it does.', true);
          retryTimer = setTimeout(sendOutbox, RETRY_MS);
          return;
        }
        if (response.status >= 500 || response.status === 429) {
          retryTimer = setTimeout(sendOutbox, RETRY_MS);
          return;
        }
        if (response.status === 401) return say('The board does not know your token: join with a new name.', true);
        outbox.shift();
        write(OUTBOX_KEY, outbox);
        if (response.ok) {
          const run = await response.json().catch(() => ({}));
          say('Sent: ' + item.name + ', ' + run.time + ' s' + (run.live ? ', live' : '') + '.');
          refresh(true);
        } else {
          // Never sent again: the board will not take it.
          say('The board refuses ' + item.name + ': ' + await reasonOf(response), true);
        }
      }
    } finally {
      sending = false;
    }
  }

  // --- the list --------------------------------------------------------------
  let shown = null;   // the stage and mode listed
  let fetchedAt = 0;

  function row(rank, run) {
    const tr = document.createElement('tr');
    if (settings.name && run.name === settings.name) tr.className = 'own';
    const cell = (text, className) => {
      const td = document.createElement('td');
      td.textContent = text;  // names are the players': text, never markup
      if (className) td.className = className;
      tr.append(td);
      return td;
    };
    cell(String(rank));
    cell(String(run.name));
    cell(String(run.time), 'time');
    cell(run.live ? 'live' : '');
    const actions = cell('');
    const button = (label, act) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = label;
      b.addEventListener('click', () => {
        document.body.classList.remove('more-open');  // on a touch screen the panel is in More, over the game
        act(run).finally(backToGame);
      });
      actions.append(b);
    };
    button('Watch', watchRun);
    button('Race', raceRun);
    return tr;
  }

  async function runText(run) {
    const response = await ask('/api/runs/' + encodeURIComponent(String(run.id)) + '.vrp');
    if (!response.ok) throw new Error(await reasonOf(response));
    return response.text();
  }
  async function watchRun(run) {
    try {
      const error = cString(await runText(run), (at) => game._velmora_watch(at));
      say(error ? 'That run does not play: ' + error : 'Watching ' + run.name + '\'s ' + run.time + ' s. Esc ends it.', !!error);
    } catch (e) {
      say('The board does not answer; the game plays on.', true);
    }
  }
  async function raceRun(run) {
    try {
      const error = cString(await runText(run), (at) => game._velmora_race(at));
      say(error ? 'No race: ' + error : 'Racing ' + run.name + '\'s ' + run.time + ' s as the ghost.', !!error);
    } catch (e) {
      say('The board does not answer; the game plays on.', true);
    }
  }

  async function refresh(force) {
    const now = chosen();
    if (!base() || !now || now.stage < 1) return;
    const same = shown && shown.stage === now.stage && shown.speedRun === now.speedRun;
    if (same && !force && performance.now() - fetchedAt < REFRESH_MS) return;
    shown = now;
    fetchedAt = performance.now();
    $('board-stage').textContent = 'stage ' + String(now.stage).padStart(2, '0') + (now.speedRun ? ', speed-run' : ', practice');
    let runs;
    try {
      const response = await ask('/api/stages/' + encodeURIComponent(now.stage) + '/runs?mode=' +
        encodeURIComponent(now.speedRun ? 'speedrun' : 'practice') + '&limit=' + LINES);
      if (!response.ok) throw new Error(await reasonOf(response));
      runs = await response.json();
      if (!Array.isArray(runs)) throw new Error('no list');
    } catch (e) {
      return say('The board does not answer; the game plays on.', true);
    }
    if (shown !== now) return;  // another stage was chosen meanwhile
    if ($('board-line').classList.contains('error') && outbox.length === 0) say('');
    const body = $('board-runs');
    body.replaceChildren(...runs.map((run, i) => row(i + 1, run)));
    const own = runs.findIndex((run) => settings.name && run.name === settings.name);
    $('board-own').textContent = !settings.name ? 'Join with a name to send your best times.'
      : own >= 0 ? 'Your place: ' + (own + 1) + ' (' + runs[own].time + ' s).'
        : runs.length < LINES ? 'No time of yours here yet.' : 'Your place: below the first ' + LINES + '.';
    if (outbox.length > 0) sendOutbox();  // the board answers again
  }

  // --- start ---------------------------------------------------------------
  async function start() {
    game = window.velmora.game;
    host = window.velmora.host;
    // The record the game has just written: stored by host.js, then sent from here.
    const recorded = host.recorded;
    host.recorded = (name) => {
      recorded(name);
      if (!STAGE_RECORD.test(name) || !base() || !settings.name) return;
      let text;
      try {
        text = game.FS.readFile(RECORDS_DIRECTORY + '/' + name, { encoding: 'utf8' });
      } catch (e) {
        return;
      }
      queue(name, text);
    };
    // Served by a board, the page's own address is the board's: the field may stay empty.
    $('board-url').value = settings.url || '';
    $('board-url').placeholder = location.protocol.startsWith('http') ? location.origin : 'https://…';
    $('board-name').value = settings.name || '';
    $('board-form').addEventListener('submit', (event) => {
      event.preventDefault();
      join($('board-name').value.trim(), $('board-url').value.trim() || location.origin).finally(backToGame);
    });
    if (!base()) say('Give a name (and a board\'s address, unless this page is served by one) to join a board.');
    sendOutbox();
    let stage = 0;
    setInterval(() => {
      const playing = game._velmora_stage();
      if (playing > 0 && playing !== stage && base()) askTicket(playing);
      stage = playing;
      refresh(false);
    }, 250);
  }

  const wait = setInterval(() => {
    if (!window.velmora || !window.velmora.game) return;
    clearInterval(wait);
    start();
  }, 100);
})();
