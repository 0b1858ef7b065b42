#!/usr/bin/env node
// The page in headless Chromium against the real orbelin-server with a step clock:
//
//     node page_vs_server.js --server build/orbelin-server --out DIR
//
// The page comes from the server itself, with the host and port fields holding that server. The
// start button starts a game; state requests follow every 50 ms, one at a time. Up, K and keypad
// 8 give nahoru=1, Left and Right their flags, and nothing counts while another page has the
// focus; during the game a thruster key types nothing into a field. Let go, the lander falls and
// crashes: the canvas shows the pad, the lander where the last reply put it, the gauge and the
// maroon banner with the server's reason. A second server, typed into the port field, is another
// origin: its game lands on a pad as wide as the ground and gives the green banner.
'use strict';
const path = require('path');
const h = require('./harness');

// Gravity 3 from Y 60: about six seconds of fall. The main engine beats gravity by 1, so while
// Up is held the lander cannot reach the ground; let go, it crashes.
const FLIGHT = ['--clock', 'step', '--seed', '7', '--gravity', '3', '--main-thrust', '4',
  '--start-y', '60'];
// A pad as wide as the ground and landing speeds nobody exceeds: every touchdown lands.
const LANDING = ['--clock', 'step', '--seed', '8', '--gravity', '3', '--start-y', '20',
  '--pad-min', '200', '--pad-max', '200', '--landing-speed', '1000', '--lateral-speed', '1000'];
const MAROON = [128, 0, 0];
const GREEN = [0, 128, 0];
const BLACK = [0, 0, 0];
const WHITE = [255, 255, 255];
const OLIVE = [128, 128, 0];

// Whether any pixel of the rows has colour c.
function anyIn(area, c, rows, columns = [0, 400]) {
  for (let y = rows[0]; y < rows[1]; y++)
    for (let x = columns[0]; x < columns[1]; x++) if (h.same(area.px(x, y), c)) return true;
  return false;
}

