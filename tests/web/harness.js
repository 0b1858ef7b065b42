// What the page's tests share: the servers they start (orbelin-server, the scripted server of
// tests/support), bounded waits, the page opened in headless Chromium, and reading its canvas.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const {launch} = require('./browser');

const SUPPORT = path.join(__dirname, '..', 'support');
const ASSETS = path.join(__dirname, '..', '..', 'assets');

class Failed extends Error {}

function fail(message) {
  throw new Failed(message);
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls f until it gives something truthy, at most seconds; fails naming what.
async function waitFor(what, f, seconds = 20) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await f();
    if (value) return value;
    if (Date.now() > deadline) fail(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

function freshDir(dir) {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  return dir;
}

// orbelin-server on a free loopback port (or the --port in args, which comes later and wins),
// its output kept in memory and in a log file.
async function startServer(program, args, logPath) {
  const child = childProcess.spawn(program, ['--port', '0', '-v', ...args],
                                   {stdio: ['ignore', 'pipe', 'pipe']});
  const server = {child, lines: [], port: 0};
  const log = fs.createWriteStream(logPath);
  let partial = '';
  const take = (data) => {
    log.write(data);
    partial += data.toString('latin1');
    const lines = partial.split('\n');
    partial = lines.pop();
    for (const line of lines) {
      server.lines.push(line);
      const m = /^listening on 127\.0\.0\.1:(\d+)(; play in a browser at http:\/\/127\.0\.0\.1:\1\/)?$/.exec(line);
      if (m) server.port = Number(m[1]);
    }
  };
  child.stdout.on('data', take);
  child.stderr.on('data', take);
  server.stop = () => stopChild(child);
  await waitFor('the server to listen', () => server.port || child.exitCode !== null);
  if (!server.port) fail(`the server exited: ${server.lines.join(' | ')}`);
  // The state requests it logged, each as its query's flags and status.
  server.stateRequests = () => server.lines
    .map((l) => /^request GET \/stav\?id=(\d+)&nahoru=(\d)&doleva=(\d)&doprava=(\d) -> (\d+)$/.exec(l))
    .filter(Boolean)
    .map((m) => ({id: m[1], nahoru: m[2], doleva: m[3], doprava: m[4], status: Number(m[5])}));
  return server;
}

// The scripted game server of tests/support with a script {start, states}.
async function startScripted(dir, name, script) {
  const scriptPath = path.join(dir, `${name}-script.json`);
  const portFile = path.join(dir, `${name}.port`);
  const logPath = path.join(dir, `${name}.jsonl`);
  fs.writeFileSync(scriptPath, JSON.stringify(script));
  const child = childProcess.spawn('python3', [path.join(SUPPORT, 'scripted_game_server.py'),
    '--script', scriptPath, '--port-file', portFile, '--log', logPath], {stdio: 'inherit'});
  await waitFor(`the scripted server ${name}`, () => fs.existsSync(portFile));
  return {
    port: Number(fs.readFileSync(portFile, 'utf8')),
    requests: () => fs.existsSync(logPath) ? fs.readFileSync(logPath, 'utf8').split('\n')
      .filter((l) => l.endsWith('}')).map((l) => JSON.parse(l)) : [],
    stop: () => stopChild(child),
  };
}

async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(timer);
}

function startReply(game, x, y, vx, vy, fuel, padLeft, padRight) {
  return `${game}\r\n${x} ${y}\r\n${vx} ${vy}\r\n${fuel}\r\n${padLeft} ${padRight}`;
}

function stateReply(x, y, vx, vy, fuel) {
  return `0\r\n${x} ${y}\r\n${vx} ${vy}\r\n${fuel}`;
}

// The page of url in a browser of its own (in the language lang when given), once it has drawn
// its first frame with every picture.
async function openPage(url, lang) {
  const browser = await launch(lang);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({width: 800, height: 600});
  await page.goto(url);
  await waitFor('the first frame', () => page.evaluate(
    () => window.orbelinPage && window.orbelinPage.firstFrame > 0));
  return {browser, page, errors};
}

// The play area's pixels now: px(x, y) is [r, g, b].
async function canvas(page) {
  const data = await page.evaluate(() => {
    const c = document.getElementById('Panel2');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  const px = (x, y) => data.slice((y * 400 + x) * 4, (y * 400 + x) * 4 + 3);
  return {px};
}

// A lander picture's pixels, read from its BMP file (24 bits, bottom-up): rows of [r, g, b].
function picture(name) {
  const bmp = fs.readFileSync(path.join(ASSETS, `${name}.bmp`));
  const offset = bmp.readUInt32LE(10);
  const width = bmp.readInt32LE(18);
  const height = bmp.readInt32LE(22);
  const bits = bmp.readUInt16LE(28);
  if (bits !== 24) fail(`${name}.bmp has ${bits} bits per pixel`);
  const stride = Math.ceil((width * 3) / 4) * 4;
  const rows = [];
  for (let y = 0; y < Math.abs(height); y++) {
    const row = height > 0 ? height - 1 - y : y;
    const line = [];
    for (let x = 0; x < width; x++) {
      const at = offset + row * stride + x * 3;
      line.push([bmp[at + 2], bmp[at + 1], bmp[at]]);
    }
    rows.push(line);
  }
  return rows;
}

// Play-area pixels of a length in server units: two per unit, halves to even.
function pixels(units) {
  const v = units * 2;
  const r = Math.round(v);
  return Math.abs(v % 1) === 0.5 && r % 2 !== 0 ? r - 1 : r;
}

const same = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

// Fails unless the picture's every pixel stands at left, top of the play area.
function expectPicture(area, name, left, top) {
  const rows = picture(name);
  for (let y = 0; y < rows.length; y++) {
    for (let x = 0; x < rows[y].length; x++) {
      if (top + y >= 400 || left + x >= 400) continue;
      const got = area.px(left + x, top + y);
      if (!same(got, rows[y][x])) {
        fail(`${name} pixel ${x},${y} at ${left},${top} is ${got}, not ${rows[y][x]}`);
      }
    }
  }
}

// Runs a test's body with its out dir; closes what it opened and sets the exit status.
function main(body) {
  const args = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
  const cleanups = [];
  const ctx = {args, defer: (f) => cleanups.push(f)};
  body(ctx)
    .then(() => 0, (e) => {
      console.error(e instanceof Failed ? `FAILED: ${e.message}` : e);
      return 1;
    })
    .then(async (status) => {
      for (const f of cleanups.reverse()) {
        try {
          await f();
        } catch (e) {
          console.error('cleanup:', e);
        }
      }
      process.exit(status);
    });
}

module.exports = {
  Failed, fail, sleep, waitFor, freshDir, startServer, startScripted, startReply, stateReply,
  openPage, canvas, picture, pixels, same, expectPicture, main,
};
