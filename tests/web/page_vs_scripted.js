#!/usr/bin/env node
// The page in headless Chromium against the scripted server, with the replies of the Qt window's
// test (tests/ui/window_under_xvfb.py) and the same expectations, pixel for pixel:
//
//     node page_vs_scripted.js --server build/orbelin-server --out DIR
//
// The page comes from orbelin-server; its games go to scripted servers on other ports. First game:
// the lander hangs at X 100, Y 80, so its picture stands at 180, 220 exactly as in the window,
// over the pad from 100 to 139 and the gauge at half. Second game: "Zdar!" with a reason, the
// green banner and the reason line under it, and no request after it. Third game: the lander
// over the read-outs covers them but the fuel's, which lies over it. Before the game, in a window
// too small for the page, the arrows do not scroll it. Last, a browser in Czech shows the
// read-outs with its decimal comma.
'use strict';
const path = require('path');
const h = require('./harness');

const BLACK = [0, 0, 0];
const WHITE = [255, 255, 255];
const OLIVE = [128, 128, 0];
const GREEN = [0, 128, 0];
const MAROON = [128, 0, 0];

function count(area, c, rows) {
  let n = 0;
  for (let y = rows[0]; y < rows[1]; y++) for (let x = 0; x < 400; x++) n += h.same(area.px(x, y), c);
  return n;
}

