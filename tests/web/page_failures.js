#!/usr/bin/env node
// Failures in the page, in headless Chromium:
//
//     node page_failures.js --server build/orbelin-server --out DIR
//
// The port field refuses a letter with a beep. With it at a port where nothing listens, the start
// fails again and again: one box says so, beside the game or over it in a narrow window, beeping
// when it opens, with its count rising and the server named, and the page answers all the while. A
// host no URL can hold is not found. The box's lines break only at spaces. OK closes the box; the
// count starts again at the next failure. The player corrects the host and the port and starts a
// game, whose first reply closes the box. Then the server stops while the game runs: the box reports the failed requests. Started
// again on the same port, it knows the game no more: three 404s lose it, and the start button
// starts a new game there. A start reply beyond 4 MiB fails as in the other shells. Last, a server
// that never answers gives "Read Timeout" after 10 s.
'use strict';
const net = require('net');
const path = require('path');
const h = require('./harness');

const REFUSED = 'Socket Error # 10061\nConnection refused.';

// A loopback port where nothing listens (just closed).
function deadPort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

async function report(page) {
  return page.evaluate(() => ({
    shown: !document.getElementById('report').hidden,
    caption: document.getElementById('reportCaption').textContent,
    text: document.getElementById('reportText').innerText,
    details: document.getElementById('reportDetails').innerText,
  }));
}

const countOf = (r) => Number((/Failures since this report opened: (\d+)/.exec(r.details) || [])[1] || 0);

// The page answers within a tenth of a second.
async function answers(page) {
  const t = Date.now();
  await page.evaluate(() => 1);
  const ms = Date.now() - t;
  if (ms > 100) h.fail(`the page took ${ms} ms to answer`);
}

async function typePort(page, port) {
  await page.click('#SpinEdit1 input', {clickCount: 3});
  await page.keyboard.type(String(port));
}

