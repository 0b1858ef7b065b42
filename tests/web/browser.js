// Headless Chromium for the page's tests: Debian's chromium (on PATH, or ORBELIN_CHROMIUM),
// started with a fresh profile of its own and nothing that talks to the network by itself.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

function chromiumPath() {
  if (process.env.ORBELIN_CHROMIUM) return process.env.ORBELIN_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) {}
    }
  }
  throw new Error('no chromium on PATH (set ORBELIN_CHROMIUM)');
}

// A browser of its own, in the language lang when given ("cs-CZ"); close() also removes its
// profile.
async function launch(lang) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orbelin-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile, '--font-render-hinting=none',
  ];
  if (lang) args.push('--lang=' + lang, '--accept-lang=' + lang);
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromiumPath(), args, headless: true,
                                          pipe: true});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

module.exports = {launch};
