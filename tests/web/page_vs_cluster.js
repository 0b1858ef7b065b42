#!/usr/bin/env node
// The page behind HAProxy (server/cluster/run with two servers), in headless Chromium:
//
//     node page_vs_cluster.js --server build/orbelin-server --out DIR
//
// Two browsers without cookies open the page through HAProxy, one after the other: round-robin
// gives each its page from another server. Each starts a game, which HAProxy pins by its cookie: every state request
// of a game reaches the server that started it, and none is answered 404.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

const RUN = path.join(__dirname, '..', '..', 'server', 'cluster', 'run');

function backendLines(dir) {
  return fs.readdirSync(dir).filter((f) => /^backend-\d+\.log$/.test(f)).sort()
    .map((f) => fs.readFileSync(path.join(dir, f), 'latin1').split('\n'));
}

h.main(async ({args, defer}) => {
  const out = h.freshDir(args.out);
  const dir = path.join(out, 'cluster');
  const cluster = childProcess.spawn(RUN, ['--backends', '2', '--port', '0', '--dir', dir,
    '--server', args.server, '--', '--clock', 'step', '--start-y', '190', '--gravity', '0.01',
    '-v'], {stdio: ['ignore', 'pipe', 'inherit']});
  let port = 0;
  cluster.stdout.on('data', (d) => {
    const m = /cluster listening on 127\.0\.0\.1:(\d+)/.exec(d.toString());
    if (m) port = Number(m[1]);
  });
  defer(() => new Promise((resolve) => {
    if (cluster.exitCode !== null) return resolve();
    cluster.once('exit', resolve);
    cluster.kill('SIGTERM');
  }));
  await h.waitFor('the cluster', () => port || cluster.exitCode !== null, 60);
  if (!port) h.fail('server/cluster/run stopped');

  const games = [];
  for (const name of ['first', 'second']) {
    const {browser, page, errors} = await h.openPage(`http://127.0.0.1:${port}/`);
    defer(() => browser.close());
    const fields = await page.evaluate(() => [document.getElementById('Edit1').value,
      document.querySelector('#SpinEdit1 input').value]);
    if (fields.join(':') !== `127.0.0.1:${port}`) h.fail(`${name}: fields ${fields}`);
    games.push({name, page, errors});
  }
  for (const g of games) await g.page.click('#Button1');
  await h.waitFor('state requests of both games', () => {
    const ids = new Set();
    for (const lines of backendLines(dir))
      for (const l of lines) {
        const m = /request GET \/stav\?id=(\d+)&.* -> 200/.exec(l);
        if (m) ids.add(m[1]);
      }
    return ids.size >= 2;
  }, 30);
  await h.sleep(500);

  const logs = backendLines(dir);
  const pages = logs.map((lines) => lines.filter((l) => /request GET \/ -> 200/.test(l)).length);
  if (pages.some((n) => n < 1)) h.fail(`the page came from one server only: ${pages}`);
  const where = {};
  logs.forEach((lines, i) => {
    for (const l of lines) {
      const m = /request GET \/stav\?id=(\d+)&\S* -> (\d+)/.exec(l);
      if (!m) continue;
      if (m[2] !== '200') h.fail(`backend ${i}: ${l}`);
      (where[m[1]] = where[m[1]] || new Set()).add(i);
    }
  });
  for (const [id, servers] of Object.entries(where))
    if (servers.size !== 1) h.fail(`game ${id} reached servers ${[...servers]}`);
  for (const g of games) if (g.errors.length) h.fail(`${g.name}: ${g.errors.join(' | ')}`);
  console.log(`ok: pages per server ${pages}, games ${JSON.stringify(Object.fromEntries(
    Object.entries(where).map(([id, s]) => [id, [...s]])))}`);
});