h.main(async ({args, defer}) => {
  const out = h.freshDir(args.out);
  const pageServer = await h.startServer(args.server, [], path.join(out, 'page-server.log'));
  defer(pageServer.stop);
  const first = await h.startScripted(out, 'first', {
    start: h.startReply(17, 100, 80, 0, 0, 500, 50, 70),
    states: [h.stateReply(100, 80, 0, -1, 250)],
  });
  defer(first.stop);
  const {browser, page, errors} = await h.openPage(`http://127.0.0.1:${pageServer.port}/`);
  defer(() => browser.close());

  // The arrows scroll nothing, even where the page is larger than the window.
  await page.setViewport({width: 300, height: 200});
  await page.click('#Panel2', {offset: {x: 100, y: 100}}); // scrolled there to be clicked
  const where = () => page.evaluate(() => `${window.scrollX},${window.scrollY}`);
  const before = await where();
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowRight', 'ArrowUp', 'ArrowLeft'])
    await page.keyboard.press(key);
  await h.sleep(100);
  const after = await where();
  if (after !== before) h.fail(`the arrows scrolled the page from ${before} to ${after}`);
  const spaced = await page.evaluate(() => document.activeElement.tagName);
  if (spaced !== 'BODY') h.fail(`the focus is on ${spaced}, not the page`);
  await page.setViewport({width: 800, height: 600});

  // The port field takes only 1 to 65535: a value beyond is set right as the field is left, and
  // Up stops at the limit.
  const portText = () => page.evaluate(() => document.querySelector('#SpinEdit1 input').value);
  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type('1910219151');
  if ((await portText()) !== '1910219151') h.fail(`typing was corrected: ${await portText()}`);
  await page.keyboard.press('Tab');
  if ((await portText()) !== '65535') h.fail(`left with ${await portText()}, not 65535`);
  await page.click('#SpinEdit1 input');
  await page.keyboard.press('ArrowUp');
  if ((await portText()) !== '65535') h.fail(`Up at the limit gave ${await portText()}`);
  // Its arrow buttons too: a click steps once, the upper one no further than the limit.
  await page.click('#SpinEdit1 [data-step="1"]');
  await page.click('#SpinEdit1 [data-step="-1"]');
  await page.click('#SpinEdit1 [data-step="-1"]');
  if ((await portText()) !== '65533') h.fail(`the arrows gave ${await portText()}, not 65533`);

  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type(String(first.port));
  await page.click('#Button1');
  const reqs = await h.waitFor('a start and three state requests',
                               () => first.requests().length >= 4 && first.requests());
  if (reqs[0].path !== '/start') h.fail(`first request was ${JSON.stringify(reqs[0])}`);
  if (reqs.slice(1).some((r) => r.path !== '/stav' || r.query.id !== '17'))
    h.fail(`state requests wrong: ${JSON.stringify(reqs.slice(1))}`);
  if (reqs[0].headers.Host !== `127.0.0.1:${first.port}`) h.fail(`Host: ${reqs[0].headers.Host}`);

  // The state's drawing, not the start's: its fuel (250 of 500) leaves the gauge's upper half
  // empty, where the start's full tank fills it.
  const drawnAtHalf = (a) => h.same(a.px(353, 8 + 97), OLIVE) && h.same(a.px(353, 8 + 10), BLACK);
  const area = await h.waitFor("the state's drawing, the gauge half full", async () => {
    const a = await h.canvas(page);
    return drawnAtHalf(a) && a;
  });
  await page.screenshot({path: path.join(out, 'playing.png')});
  for (let x = 100; x < 140; x++)
    for (const y of [398, 399]) if (!h.same(area.px(x, y), BLACK)) h.fail(`pad pixel ${x},${y} is ${area.px(x, y)}`);
  if (!h.same(area.px(141, 398), WHITE) || !h.same(area.px(99, 398), WHITE)) h.fail('the pad reaches beyond 100..139');
  h.expectPicture(area, 'Modul', 180, 220);
  if (!h.same(area.px(50, 185), WHITE)) h.fail('the banner shows during the game');

  // One key never throws a game away: the click left the focus on the start button, and Space
  // and Enter there start no new game; a click does (the second game, below).
  const focused = await page.evaluate(() => document.activeElement.id);
  if (focused !== 'Button1') h.fail(`after the click the focus is on ${focused}`);
  for (const key of ['Space', 'Enter', 'NumpadEnter', 'Space']) await page.keyboard.press(key);
  await h.sleep(300);
  const keyStarts = first.requests().filter((r) => r.path === '/start').length;
  if (keyStarts !== 1) h.fail(`${keyStarts} starts: a key on the start button threw the game away`);

  // Second game, on a second server that ends it with "Zdar!".
  const second = await h.startScripted(out, 'second', {
    start: h.startReply(18, 60, 100, 0, 0, 300, 40, 80),
    states: [h.stateReply(60, 90, 0, -2, 290), h.stateReply(60, 80, 0, -2, 280),
      'Zdar!\r\nvy -1.5 within 2 at touchdown\r\n'],
  });
  defer(second.stop);
  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type(String(second.port));
  await page.click('#Button1');
  const reqs2 = await h.waitFor("the second game's end", () => second.requests().length >= 4 && second.requests());
  if (reqs2[0].path !== '/start' || reqs2.slice(1).some((r) => r.query.id !== '18'))
    h.fail(`second game's requests wrong: ${JSON.stringify(reqs2)}`);
  const landed = await h.waitFor('the green banner', async () => {
    const a = await h.canvas(page);
    return count(a, GREEN, [168, 232]) > 200 && a;
  });
  await page.screenshot({path: path.join(out, 'landed.png')});
  if (count(landed, MAROON, [168, 232])) h.fail('maroon pixels in the banner');
  const reason = count(landed, GREEN, [232, 248]);
  if (reason < 20) h.fail(`the reason line has ${reason} green pixels`);
  h.expectPicture(landed, 'Modul', 100, 220); // X 60, Y 80: where the last reply put it
  const settled = second.requests().length;
  await h.sleep(500);
  if (second.requests().length !== settled || settled !== 4)
    h.fail(`requests after Zdar!: ${second.requests().length}, expected 4`);
  if (errors.length) h.fail(`page errors: ${errors.join(' | ')}`);

  // The lander over the read-outs (X 14, Y 160: its picture at 8, 60): it covers Vy and L, white
  // square and all, while the fuel's read-out, painted after the pictures, lies over it. The
  // fuel is the first game's, so its read-out is the same pixels as there.
  const over = await h.startScripted(out, 'over', {
    start: h.startReply(20, 14, 160, 0, 0, 500, 50, 70),
    states: [h.stateReply(14, 160, 0, -1, 250)],
  });
  defer(over.stop);
  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type(String(over.port));
  await page.click('#Button1');
  const modul = h.picture('Modul');
  const covered = await h.waitFor('the lander over the read-outs', async () => {
    const a = await h.canvas(page);
    return drawnAtHalf(a) && modul.every((row, y) => y >= 12 && y < 25 ||
      row.every((c, x) => h.same(a.px(8 + x, 60 + y), c))) && a;
  });
  await page.screenshot({path: path.join(out, 'over-read-outs.png')});
  // Pixels that are not white in the lander's columns of the rows (text is smoothed: grey too).
  const ink = (a, rows) => {
    let n = 0;
    for (let y = rows[0]; y < rows[1]; y++) for (let x = 8; x < 48; x++) n += !h.same(a.px(x, y), WHITE);
    return n;
  };
  if (!ink(area, [60, 69]) || !ink(area, [88, 100])) h.fail('no read-out text where the lander is put');
  const column = (a, x, fromPicture) => Array.from({length: 13}, (_, i) =>
    (fromPicture ? modul[12 + i][x - 8] : a.px(x, 72 + i)).join());
  // Columns from 8 on: the fuel's read-out as in the first game, then the picture after its end.
  let end = 8;
  while (end < 48 && column(covered, end).join() === column(area, end).join()) end++;
  const rest = Array.from({length: 48 - end}, (_, i) => end + i);
  if (end < 20 || !ink(covered, [72, 85]) ||
      rest.some((x) => column(covered, x).join() !== column(covered, x, true).join()))
    h.fail(`the fuel's read-out is not over the lander: the same as the first game's to ${end}`);

  // A state request answered 403 (another tab took the game's cookie over): the game ends at once,
  // nothing more is sent, and the reason shows whole, in two maroon lines.
  const taken = await h.startScripted(out, 'taken', {
    start: h.startReply(20, 100, 80, 0, 0, 500, 50, 70),
    states: [h.stateReply(100, 80, 0, -1, 250), {status: '403 Forbidden', body: 'wrong token'},
      h.stateReply(100, 80, 0, -1, 250)],
  });
  defer(taken.stop);
  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type(String(taken.port));
  await page.click('#Button1');
  await h.waitFor('the 403', () => taken.requests().length >= 3);
  const ended = await h.waitFor('the reason in maroon', async () => {
    const a = await h.canvas(page);
    return count(a, MAROON, [232, 264]) > 20 && a;
  });
  await page.screenshot({path: path.join(out, 'taken-over.png')});
  await h.sleep(500);
  if (taken.requests().length !== 3) h.fail(`${taken.requests().length} requests after the 403`);
  const reasonColumns = [];
  for (let y = 232; y < 264; y++)
    for (let x = 0; x < 400; x++) if (h.same(ended.px(x, y), MAROON)) reasonColumns.push(x);
  if (Math.min(...reasonColumns) < 4 || Math.max(...reasonColumns) > 396)
    h.fail(`the reason is cut off: maroon from ${Math.min(...reasonColumns)} to ${Math.max(...reasonColumns)}`);
  if (count(ended, MAROON, [248, 264]) < 20) h.fail('the long reason has no second line');

  // A server that answers /start, but not as a game server: one start, never again.
  const files = await h.startScripted(out, 'files', {start: {status: '404 File not found', body: ''}});
  defer(files.stop);
  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type(String(files.port));
  await page.click('#Button1');
  await h.waitFor('the start', () => files.requests().length >= 1);
  await h.sleep(1500); // the tries after a failure that may mend come within this
  if (files.requests().length !== 1) h.fail(`${files.requests().length} starts to a server that is no game server`);

  // A server over a limit says when to come back: its Retry-After of 1 s is waited for, where
  // the doubling would try again after 50 ms.
  const busy = await h.startScripted(out, 'busy', {
    start: {status: '429 Too Many Requests', body: 'slow down', headers: 'Retry-After: 1\r\n'},
  });
  defer(busy.stop);
  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type(String(busy.port));
  await page.click('#Button1');
  const busyStarts = await h.waitFor('two starts', () => busy.requests().length >= 2 && busy.requests());
  const gap = busyStarts[1].t - busyStarts[0].t;
  if (gap < 0.95) h.fail(`the start was sent again ${gap} s after a 429 with Retry-After: 1`);
  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type(String(first.port));
  await page.click('#Button1'); // another server: the busy one is left alone

  // The browser's language gives the separator: Czech writes a decimal comma.
  const third = await h.startScripted(out, 'third', {
    start: h.startReply(19, 100.5, 80.25, 0, 0, 500, 50, 70),
    states: [h.stateReply(100.5, 80.25, 0.5, -1.75, 92.5)],
  });
  defer(third.stop);
  const czech = await h.openPage(`http://127.0.0.1:${pageServer.port}/`, 'cs-CZ');
  defer(() => czech.browser.close());
  const lang = await czech.page.evaluate(() => navigator.language);
  await czech.page.click('#SpinEdit1 input', {clickCount: 3});
  await czech.page.keyboard.type(String(third.port));
  await czech.page.click('#Button1');
  await h.waitFor('the Czech game', () => third.requests().length >= 3);
  const texts = await h.waitFor('the read-outs with a comma', async () => {
    const t = await czech.page.evaluate(() => window.orbelinPage.lastTexts || []);
    return t.includes('Vy: -1,75') && t;
  }, 10);
  for (const want of ['X: 100,5', 'Y: 80,25', 'Vx: 0,5', 'P: 92,5'])
    if (!texts.includes(want)) h.fail(`no read-out ${want} in ${JSON.stringify(texts)}`);
  const separator = await czech.page.evaluate(() => new Intl.NumberFormat(navigator.language)
    .formatToParts(1.5).find((p) => p.type === 'decimal').value);
  if (separator !== ',') h.fail(`the browser in ${lang} writes ${separator}`);
  console.log(`ok: banner ${count(landed, GREEN, [168, 232])} green pixels, reason ${reason}`);
});
