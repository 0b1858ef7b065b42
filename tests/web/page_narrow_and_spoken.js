#!/usr/bin/env node
// The page in a narrow window, and what a screen reader hears of the end, in headless Chromium:
//
//     node page_narrow_and_spoken.js --server build/orbelin-server --out DIR
//
// Narrower than the game (a phone's 360 pixels, and 300), the page scrolls to all of it: the
// start button, the gauge and the page's margin beyond them; a phone shows it nearly at its size,
// not as a desktop page of 980 pixels. The end
// banner's lines reach a live region of the page (role status), empty again at the next start.
'use strict';
const path = require('path');
const h = require('./harness');

// Scrolled as far right and down as it goes: where the controls and the game's edge are.
async function scrolledToTheEnd(page) {
  return page.evaluate(() => {
    window.scrollTo(1e6, 1e6);
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    const canvas = box('Panel2');
    return {
      width: window.innerWidth,
      height: window.innerHeight,
      scale: window.visualViewport.scale,
      button: box('Button1').toJSON(),
      // The gauge's place in the play area: 352, 8, 41 x 100.
      gaugeRight: canvas.left + 352 + 41,
      gaugeBottom: canvas.top + 8 + 100,
      form: box('Form1').toJSON(),
    };
  });
}

async function spoken(page) {
  return page.$eval('#gameEnd', (e) => ({
    text: e.textContent, role: e.getAttribute('role'), live: e.getAttribute('aria-live'),
  }));
}

h.main(async ({args, defer}) => {
  const out = h.freshDir(args.out);
  // A fall from 11 units under strong gravity: a crash within a few ticks.
  const server = await h.startServer(args.server, ['--clock', 'step', '--start-y', '11',
                                                   '--gravity', '40', '--start-vx', '0'],
                                     path.join(out, 'server.log'));
  defer(() => server.stop());
  const {browser, page, errors} = await h.openPage(`http://127.0.0.1:${server.port}/`);
  defer(() => browser.close());

  for (const view of [{width: 360, height: 640, isMobile: true, hasTouch: true},
                      {width: 300, height: 300}]) {
    await page.setViewport(view);
    await h.sleep(100);
    const at = await scrolledToTheEnd(page);
    await page.screenshot({path: path.join(out, `narrow-${view.width}.png`)});
    const where = `at ${view.width} x ${view.height}${view.isMobile ? ' (phone)' : ''}`;
    // A phone fits the game's width (416 of 360: 0.87), rather than a desktop page's 980.
    if (at.scale < 0.8) h.fail(`${where} the page is shown at ${at.scale}`);
    if (at.button.left < 0 || at.button.right > at.width)
      h.fail(`${where} the start button lies at ${at.button.left}..${at.button.right} of ${at.width}`);
    if (at.gaugeRight > at.width || at.gaugeBottom > at.height)
      h.fail(`${where} the gauge ends at ${at.gaugeRight}, ${at.gaugeBottom} of ${at.width}`);
    if (at.form.right > at.width - 8 || at.form.bottom > at.height - 8)
      h.fail(`${where} the game ends at ${at.form.right}, ${at.form.bottom}: no margin ` +
             `within ${at.width} x ${at.height}`);
  }
  await page.setViewport({width: 800, height: 600});
  await page.evaluate(() => window.scrollTo(0, 0));

  const before = await spoken(page);
  if (before.role !== 'status' || before.live !== 'polite')
    h.fail(`the live region is role ${before.role}, aria-live ${before.live}`);
  if (before.text !== '') h.fail(`before a game the live region says ${JSON.stringify(before.text)}`);
  await page.click('#Button1');
  const said = await h.waitFor('the end in the live region',
                               async () => (await spoken(page)).text);
  if (said !== 'We have a winner!!\nMoon!!' && !said.startsWith('We have a winner!!\nMoon!!\n'))
    h.fail(`the live region says ${JSON.stringify(said)}`);
  // The same words as the canvas's banner: maroon pixels in its lines.
  const area = await h.canvas(page);
  let maroon = 0;
  for (let y = 168; y < 232; ++y)
    for (let x = 0; x < 400; ++x) if (h.same(area.px(x, y), [128, 0, 0])) ++maroon;
  if (maroon < 100) h.fail(`the banner is not drawn (${maroon} maroon pixels)`);
  // A new start empties it, so that the next end is said again.
  await page.click('#Button1');
  await h.waitFor('the live region emptied by the new start',
                  async () => (await spoken(page)).text === '', 5);
  await h.waitFor('the next end said', async () => (await spoken(page)).text, 10);
  if (errors.length) h.fail(`page errors: ${errors.join('; ')}`);
  console.log(`said at the end: ${JSON.stringify(said)}`);
});