h.main(async ({args, defer}) => {
  const out = h.freshDir(args.out);
  const flight = ['--clock', 'step', '--start-y', '190', '--gravity', '0.01', '--start-vx', '0'];
  let server = await h.startServer(args.server, flight, path.join(out, 'server.log'));
  defer(() => server.stop());
  const port = server.port;
  const {browser, page, errors} = await h.openPage(`http://127.0.0.1:${port}/`);
  defer(() => browser.close());

  // The port field takes digits, not letters; a refused one beeps.
  await typePort(page, '80x0');
  const typed = await page.$eval('#SpinEdit1 input', (e) => e.value);
  if (typed !== '800') h.fail(`the port field took ${typed}`);
  const beeps = () => page.evaluate(() => window.orbelinPage.beeps || 0);
  if ((await beeps()) !== 1) h.fail(`${await beeps()} beeps for one refused letter`);

  const dead = await deadPort();
  await typePort(page, dead);
  await page.click('#Button1');
  const first = await h.waitFor('the report', async () => {
    const r = await report(page);
    return r.shown && r;
  });
  if (first.caption !== 'Orbelin') h.fail(`the report's caption is ${first.caption}`);
  if (first.text !== REFUSED) h.fail(`the report says ${JSON.stringify(first.text)}`);
  if (!first.details.includes(`Server: 127.0.0.1:${dead}`)) h.fail(`no server in ${first.details}`);
  const later = await h.waitFor('the count rising', async () => {
    await answers(page);
    const r = await report(page);
    return countOf(r) >= 4 && r;
  });
  if ((await beeps()) !== 2) h.fail(`${await beeps()} beeps: the report beeps once, on opening`);
  const boxes = await page.$$eval('#report', (b) => b.length);
  if (boxes !== 1) h.fail(`${boxes} report boxes`);
  // The box shows without scrolling, in a wide window and in a narrow one, and leaves the top
  // bar's fields free.
  for (const width of [800, 420]) {
    await page.setViewport({width, height: 600});
    const at = await page.evaluate(() => {
      const box = document.getElementById('report').getBoundingClientRect();
      const bar = document.getElementById('Panel1').getBoundingClientRect();
      return {box: [box.left, box.top, box.right, box.bottom], bar: [bar.left, bar.top, bar.right, bar.bottom],
        view: [window.innerWidth, window.innerHeight], scrolled: [window.scrollX, window.scrollY]};
    });
    const [l, t, r, b] = at.box;
    const inView = l >= 0 && t >= 0 && r <= at.view[0] && b <= at.view[1];
    const overBar = l < at.bar[2] && r > at.bar[0] && t < at.bar[3] && b > at.bar[1];
    if (!inView || overBar || at.scrolled.some((s) => s !== 0))
      h.fail(`the box at ${width} px: ${JSON.stringify(at)}`);
    await page.screenshot({path: path.join(out, `report-${width}.png`)});
  }
  await page.setViewport({width: 800, height: 600});
  console.log(`dead port: ${later.details.replace(/\n/g, ' | ')}`);

  // A host the browser cannot make a URL of: "Host not found.", as where a look-up fails; waiting
  // cannot mend it, so the report says what to change and names no next try.
  await page.click('#Edit1', {clickCount: 3});
  await page.keyboard.type('bad[host');
  await page.click('#Button1');
  await h.waitFor('the unusable host', async () =>
    (await report(page)).text ===
      'Socket Error # 11001\nHost not found.\nCheck the host name, then start again.');
  if ((await report(page)).details.includes('again in'))
    h.fail(`an unusable host is tried again: ${(await report(page)).details}`);
  // A host name longer than the box is wide: the box breaks it, so that it shows inside the box,
  // in a wide window and in a narrow one.
  const longHost = 'averyveryverylonghostnamethatgoesonandon'.repeat(6);
  await page.click('#Edit1', {clickCount: 3});
  await page.keyboard.type(longHost);
  await page.click('#Button1');
  // (Cut to its first 100 characters, the last of them "…"; the lines break inside it, where it is
  // wider than the box.)
  await h.waitFor('the long host in the box', async () =>
    (await report(page)).details.replace(/\s+/g, '').includes(`Server:${longHost.slice(0, 99)}\u2026`));
  for (const width of [800, 420]) {
    await page.setViewport({width, height: 600});
    const fit = await page.evaluate(() => {
      const box = document.getElementById('report').getBoundingClientRect();
      return ['reportText', 'reportDetails'].map((id) => {
        const e = document.getElementById(id);
        const r = document.createRange();
        r.selectNodeContents(e);
        const text = r.getBoundingClientRect();
        return {id, overflow: e.scrollWidth - e.clientWidth, text: [text.left, text.right],
          box: [box.left, box.right], view: window.innerWidth};
      });
    });
    for (const f of fit)
      if (f.overflow > 0 || f.text[1] > f.box[1] || f.box[1] > f.view)
        h.fail(`the long host runs out of the box at ${width} px: ${JSON.stringify(f)}`);
    await page.screenshot({path: path.join(out, `report-long-host-${width}.png`)});
  }
  await page.setViewport({width: 800, height: 600});

  // Lines break only at spaces: never inside a host:port, nor between a number and its unit.
  // (A name under .localhost is the browser's own loopback: the start is refused, and tried again.)
  const host = 'another-rather-long-host-name.localhost';
  await page.click('#Edit1', {clickCount: 3});
  await page.keyboard.type(host);
  await page.click('#Button1');
  for (const width of [800, 420]) {
    await page.setViewport({width, height: 600});
    const lines = await h.waitFor('the host in the box', async () => {
      const r = await report(page);
      return r.details.replace(/\n/g, ' ').includes(`Server: ${host}:`) && /again\sin/.test(r.details) && r;
    });
    // The lines drawn are the lines of the text: the browser breaks none of its own.
    const fit = await page.evaluate(() => ['reportText', 'reportDetails'].map((id) => {
      const e = document.getElementById(id);
      const r = document.createRange();
      r.selectNodeContents(e);
      const tops = new Set([...r.getClientRects()].map((c) => Math.round(c.top)));
      return {id, overflow: e.scrollWidth - e.clientWidth, lines: e.textContent.split('\n').length,
        drawn: tops.size};
    }));
    for (const f of fit) {
      if (f.overflow > 0 || f.drawn !== f.lines)
        h.fail(`the lines are not the text's at ${width} px: ${JSON.stringify(f)}`);
    }
    const d = lines.details;
    if (!d.includes(`${host}:${dead}`) || /\d\n(s|ms)\b/.test(d) || /:\n\d/.test(d))
      h.fail(`the lines broke inside a host:port or a delay at ${width} px: ${JSON.stringify(d)}`);
    console.log(`lines at ${width} px: ${JSON.stringify(d)}`);
  }
  await page.setViewport({width: 800, height: 600});

  // OK closes the box; the next failure opens it again, counting from 1.
  await page.click('#reportOk');
  if ((await report(page)).shown) h.fail('OK did not close the box');
  const reopened = await h.waitFor('the box opened again', async () => {
    const r = await report(page);
    return r.shown && r;
  });
  if (countOf(reopened) !== 1) h.fail(`count after reopening: ${reopened.details}`);

  // The host and port corrected, the game's first reply closes the box by itself.
  await page.click('#Edit1', {clickCount: 3});
  await page.keyboard.type('127.0.0.1');
  await typePort(page, port);
  await page.click('#Button1');
  await h.waitFor('state requests after the correction', () => server.stateRequests().length >= 5);
  if ((await report(page)).shown) h.fail('the box stayed open through the game');

  // The server stops during the game: the failures are reported, the page goes on.
  await server.stop();
  const down = await h.waitFor('the report of the stopped server', async () => {
    await answers(page);
    const r = await report(page);
    return r.shown && r;
  });
  if (down.text !== REFUSED) h.fail(`the stopped server gave ${JSON.stringify(down.text)}`);
  if (countOf(down) < 1) h.fail(`count after reopening: ${down.details}`);
  await h.waitFor('more failures', async () => countOf(await report(page)) >= 3);

  // Back on the same port, it knows the game no more: three 404s lose it.
  server = await h.startServer(args.server, [...flight, '--port', String(port)],
                               path.join(out, 'server-again.log'));
  await h.waitFor('three 404s', () => server.stateRequests().filter((r) => r.status === 404).length >= 3);
  await h.sleep(300);
  const lost = server.stateRequests().length;
  if (lost !== 3) h.fail(`${lost} state requests after the restart, not three 404s`);
  const notFound = await report(page);
  if (notFound.text !== 'HTTP/1.1 404 Not Found: no such game.') {
    h.fail(`the 404 was reported as ${notFound.text}`);
  }

  // A new game on the server that came back.
  await page.click('#Button1');
  await h.waitFor('a new game', () => server.stateRequests().filter((r) => r.status === 200).length >= 5);
  await answers(page);
  await page.screenshot({path: path.join(out, 'after-restart.png')});
  if ((await report(page)).shown) h.fail('the new game\'s replies left the box open');

  // A start reply beyond the clients' 4 MiB for a body fails as theirs does, and is not sent
  // again.
  const huge = await h.startScripted(out, 'huge', {start: '1\r\n' + 'x'.repeat(5 * 1024 * 1024)});
  defer(huge.stop);
  await typePort(page, huge.port);
  await page.click('#Button1');
  const tooLarge = await h.waitFor('the report of the large body', async () => {
    const r = await report(page);
    return r.shown && r;
  });
  // Waiting cannot mend it: the report says the server is none of Orbelin's (in lines broken at
  // its spaces).
  if (tooLarge.text.replace(/\n/g, ' ') !== `127.0.0.1:${huge.port} answers, but is not an Orbelin game server ` +
      '(Reply body larger than 4194304 bytes for /start).')
    h.fail(`the large body gave ${tooLarge.text}`);
  await answers(page);

  // A server that takes the connection and never answers: "Read Timeout" after the clients'
  // 10 s for a reply.
  const silent = net.createServer((socket) => socket.on('error', () => {}));
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  defer(() => silent.close());
  await page.click('#reportOk');
  await typePort(page, silent.address().port);
  const sent = Date.now();
  await page.click('#Button1');
  // (A retry of the large start may report once more before the click takes the new port.)
  const timedOut = await h.waitFor('the time-out', async () => {
    const r = await report(page);
    return r.shown && r.text === 'Read Timeout.' && r;
  }, 30);
  const waited = Date.now() - sent;
  if (timedOut.text !== 'Read Timeout.') h.fail(`the silent server gave ${timedOut.text}`);
  if (waited < 9500 || waited > 14000) h.fail(`the time-out came after ${waited} ms`);
  if (errors.length) h.fail(`page errors: ${errors.join(' | ')}`);
  console.log(`ok: time-out after ${waited} ms`);
});
