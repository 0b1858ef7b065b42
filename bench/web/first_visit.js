#!/usr/bin/env node
// A first visit of the page, measured, beside the Qt window's start (run it by run.sh):
//
//     node first_visit.js --server build/orbelin-server --orbelin build/orbelin [--runs 5]
//
// Each run starts headless Chromium with an empty profile and opens the page from
// orbelin-server: the bytes the browser fetched (as they came over the wire: headers and
// bodies; the server sends the page's files gzipped to a browser that takes it), and the time from navigation to the first frame drawn
// with all seven pictures. A second visit in the same browser shows what revalidation costs
// (304s). Then the Qt window: the time from starting build/orbelin to its window being shown
// (xdotool search --sync), on the Xvfb display of run.sh. Medians of the runs.
'use strict';
const childProcess = require('child_process');
const path = require('path');
const h = require(path.join(__dirname, '..', '..', 'tests', 'web', 'harness.js'));
const {launch} = require(path.join(__dirname, '..', '..', 'tests', 'web', 'browser.js'));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function visit(browser, url) {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', {cacheDisabled: false});
  let bytes = 0;
  let requests = 0;
  const statuses = {};
  cdp.on('Network.responseReceived', (e) => {
    statuses[e.response.status] = (statuses[e.response.status] || 0) + 1;
  });
  cdp.on('Network.loadingFinished', (e) => {
    bytes += e.encodedDataLength;
    requests++;
  });
  await page.goto(url);
  await h.waitFor('the first frame', () => page.evaluate(
    () => window.orbelinPage && window.orbelinPage.firstFrame > 0), 30);
  const ms = await page.evaluate(() => window.orbelinPage.firstFrame);
  await h.sleep(200); // the favicon and late events
  await page.close();
  return {bytes, requests, ms, statuses};
}

async function qtStart(orbelin) {
  const started = process.hrtime.bigint();
  const app = childProcess.spawn(orbelin, [], {stdio: 'ignore'});
  childProcess.execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Orbelin$'],
                            {timeout: 30000, stdio: 'ignore'});
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  app.kill('SIGTERM');
  await new Promise((resolve) => app.once('exit', resolve));
  return ms;
}

h.main(async ({args, defer}) => {
  const runs = Number(args.runs || 5);
  const out = h.freshDir(args.out || '/tmp/orbelin-first-visit');
  const server = await h.startServer(args.server, [], path.join(out, 'server.log'));
  defer(server.stop);
  const url = `http://127.0.0.1:${server.port}/`;
  const first = [];
  const again = [];
  for (let i = 0; i < runs; i++) {
    const browser = await launch();
    first.push(await visit(browser, url));
    again.push(await visit(browser, url));
    await browser.close();
  }
  const show = (name, v) => console.log(
    `${name}: ${median(v.map((r) => r.bytes))} bytes in ${v[0].requests} requests ` +
    `(statuses ${JSON.stringify(v[0].statuses)}), first frame after ` +
    `${median(v.map((r) => r.ms)).toFixed(1)} ms (median of ${v.length}; ` +
    `${v.map((r) => r.ms.toFixed(0)).join(', ')})`);
  show('page, first visit', first);
  // The page's files as they are and gzipped, as the server embeds them (gzip -9 -n).
  const zlib = require('zlib');
  const fs = require('fs');
  const dir = args.page || path.join(__dirname, '..', '..', 'build-web', 'page');
  if (fs.existsSync(dir)) {
    let raw = 0, gz = 0;
    for (const f of fs.readdirSync(dir)) {
      const data = fs.readFileSync(path.join(dir, f));
      raw += data.length;
      gz += zlib.gzipSync(data, {level: 9}).length;
    }
    console.log(`the page's files: ${raw} bytes, ${gz} gzipped (served so to Chromium)`);
  }
  show('page, second visit', again);
  if (args.orbelin && process.env.DISPLAY) {
    const qt = [];
    for (let i = 0; i < runs; i++) qt.push(await qtStart(args.orbelin));
    console.log(`Qt window: shown ${median(qt).toFixed(1)} ms after starting it (median of ` +
                `${runs}; ${qt.map((t) => t.toFixed(0)).join(', ')})`);
  }
});