h.main(async ({args, defer}) => {
  const out = h.freshDir(args.out);
  const server = await h.startServer(args.server, FLIGHT, path.join(out, 'server.log'));
  defer(server.stop);
  // Every state request's arrival, as the test sees the server's log line.
  const arrivals = [];
  server.child.stderr.on('data', (d) => {
    for (const l of d.toString().split('\n')) if (l.startsWith('request GET /stav')) arrivals.push(Date.now());
  });

  const url = `http://127.0.0.1:${server.port}/`;
  const {browser, page, errors} = await h.openPage(url);
  defer(() => browser.close());
  // The game's requests in flight at once, and the replies' bodies in order.
  await page.evaluate(() => {
    const fetch = window.fetch;
    window.inFlight = 0;
    window.mostInFlight = 0;
    window.fetch = async (...a) => {
      window.mostInFlight = Math.max(window.mostInFlight, ++window.inFlight);
      try {
        return await fetch(...a);
      } finally {
        window.inFlight--;
      }
    };
  });
  const replies = []; // in the order they came, bodies to be awaited
  page.on('response', (r) => {
    if (/\/(start|stav)/.test(r.url())) replies.push({url: r.url(), body: r.text()});
  });

  const fields = await page.evaluate(() => [document.title, document.getElementById('Edit1').value,
    document.querySelector('#SpinEdit1 input').value]);
  if (fields.join('|') !== `Orbelin|127.0.0.1|${server.port}`) h.fail(`fields at opening: ${fields}`);
  const served = server.lines.filter((l) => /^request GET \/(index\.html|orbelin\.(js|wasm)|Modul\w*\.bmp)? -> 200$/.test(l));
  if (served.length < 3) h.fail(`the page's files were not served: ${server.lines.join(' | ')}`);
  // They came gzipped, and the browser took them so: the script and the module as they travelled
  // are under half of what runs.
  const sizes = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => /\/orbelin\.(js|wasm)$/.test(e.name))
    .map((e) => [e.name.replace(/.*\//, ''), e.encodedBodySize, e.decodedBodySize]));
  if (sizes.length !== 2 || !sizes.every(([, wire, body]) => wire > 0 && 2 * wire < body))
    h.fail(`the page's script and module as they travelled and as they run: ${JSON.stringify(sizes)}`);

  // The host field has the keyboard at opening, its whole text selected as in the windows: typed
  // text replaces it, with no click or Tab.
  const selected = await page.evaluate(() => {
    const e = document.getElementById('Edit1');
    return [e.selectionStart, e.selectionEnd, e.value.length];
  });
  if (selected[0] !== 0 || selected[1] !== selected[2])
    h.fail(`the host field's selection at opening: ${JSON.stringify(selected)}`);
  await page.keyboard.type('x');
  const opening = await page.evaluate(() => [document.activeElement.id,
    document.getElementById('Edit1').value]);
  if (opening[0] !== 'Edit1' || opening[1] !== 'x')
    h.fail(`typed at opening: focus ${opening[0] || 'none'}, host field ${opening[1]}`);
  await page.keyboard.press('Backspace');
  await page.keyboard.type('127.0.0.1');
  // A click puts the caret where it clicked; Tab round to the field selects its whole text again.
  await page.click('#Edit1');
  const clicked = await page.$eval('#Edit1', (e) => e.selectionEnd - e.selectionStart);
  if (clicked !== 0) h.fail(`a click into the host field selected ${clicked} characters`);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  const tabbed = await page.evaluate(() => {
    const e = document.getElementById('Edit1');
    return [document.activeElement.id, e.selectionStart, e.selectionEnd, e.value];
  });
  if (tabbed[0] !== 'Edit1' || tabbed[1] !== 0 || tabbed[2] !== tabbed[3].length || tabbed[3] !== '127.0.0.1')
    h.fail(`Tab back to the host field: ${JSON.stringify(tabbed)}`);

  await page.click('#Button1');
  await h.waitFor('ten state requests', () => server.stateRequests().length >= 10);
  // The key held while a reply comes counts at the next tick; wait for two ticks with it.
  const flagsWith = async (press, key, flag) => {
    const before = server.stateRequests().length;
    if (press) await page.keyboard.down(key);
    else await page.keyboard.up(key);
    await h.waitFor(`${flag}=${press ? 1 : 0} after ${key}`, () => {
      const seen = server.stateRequests().slice(before + 1);
      return seen.length >= 2 && seen.every((r) => r[flag] === (press ? '1' : '0'));
    });
  };
  for (const key of ['ArrowUp', 'k', 'Numpad8']) {
    await flagsWith(true, key, 'nahoru');
    await flagsWith(false, key, 'nahoru');
  }
  await flagsWith(true, 'ArrowLeft', 'doleva');
  await flagsWith(false, 'ArrowLeft', 'doleva');
  await flagsWith(true, 'ArrowRight', 'doprava');
  await flagsWith(false, 'ArrowRight', 'doprava');

  // A thruster key in the focused host field steers and types nothing.
  await page.focus('#Edit1');
  await page.keyboard.down('ArrowUp');
  await page.keyboard.press('k');
  const host = await page.$eval('#Edit1', (e) => e.value);
  if (host !== '127.0.0.1') h.fail(`K during the game typed into the host field: ${host}`);
  await h.waitFor('nahoru=1 with the focus in the host field',
                  () => server.stateRequests().slice(-2).every((r) => r.nahoru === '1'));

  // Another page in front: the held key no longer counts.
  const other = await browser.newPage();
  await other.bringToFront();
  const focused = await page.evaluate(() => document.hasFocus());
  if (focused) h.fail('the page still has the focus with another page in front');
  const behind = server.stateRequests().length;
  await h.waitFor('nahoru=0 while another page is in front', () => {
    const seen = server.stateRequests().slice(behind + 1);
    return seen.length >= 3 && seen.every((r) => r.nahoru === '0');
  });
  await page.bringToFront();
  await other.close();
  await page.keyboard.up('ArrowUp');

  // The cadence: one request every 50 ms, never two at once.
  const gaps = arrivals.slice(1).map((t, i) => t - arrivals[i]).sort((a, b) => a - b);
  const median = gaps[Math.floor(gaps.length / 2)];
  if (median < 40 || median > 70) h.fail(`state requests come every ${median} ms (median)`);
  const most = await page.evaluate(() => window.mostInFlight);
  if (most !== 1) h.fail(`${most} requests were in flight at once`);

  // Let go, the lander falls and crashes.
  await h.waitFor('the crash', () => server.lines.some((l) => / end Krach! /.test(l)), 60);
  await h.sleep(300); // no more requests, the last frame drawn
  await page.screenshot({path: path.join(out, 'crashed.png')});
  const area = await h.canvas(page);
  const start = (await replies.find((r) => r.url.endsWith('/start')).body).split('\r\n');
  const [padLeft, padRight] = start[4].split(' ').map(Number);
  const pixLeft = h.pixels(padLeft), pixRight = h.pixels(padRight);
  for (let x = pixLeft; x < pixRight; x++)
    for (const y of [398, 399]) if (!h.same(area.px(x, y), BLACK)) h.fail(`pad pixel ${x},${y} is ${area.px(x, y)}`);
  const states = replies.filter((r) => r.url.includes('/stav'));
  const last = (await states[states.length - 1].body).split('\r\n');
  if (last[0] !== 'Krach!') h.fail(`the last reply was ${last}`);
  const drawn = (await states[states.length - 2].body).split('\r\n');
  const [x, y] = drawn[1].split(' ').map(Number);
  const left = h.pixels(x) - 20, top = 400 - h.pixels(y) - 20;
  h.expectPicture(area, 'Modul', left, top);
  console.log(`lander drawn at ${left},${top} from X ${x}, Y ${y}`);
  if (!h.same(area.px(352, 8), BLACK)) h.fail('no gauge frame');
  if (!anyIn(area, OLIVE, [8 + 50, 8 + 99], [353, 392])) h.fail('no fuel in the gauge');
  if (!anyIn(area, MAROON, [168, 232])) h.fail('no maroon banner');
  if (!anyIn(area, MAROON, [232, 248])) h.fail('no reason line under the banner');
  if (!h.same(area.px(0, 0), WHITE)) h.fail('the play area is not white');
  const ended = server.stateRequests().length;
  await h.sleep(300);
  if (server.stateRequests().length !== ended) h.fail('requests went on after the end');

  // A second server on another port: another origin, whose game lands.
  const second = await h.startServer(args.server, LANDING, path.join(out, 'second.log'));
  defer(second.stop);
  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type(String(second.port));
  await page.click('#Button1');
  await h.waitFor('the landing', () => second.lines.some((l) => / end Zdar! /.test(l)), 60);
  await h.sleep(300);
  await page.screenshot({path: path.join(out, 'landed.png')});
  const landed = await h.canvas(page);
  if (!anyIn(landed, GREEN, [168, 232])) h.fail('no green banner');
  if (anyIn(landed, MAROON, [168, 248])) h.fail('the maroon banner is still there');
  if (errors.length) h.fail(`page errors: ${errors.join(' | ')}`);
  console.log(`ok: ${server.stateRequests().length} + ${second.stateRequests().length} state requests, median gap ${median} ms`);
});
